#pragma once

#include "foundation/ScopedChangeListener.h"
#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace VxLib
{
/** The audio-file browser: a drop-down list of places (the owner's extra places, the home,
    documents and desktop folders, the mounted volumes and any folder shown since) with a
    refresh button, above a tree of folders and audio files read on the background thread
    "threadFileBrowser". Files dragged from the tree carry the description "AudioFileTree";
    drop targets read the dragged files from the tree's selection.

    Volumes are the folders (names not beginning with ".") directly below the volume roots,
    by default media/<user>, run/media/<user> and mnt below the file-system root. Paths are
    compared as Linux compares file names: case-sensitively.

    Threads: the folder scan runs on the browser's own thread, which is stopped (10 s
    time-out) before the tree and the list go; everything else is message thread only.
*/
class FileTreeBrowser : public juce::Component,
                        public juce::ComboBox::Listener,
                        public juce::Button::Listener,
                        public juce::Timer
{
public:
    using Places = std::vector<std::pair<juce::String, juce::String>>;

    /** The folders whose sub-folders are offered as volumes on this system. */
    static juce::Array<juce::File> defaultVolumeRoots();

    static constexpr int restoreTicks = 10;
    static constexpr int restoreIntervalMs = 100;

    /** listFiles: files are listed besides folders; multipleSelection: several files can be
        selected; showRefreshButton: the refresh button is shown. */
    FileTreeBrowser (bool listFiles, juce::String rootPath, bool multipleSelection, bool showRefreshButton,
                     Places extraPlaces, juce::Array<juce::File> volumeRoots = defaultVolumeRoots());
    ~FileTreeBrowser() override;

    /** Shows the folder's contents and names it in the drop-down list. */
    void setRootDirectory (const juce::File& folder);

    /** Re-reads the shown folder keeping which branches are open; ignored while the last
        refresh is still being re-applied (one second). */
    void refresh();

    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    juce::FileTreeComponent& getTree() const noexcept { return *tree; }
    juce::DirectoryContentsList& getDirectoryList() const noexcept { return *directoryList; }
    juce::ComboBox& getPlacesBox() const noexcept { return *placesBox; }
    juce::Button& getRefreshButton() const noexcept { return *refreshButton; }
    const juce::StringArray& getPlaceNames() const noexcept { return placeNames; }
    const juce::StringArray& getPlacePaths() const noexcept { return placePaths; }
    const juce::String& getRootPath() const noexcept { return rootPath; }
    const juce::Image& getRefreshIcon() const noexcept { return refreshIcon; }

    /** How many refreshes re-read the folder (ignored requests not counted). */
    int getNumRefreshes() const noexcept { return numRefreshes; }
    bool isRestoringOpenness() const noexcept { return restoreCountdown > 0; }

    SkinColourReference linesColour;
    SkinColourReference treeTextColour;
    SkinColourReference comboBackgroundColour;
    SkinColourReference comboButtonColour;
    SkinColourReference comboTextColour;
    SkinColourReference comboOutlineColour;

    /** Applies the current skin colours to the tree and the drop-down list. */
    void updateColours();

private:
    void fillPlaces (const juce::Array<juce::File>& volumeRoots);
    static juce::Image makeRefreshIcon();

    int comboHeight = 20;
    int comboGap = 0;
    bool listFiles;
    juce::WildcardFileFilter fileFilter;
    std::unique_ptr<juce::TimeSliceThread> thread;
    std::unique_ptr<juce::DirectoryContentsList> directoryList;
    std::unique_ptr<juce::FileTreeComponent> tree;
    std::unique_ptr<juce::ComboBox> placesBox;
    juce::Image refreshIcon;
    std::unique_ptr<juce::ImageButton> refreshButton;
    juce::String rootPath;
    // The first folder shown counts as new even when its path is empty.
    bool hasRoot = false;
    std::unique_ptr<juce::XmlElement> savedOpenness;
    int restoreCountdown = 0;
    int numRefreshes = 0;
    juce::StringArray placeNames, placePaths;
    Places extraPlaces;
    SkinDb::SharedSkinStore skinStore;
    ScopedChangeListener skinListener;

    JUCE_DECLARE_NON_COPYABLE (FileTreeBrowser)
};
} // namespace VxLib
