#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The part of the toolkit's open dialog that says which project files of the shown folder
    cannot be opened because their names are not UTF-8 text.

    The dialog lists no such file (its name matches no pattern, as the toolkit decodes it)
    and its name box cannot hold the name's bytes, so the file could never be chosen and
    the dialog would stay silent about it. The notice reads the folder's own names instead
    and names each such project file byte for byte; for a folder without one it is empty.
    It reads at most maxEntriesRead names of a folder.

    Threads: message thread only. It must be the preview component of a FileBrowserComponent,
    which it follows from the moment it is inside one.
*/
class ProjectNameNotice : public juce::FilePreviewComponent,
                          private juce::FileBrowserListener
{
public:
    static constexpr int maxEntriesRead = 10000;
    static constexpr int maxNamesShown = 5;

    ProjectNameNotice();
    ~ProjectNameNotice() override;

    /** The text shown; empty when the folder holds no such file. */
    juce::String getText() const { return text.getText(); }

    void selectedFileChanged (const juce::File&) override {}
    void parentHierarchyChanged() override;
    void resized() override;

private:
    void browserRootChanged (const juce::File& newRoot) override;
    void selectionChanged() override {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}

    void showFolder (const juce::File& folder);

    juce::Component::SafePointer<juce::FileBrowserComponent> browser;
    juce::Label text;

    JUCE_DECLARE_NON_COPYABLE (ProjectNameNotice)
};
