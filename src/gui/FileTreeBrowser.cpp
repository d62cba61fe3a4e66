/*
 * Fills a drop-down list with places and points a background directory scan, shown as a tree, at
 * whichever folder is chosen. Construction and drop-down choices both end in setRootDirectory,
 * which adds unknown paths to the list, redirects the scan and updates the text shown. The place
 * names and paths are parallel arrays, and item ID k + 1 stands for index k in both. A refresh
 * saves which branches are open, rescans, then lets the timer reapply that state while the folders
 * come back in.
 */
#include "gui/FileTreeBrowser.h"

#include "foundation/ThreadStop.h"
#include "gui/ComboBoxSkinColours.h"

namespace VxLib
{
namespace
{
// A path typed into the list that is not absolute names no folder.
juce::File folderFor (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

juce::Array<juce::File> FileTreeBrowser::defaultVolumeRoots()
{
    const auto user = juce::SystemStats::getLogonName();
    juce::Array<juce::File> roots;
    // With an empty name getChildFile would return /media itself, and the per-user folders in it
    // would be offered as volumes.
    if (user.isNotEmpty())
    {
        roots.add (juce::File ("/media").getChildFile (user));
        roots.add (juce::File ("/run/media").getChildFile (user));
    }
    roots.add (juce::File ("/mnt"));
    return roots;
}

FileTreeBrowser::FileTreeBrowser (bool listsFiles, juce::String initialRoot, bool multipleSelection,
                                  bool showRefreshButton, Places places, juce::Array<juce::File> volumeRoots)
    : linesColour ("FlatDesign_File_Tree_Lines"),
      treeTextColour ("FlatDesign_File_Tree_Text"),
      comboBackgroundColour ("FlatDesign_Combo_Box_Background"),
      comboButtonColour ("FlatDesign_Combo_Box_Button"),
      comboTextColour ("FlatDesign_Combo_Box_Text"),
      comboOutlineColour ("FlatDesign_Combo_Box_Outline"),
      listFiles (listsFiles),
      fileFilter ("*.wav;*.bwf;*.aiff;*.aif;*.flac;*.ogg;*.mp3;*.mov;*.mp4;*.m4a", "*", {}),
      refreshIcon (makeRefreshIcon()),
      extraPlaces (std::move (places))
{
    // Thread, list and tree are made in this order because each later one keeps a reference to the
    // one before.
    thread = std::make_unique<juce::TimeSliceThread> ("threadFileBrowser");
    directoryList = std::make_unique<juce::DirectoryContentsList> (&fileFilter, *thread);
    directoryList->setDirectory (folderFor (initialRoot), true, listFiles);

    tree = std::make_unique<juce::FileTreeComponent> (*directoryList);
    addAndMakeVisible (*tree);
    thread->startThread (juce::Thread::Priority::low);
    tree->setDragAndDropDescription ("AudioFileTree");
    tree->setWantsKeyboardFocus (false);
    tree->setMultiSelectEnabled (multipleSelection);

    placesBox = std::make_unique<juce::ComboBox> ("path");
    addAndMakeVisible (*placesBox);
    placesBox->setEditableText (false);
    placesBox->addListener (this);

    // Must precede setRootDirectory below, which looks the initial folder up among the places.
    fillPlaces (volumeRoots);

    // The callback also runs at once and dereferences the tree, so the tree must already exist.
    skinListener.addCallbackAndCallNow (*skinStore, [this] { updateColours(); });

    refreshButton = std::make_unique<juce::ImageButton>();
    refreshButton->setImages (false, true, true, refreshIcon, 0.5f, juce::Colours::transparentBlack, refreshIcon, 1.0f,
                              juce::Colours::white.withAlpha ((juce::uint8) 0x4c), refreshIcon, 1.0f,
                              juce::Colours::transparentBlack, 0.0f);
    addChildComponent (*refreshButton);
    refreshButton->setVisible (showRefreshButton);
    refreshButton->addListener (this);

    // The list already has this folder; this call enters it in the drop-down list and shows its
    // name there.
    setRootDirectory (folderFor (initialRoot));
}

FileTreeBrowser::~FileTreeBrowser()
{
    // Callbacks and timer go first, since both use the tree; then the objects are released in
    // reverse order of dependence.
    skinListener.removeAllCallbacks();
    stopTimer();
    stopThreadPromptly (*thread, 10000);
    refreshButton.reset();
    placesBox.reset();
    tree.reset();
    directoryList.reset();
    thread.reset();
}

juce::Image FileTreeBrowser::makeRefreshIcon()
{
    // A circular arrow, black on transparent, recoloured white below.
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    {
        // The inner scope ends the Graphics object before the pixels are read back.
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        juce::Path arc;
        // Angles run clockwise from the top, so the arc leaves a gap of 0.8 radians there for the
        // arrow head.
        arc.addCentredArc (16.0f, 16.0f, 10.0f, 10.0f, 0.0f, 0.5f, juce::MathConstants<float>::twoPi - 0.3f, true);
        g.strokePath (arc, juce::PathStrokeType (3.5f));
        juce::Path head;
        head.addTriangle (16.0f, 1.0f, 23.0f, 6.5f, 16.0f, 12.0f);
        g.fillPath (head);
    }

    // Every pixel white with its own alpha.
    image.duplicateIfShared();
    // Keeping each alpha preserves the smoothed edges: black at alpha 128 becomes white at alpha
    // 128.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.setPixelColour (x, y, juce::Colours::white.withAlpha (pixels.getPixelColour (x, y).getAlpha()));
    return image;
}

void FileTreeBrowser::fillPlaces (const juce::Array<juce::File>& volumeRoots)
{
    placeNames.clear();
    placePaths.clear();
    // Holds the index of the first entry of each later group. Two extra places give 2 and 5; with
    // none, the first index is 0, and JUCE shows no separator at the top of a menu.
    juce::Array<int> separatorsBefore;

    for (auto& [name, path] : extraPlaces)
    {
        placePaths.add (path);
        placeNames.add (name);
    }
    separatorsBefore.add (placeNames.size());

    const std::pair<const char*, juce::File::SpecialLocationType> standard[] {
        { "Home folder", juce::File::userHomeDirectory },
        { "Documents", juce::File::userDocumentsDirectory },
        { "Desktop", juce::File::userDesktopDirectory },
    };
    for (auto& [name, location] : standard)
    {
        placeNames.add (name);
        placePaths.add (juce::File::getSpecialLocation (location).getFullPathName());
    }
    separatorsBefore.add (placeNames.size());

    for (auto& root : volumeRoots)
    {
        // A root that does not exist gives no entries.
        auto volumes = root.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false);
        volumes.sort();
        for (auto& volume : volumes)
        {
            if (volume.getFileName().startsWithChar ('.'))
                continue;
            placeNames.add (volume.getFileName());
            placePaths.add (volume.getFullPathName());
        }
    }

    placesBox->clear (juce::dontSendNotification);
    for (int k = 0; k < placeNames.size(); ++k)
    {
        if (separatorsBefore.contains (k))
            placesBox->addSeparator();
        // IDs start at 1 because a ComboBox uses 0 for no selection.
        placesBox->addItem (placeNames[k], k + 1);
    }
    // Divides the fixed places from paths that setRootDirectory appends later.
    placesBox->addSeparator();
}

void FileTreeBrowser::updateColours()
{
    tree->setColour (juce::TreeView::linesColourId, skinStore->getColour (linesColour.getId(), linesColour, false));
    tree->setColour (juce::DirectoryContentsDisplayComponent::textColourId,
                     skinStore->getColour (treeTextColour.getId(), treeTextColour, false));
    applySkinColoursToComboBoxes (*skinStore, *this, comboBackgroundColour.getId().toString(),
                                  comboButtonColour.getId().toString(), comboTextColour.getId().toString(),
                                  comboOutlineColour.getId().toString());
}

void FileTreeBrowser::setRootDirectory (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (! hasRoot || path != rootPath)
    {
        const juce::String p = path.isEmpty() ? juce::String ("/") : path;
        bool known = placePaths.contains (p);
        // Paths appended earlier are not in placePaths, so they are recognised by their item text.
        for (int i = placesBox->getNumItems(); --i >= 0 && ! known;)
            known = placesBox->getItemText (i) == p;
        // The ID lies beyond the fixed places, so comboBoxChanged treats the item as a path. With
        // five places the first added path gets 7, the next 8.
        if (! known)
            placesBox->addItem (p, placesBox->getNumItems() + 2);
    }

    rootPath = path;
    hasRoot = true;
    directoryList->setDirectory (folderFor (rootPath), true, listFiles);

    juce::String shown = rootPath;
    // Searching backwards makes the last place win when two share a path.
    for (int k = placePaths.size(); --k >= 0;)
    {
        if (placePaths[k] == rootPath)
        {
            shown = placeNames[k];
            break;
        }
    }
    // A notification here would call comboBoxChanged, which calls this method again.
    placesBox->setText (shown.isEmpty() ? juce::String ("/") : shown, juce::dontSendNotification);
}

void FileTreeBrowser::refresh()
{
    // A second request now would save the half-reloaded tree over the good state.
    if (restoreCountdown > 0)
        return;

    // Must be taken before the rescan, which empties the tree.
    savedOpenness = tree->getOpennessState (true);
    directoryList->refresh();
    ++numRefreshes;
    restoreCountdown = restoreTicks;
    startTimer (restoreIntervalMs);
}

void FileTreeBrowser::timerCallback()
{
    // Sub-folders arrive asynchronously, so one restore is not enough: each tick reopens the
    // branches that have appeared by then. The saved state is null if the tree had no root item.
    if (savedOpenness != nullptr)
        tree->restoreOpennessState (*savedOpenness, true);

    // Tests the count before decrementing: starting from 10, the tenth tick sees 1 and stops the
    // timer.
    if (restoreCountdown-- <= 1)
    {
        restoreCountdown = 0;
        stopTimer();
    }
}

void FileTreeBrowser::resized()
{
    // Leaves 5 pixels before the button: at width 200 the box ends at 175 and the button starts at
    // 180.
    placesBox->setBounds (0, 0, getWidth() - 25, comboHeight);
    refreshButton->setBounds (getWidth() - 20, 0, 20, comboHeight);
    tree->setBounds (0, comboHeight + comboGap, getWidth(), getHeight() - comboHeight - comboGap);
}

void FileTreeBrowser::comboBoxChanged (juce::ComboBox*)
{
    const auto text = placesBox->getText().trim().unquoted();
    if (text.isEmpty())
        return;

    // With nothing selected the ID is 0 and k is -1, which the range check rejects, leaving the
    // text to be used.
    const int k = placesBox->getSelectedId() - 1;
    if (juce::isPositiveAndBelow (k, placePaths.size()) && placePaths[k].isNotEmpty())
    {
        setRootDirectory (folderFor (placePaths[k]));
        return;
    }

    // A typed or added path: the nearest existing folder at or above it.
    for (auto f = folderFor (text); f != juce::File();)
    {
        if (f.isDirectory())
        {
            setRootDirectory (f);
            return;
        }
        const auto parent = f.getParentDirectory();
        // The file-system root is its own parent, so this ends the climb. If /mnt/a/b and /mnt/a
        // are missing, /mnt is shown.
        if (parent == f)
            return;
        f = parent;
    }
}

void FileTreeBrowser::buttonClicked (juce::Button* button)
{
    if (button == refreshButton.get())
        refresh();
}
} // namespace VxLib
