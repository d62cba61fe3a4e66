#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** The project files the application is asked to open: one named on its own command
    line, and those handed over by later instances. A file handed over before the main
    window exists waits (pendingFile) and wins over the command line's file.

    Opening is posted to the message thread so that it runs after start-up has returned;
    a request whose opener has gone by then does nothing. A file handed over while a
    document command runs (its dialogs run the message loop) waits for the command's end
    and is opened then, in order of arrival.

    Threads: message thread.
*/
class OpenRequests
{
public:
    /** Opens a project file; discardChanges skips the save question (the start-up
        project has nothing worth keeping). */
    using Opener = std::function<void (const juce::String& file, bool discardChanges)>;

    /** Whether a document command (New, Open, Save, Save As) runs now. */
    using BusyCheck = std::function<bool()>;

    OpenRequests();
    ~OpenRequests();

    /** A file from another instance: opened now (after the save question) when the window
        exists, else kept for the end of start-up. Empty names are ignored. */
    void handOver (const juce::String& file);

    /** The end of start-up: the window exists and opens files with the opener; posts the
        pending file, or else the command line's file. While documentCommandRunning says
        so, hand-overs wait. */
    void windowReady (Opener opener, const juce::String& commandLineFile, BusyCheck documentCommandRunning = {});

    /** A document command has ended: the files handed over while it ran are opened, after
        the command has returned. */
    void documentCommandEnded();

    /** The window is going: later requests wait again. */
    void windowGone();

    const juce::String& getPendingFile() const noexcept { return pendingFile; }

private:
    void post (const juce::String& file, bool discardChanges);

    juce::String pendingFile;
    juce::StringArray waitingForCommand;
    Opener opener;
    BusyCheck isDocumentCommandRunning;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
