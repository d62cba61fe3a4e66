#include "foundation/SystemOpener.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace VxLib
{
namespace
{
/** Handlers still running: kept so that their process entries are collected once they end
    (a ChildProcess that goes out of scope leaves its child behind as a zombie). */
std::vector<std::unique_ptr<juce::ChildProcess>>& runningHandlers()
{
    static std::vector<std::unique_ptr<juce::ChildProcess>> handlers;
    return handlers;
}

void reapEndedHandlers()
{
    auto& handlers = runningHandlers();
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                    [] (const auto& handler) { return ! handler->isRunning(); }),
                    handlers.end());
}

/** The handler started for the target, or null when none could be. */
std::unique_ptr<juce::ChildProcess> startHandler (const juce::String& target)
{
    reapEndedHandlers();

    // An empty argument would be dropped from the list and the handler started without one.
    if (target.isEmpty() || target.startsWithChar ('-'))
        return nullptr;

    auto handler = std::make_unique<juce::ChildProcess>();

    if (! handler->start (juce::StringArray { systemHandlerProgram, target }, 0))
        return nullptr;

    return handler;
}
} // namespace

bool openWithSystemHandler (const juce::String& target)
{
    auto handler = startHandler (target);

    if (handler == nullptr)
        return false;

    runningHandlers().push_back (std::move (handler));
    return true;
}

bool openWithSystemHandler (const juce::File& fileOrFolder)
{
    return openWithSystemHandler (fileOrFolder.getFullPathName());
}

//==============================================================================
WatchedSystemHandler::WatchedSystemHandler (const juce::String& target, std::function<void()> onFailureToCall, int watchMs)
    : handler (startHandler (target)),
      onFailure (std::move (onFailureToCall)),
      watchEnd (juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, watchMs))
{
    // A start that failed is told from the message loop too, never from inside the caller.
    startTimer (50);
}

WatchedSystemHandler::~WatchedSystemHandler()
{
    endWatch();
}

void WatchedSystemHandler::endWatch()
{
    stopTimer();

    if (handler != nullptr)
        runningHandlers().push_back (std::move (handler));
}

void WatchedSystemHandler::timerCallback()
{
    // Asked once: the toolkit takes the exit status when it finds the handler ended.
    const bool running = handler != nullptr && handler->isRunning();

    if (running && juce::Time::getMillisecondCounter() < watchEnd)
        return;

    // A handler ended by a signal reports 0: someone ended it, it did not fail.
    const bool failed = handler == nullptr || (! running && handler->getExitCode() != 0);

    endWatch();

    if (failed && onFailure != nullptr)
        onFailure();
}
} // namespace VxLib
