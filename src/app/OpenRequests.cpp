#include "app/OpenRequests.h"

#include <utility>

OpenRequests::OpenRequests() = default;

OpenRequests::~OpenRequests()
{
    *alive = false;
}

void OpenRequests::handOver (const juce::String& file)
{
    if (file.isEmpty())
        return;

    if (! opener)
        pendingFile = file;
    else if (isDocumentCommandRunning && isDocumentCommandRunning())
        waitingForCommand.add (file); // the running command would refuse to open it
    else
        opener (file, false);
}

void OpenRequests::windowReady (Opener newOpener, const juce::String& commandLineFile, BusyCheck documentCommandRunning)
{
    opener = std::move (newOpener);
    isDocumentCommandRunning = std::move (documentCommandRunning);
    const auto file = pendingFile.isNotEmpty() ? pendingFile : commandLineFile;
    pendingFile.clear();

    if (file.isNotEmpty())
        post (file, true);
}

void OpenRequests::documentCommandEnded()
{
    if (waitingForCommand.isEmpty())
        return;

    auto stillAlive = alive;
    juce::MessageManager::callAsync ([this, stillAlive, files = std::exchange (waitingForCommand, {})]
    {
        // Each file goes through handOver again: it waits anew behind a command that has
        // started in the meantime, and the files keep their order.
        if (*stillAlive)
            for (const auto& file : files)
                handOver (file);
    });
}

void OpenRequests::windowGone()
{
    opener = nullptr;
    isDocumentCommandRunning = nullptr;
}

void OpenRequests::post (const juce::String& file, bool discardChanges)
{
    auto stillAlive = alive;
    juce::MessageManager::callAsync ([this, stillAlive, file, discardChanges]
    {
        if (*stillAlive && opener)
            opener (file, discardChanges);
    });
}
