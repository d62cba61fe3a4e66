#pragma once

#include "model/Project.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/** The document of a ".plakor" project file: owns the current Project and gives
    juce::FileBasedDocument what it needs for open, save, save-as and the changed flag.

    Installing a project (newProject, loadDocument) keeps the engine consistent: the
    services' project lock is held from before the new project's graph exists until the
    old project is gone, so the player renders silence whenever two graphs exist; the old
    pool's thread stops before the old project goes, the new one starts once the
    listeners are attached; the audio-file issues dialog comes after the lock is released.

    Saving never holds a lock while it writes: the project is turned into text under its
    mutex, the text is written to a temporary file next to the target, flushed to disk
    and moved over the target. A failed save leaves the old file and the project as they
    were; the document name and the pool's relative paths change only after success.

    Threads: message thread only.
*/
class ProjectContainer : public juce::FileBasedDocument
{
public:
    static constexpr const char* fileExtension = ".plakor";
    static constexpr const char* fileWildcard = "*.plakor";

    static constexpr const char* notAProjectError = "Not a valid project!";
    static constexpr const char* parseError = "The document contains errors and couldn't be parsed!";
    static constexpr const char* creationError = "Error creating Document";
    static constexpr const char* writeError = "Error writing file";
    /** Followed by the path, each byte that is not UTF-8 written as "\xff". */
    static constexpr const char* nameNotUtf8Error
        = "The project file's name is not UTF-8 text, which the recent files and the project itself cannot store; "
          "rename the file:\n";

    static constexpr int issuesDialogWidth = 600;
    static constexpr int loadIssuesDialogHeight = 300;

    /** The project replacement ("New", and the first project at start-up): a new
        container with a new project replaces `current`, all under the project lock. The
        meter goes to the new project's device wrapper. The new project counts as
        unchanged. */
    static void newProject (ProjectServices& services, std::unique_ptr<ProjectContainer>& current, juce::Component* meter);

    /** Parses project file text. On success `tree` is the "projectRoot" tree; otherwise
        the result carries the message for the user. Any text is safe here. */
    static juce::Result parseProjectText (const juce::String& text, juce::ValueTree& tree);

    ~ProjectContainer() override;

    Project* getProject() const noexcept { return project.get(); }

    /** The level meter that shows the output of this container's projects, the current
        one and those loaded later (watched, not owned). */
    void setLevelMeter (juce::Component* meterComponent);

    /** The entry the current project's key mapping holds for the trigger, or null. */
    VxLib::TriggerActionPtr findTriggerAction (VxLib::Trigger trigger) const;

    /** Compares the hash of the project's current text with the one of its last save or
        load and sets the changed flag; changes nothing else. */
    void updateChangedFlag();

    //==============================================================================
    juce::String getDocumentTitle() override;
    juce::Result loadDocument (const juce::File& file) override;
    juce::Result saveDocument (const juce::File& file) override;
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened (const juce::File& file) override;

    /** The save dialog's first choice: the name the toolkit suggests, in the project's own
        folder (or the last project's), else in the documents folder where there is one,
        else in the home folder; never in a folder that does not exist. */
    juce::File getSuggestedSaveAsFile (const juce::File& defaultFile) override;

private:
    ProjectContainer (ProjectServices& services, juce::Component* meter);

    /** Replaces the project: the old one's thread stopped and its voices and audio freed,
        listeners moved, the old project deleted. Project lock held. */
    void installProject (std::unique_ptr<Project> newProject);

    /** Takes the saved-state hash (the project's text written once), then follows each
        node requested so far as it arrives: the saved state takes the node in when the
        graph was as saved just before, writing the graph's element only (edits made
        meanwhile keep counting). */
    void hashOnceTheDefaultGraphIsIn();

    void attachListener (Project& p);
    void detachListener (Project& p);
    void noteFileInUse (const juce::File& file);

    ProjectServices& services;
    std::unique_ptr<Project> project;
    juce::Component::SafePointer<juce::Component> meter;

    JUCE_DECLARE_NON_COPYABLE (ProjectContainer)
};
