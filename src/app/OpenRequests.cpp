#include "app/OpenRequests.h"

OpenRequests::OpenRequests() = default;

OpenRequests::~OpenRequests()
{
    *alive = false;
}

void OpenRequests::handOver (const juce::String& file)
{
    if (file.isEmpty())
        return;

    if (opener)
        opener (file, false);
    else
        pendingFile = file;
}

void OpenRequests::windowReady (Opener newOpener, const juce::String& commandLineFile)
{
    opener = std::move (newOpener);
    const auto file = pendingFile.isNotEmpty() ? pendingFile : commandLineFile;
    pendingFile.clear();

    if (file.isNotEmpty())
        post (file, true);
}

void OpenRequests::windowGone()
{
    opener = nullptr;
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
