#pragma once

#include "foundation/DeletionBroadcaster.h"
#include "model/ProjectAudioPool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

class ProjectAudioPoolAdapter;

namespace VxLib
{
class AudioPool;

/** Lists the pool files that did not open, one row each: a text that says why and,
    when asked for, a "Relocate..." button that lets the user point the pool at the
    file's new place. After a relocation the pool reopens its missing files, the rows are
    rebuilt from the pool's fresh list and a change message goes out.

    Relocation takes only regular files (a folder, a FIFO or a device is refused with a
    message); the item's paths change under the pool lock, the file is opened by the pool
    with no lock held.

    Threads: message thread only. The pool may go before the panel (a project replaced):
    the buttons then do nothing.
*/
class AudioFileIssuesComponent : public juce::Component,
                                 public juce::Button::Listener,
                                 public juce::ChangeBroadcaster
{
public:
    static constexpr int rowHeight = 75;
    static constexpr int textHeight = 70;
    static constexpr int buttonColumnWidth = 150;
    static constexpr const char* relocateButtonText = "Relocate...";
    static constexpr const char* notARegularFileMessage = "This is not a regular file and cannot be an audio file:\n";
    static constexpr const char* unreadableMessage
        = "File cannot be read (removed, its disk gone or damaged); what is not in memory plays as silence:\n";
    static constexpr const char* nameNotUtf8Message
        = "The file's name is not UTF-8 text, which a project file cannot store; rename the file:\n";

    /** Rows from `issues` when given (the list stays the caller's). The pool is a
        project's pool (the engine's adapter); another kind gives a panel without pool. */
    AudioFileIssuesComponent (const std::vector<AudioFileIssue>* issues, const juce::String& formatsNote,
                              bool showRelocateButtons, ProjectAudioPool& pool, const juce::File& projectFolder);
    ~AudioFileIssuesComponent() override;

    /** The row text of one file ("" for an opened one). */
    static juce::String describeIssue (const AudioFileIssue& issue, const juce::String& formatsNote);

    /** Rebuilds all rows from the list (opened files get none) and lays them out. */
    void setIssues (const std::vector<AudioFileIssue>& issues);

    int getRowCount() const noexcept { return rowCount; }
    juce::Component& getContent() noexcept { return *content; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    /** Points the item at the chosen file and reopens the missing files; what a click on
        a row's button does once the user has chosen. False (and nothing changed) when
        the pool is gone or the file is not a regular file. */
    bool relocate (int uniqueId, const juce::File& chosen);

    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::String formatsNote;
    bool showRelocateButtons;
    juce::Viewport viewport { "ViewPort" };
    juce::Component* content = nullptr; // owned by the viewport
    juce::File projectFolder;
    std::unique_ptr<std::vector<AudioFileIssue>> issueList;
    ProjectAudioPoolAdapter* adapter = nullptr; // used only while `pool` reads non-null
    std::optional<DeletionSafePointer<AudioPool>> pool;
    int rowCount = 0;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE (AudioFileIssuesComponent)
};

/** The "Audio File Issues" dialog: a panel of the given size over the pool, shown
    modally with one "Close" button when it has at least one row; nothing otherwise. */
void showAudioFileIssuesDialog (const std::vector<AudioFileIssue>& issues, const juce::String& formatsNote,
                                bool showRelocateButtons, ProjectAudioPool& pool, const juce::File& projectFolder,
                                int width, int height);

/** Shows the files of a pool that cannot be read now in the "Audio File Issues" window,
    without Relocate buttons and without waiting: the window stays open beside the main
    window (keyboard focus stays where it is) until the user closes it; a later call
    replaces its rows. Returns the window, or null when the list has no file to show. */
juce::DocumentWindow* showUnreadableAudioFilesWindow (const std::vector<AudioFileIssue>& unreadable, ProjectAudioPool& pool,
                                                      int width, int height);

/** The note the panel puts into "Format not supported (...)". */
juce::String getReadableFormatsNote();
} // namespace VxLib
