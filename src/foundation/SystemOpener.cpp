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
} // namespace

bool openWithSystemHandler (const juce::String& target)
{
    reapEndedHandlers();

    // An empty argument would be dropped from the list and the handler started without one.
    if (target.isEmpty() || target.startsWithChar ('-'))
        return false;

    auto handler = std::make_unique<juce::ChildProcess>();

    if (! handler->start (juce::StringArray { systemHandlerProgram, target }, 0))
        return false;

    runningHandlers().push_back (std::move (handler));
    return true;
}

bool openWithSystemHandler (const juce::File& fileOrFolder)
{
    return openWithSystemHandler (fileOrFolder.getFullPathName());
}
} // namespace VxLib
