/*
 * Lists audio files with problems in a scrolling panel and lets the user point the pool at a
 * replacement. setIssues turns problem entries into labels and buttons that carry their row, kind
 * and item id as component properties; resized places them from those properties, and
 * buttonClicked reads them to open a file chooser. The chooser's answer goes to relocate, which
 * redirects the item, has the missing files reopened, rebuilds the rows and tells the listeners.
 * Two free functions host the panel: one in a modal dialog, the other in a single window that is
 * kept and refilled.
 */
#include "views/pool/AudioFileIssuesComponent.h"

#include "foundation/FileNameText.h"
#include "foundation/IdentifierKeys.h"
#include "hosting/HostingKeys.h"
#include "engine/pool/AudioPool.h"
#include "engine/pool/AudioPoolItem.h"
#include "foundation/StoredFileReader.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "gui/VXTempDialogWindow.h"

namespace VxLib
{
namespace
{
// These names tie the methods together: setIssues stores the properties under them, and resized
// and buttonClicked look them up, so writer and reader must use the same constants.
const juce::Identifier& positionProperty = Keys::position;
const juce::Identifier typeKey { "type" };
const juce::Identifier& uidProperty = HostingKeys::uid;
const juce::Identifier filenameKey { "filename" };
const juce::String textType { "text" };
const juce::String relocateButtonType { "relocateButton" };
} // namespace

AudioFileIssuesComponent::AudioFileIssuesComponent (const std::vector<AudioFileIssue>* issues, const juce::String& note,
                                                    bool withRelocateButtons, ProjectAudioPool& projectPool,
                                                    const juce::File& folder)
    : formatsNote (note), showRelocateButtons (withRelocateButtons), projectFolder (folder)
{
    content = new juce::Component();
    viewport.setViewedComponent (content, true);
    addAndMakeVisible (viewport);

    // The adapter and the pool pointer are set together. relocate tests just the pool before it
    // uses the adapter, so neither may be set without the other.
    if (auto* enginePool = ProjectAudioPoolAdapter::getEnginePool (projectPool))
    {
        adapter = dynamic_cast<ProjectAudioPoolAdapter*> (&projectPool);
        pool.emplace (*enginePool);
    }

    if (issues != nullptr)
        setIssues (*issues);

    // The rows made above were laid out while the panel still had no size; this change of size
    // lays them out again with a real width.
    setSize (400, 150);
}

AudioFileIssuesComponent::~AudioFileIssuesComponent()
{
    // A JUCE component does not delete its children, so the labels and buttons made with new are
    // deleted here, while content still exists. The viewport deletes content itself afterwards.
    content->deleteAllChildren();
}

juce::String AudioFileIssuesComponent::describeIssue (const AudioFileIssue& issue, const juce::String& note)
{
    const auto& absolute = issue.fileNameAbsolute;

    switch (issue.openStatus)
    {
        case AudioFileIssue::fileOpened: return {};
        case 3:
            return "File not found: \n'" + absolute + "' or relative to the project file: \n'" + issue.fileNameRelative + "'";
        case 4: return "Format not supported (" + note + ")\nFile:'" + absolute + "'";
        case 0: return "undefined problem:\n'" + absolute + "'";
        // The inner brackets make a juce::String first. Without them the message and the quote
        // mark, both plain character pointers, would be added, which does not compile.
        case AudioPoolItem::fileUnreadable: return unreadableMessage + ("'" + absolute + "'");
        // The raw name is not valid UTF-8, so it goes through forMessage before it joins the text.
        case AudioPoolItem::nameNotUtf8: return nameNotUtf8Message + ("'" + FileNameText::forMessage (absolute) + "'");
        default: return "unknown Problem: (" + juce::String (issue.openStatus) + ")\n'" + absolute + "'";
    }
}

void AudioFileIssuesComponent::setIssues (const std::vector<AudioFileIssue>& issues)
{
    rowCount = 0;

    // Deleting a child also takes it out of content and moves later children down, so the loop
    // runs from the end.
    for (int i = content->getNumChildComponents(); --i >= 0;)
        delete content->getChildComponent (i);

    for (const auto& issue : issues)
    {
        // Skipped files do not advance rowCount, so no gaps appear: a problem, an opened file and
        // another problem give positions 0 and 1 and a count of 2.
        if (! issue.isProblem())
            continue;

        auto* label = new juce::Label ("Text");
        label->setText (describeIssue (issue, formatsNote), juce::dontSendNotification);
        label->getProperties().set (positionProperty, rowCount);
        label->getProperties().set (typeKey, textType);
        content->addAndMakeVisible (label);

        if (showRelocateButtons)
        {
            auto* button = new juce::TextButton ("Button");
            button->setButtonText (relocateButtonText);
            // The button carries the id and path itself, so a click needs no look-up in the issue
            // list, which may belong to the caller and be gone by then.
            button->getProperties().set (uidProperty, issue.uniqueId);
            button->getProperties().set (filenameKey, issue.fileNameAbsolute);
            button->getProperties().set (positionProperty, rowCount);
            button->getProperties().set (typeKey, relocateButtonType);
            button->addListener (this);
            content->addAndMakeVisible (button);
        }

        ++rowCount;
    }

    // New children do not change the panel's size, so the layout has to be started by hand.
    resized();
}

void AudioFileIssuesComponent::resized()
{
    viewport.setBounds (0, 0, getWidth() - 5, getHeight());

    const int contentWidth = getWidth() - viewport.getScrollBarThickness() - 10;
    // Three rows give 3 * 75 + 10 = 235 pixels, more than the default panel height of 150, so the
    // viewport scrolls. The width leaves room for the vertical scroll bar.
    content->setSize (contentWidth, rowCount * rowHeight + 10);

    for (auto* child : content->getChildren())
    {
        const auto& properties = child->getProperties();
        const int position = properties[positionProperty];
        const auto type = properties[typeKey].toString();

        // Row 2 has its text at y = 150 and its button at y = 160. The text ends 150 pixels before
        // the right edge and the button starts at 140, which leaves 10 between them; the column
        // stays free even without buttons.
        if (type == textType)
            child->setBounds (0, rowHeight * position, contentWidth - buttonColumnWidth, textHeight);
        else if (type == relocateButtonType)
            child->setBounds (contentWidth - 140, rowHeight * position + 10, 130, 50);
    }
}

void AudioFileIssuesComponent::buttonClicked (juce::Button* button)
{
    const int uid = button->getProperties().getWithDefault (uidProperty, -1);
    const auto filename = button->getProperties().getWithDefault (filenameKey, juce::String()).toString();

    if (! pool.has_value() || pool->get() == nullptr)
        return;

    // Kept in a member because the chooser must live until its asynchronous answer arrives. A
    // further click replaces it.
    chooser = std::make_unique<juce::FileChooser> ("Relocate File: " + filename, projectFolder, juce::String(), true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis = juce::Component::SafePointer<AudioFileIssuesComponent> (this), uid] (const juce::FileChooser& fc)
                          {
                              const auto chosen = fc.getResult();

                              // A cancelled chooser gives an empty File. The id was captured by
                              // value, since the button may have been deleted by a rebuild of the
                              // rows in the meantime.
                              if (safeThis != nullptr && chosen != juce::File())
                                  safeThis->relocate (uid, chosen);
                          });
}

bool AudioFileIssuesComponent::relocate (int uniqueId, const juce::File& chosen)
{
    // Asked again although buttonClicked has checked it, because the pool can go while the chooser
    // is open.
    auto* enginePool = pool.has_value() ? pool->get() : nullptr;

    if (enginePool == nullptr)
        return false;

    // A FIFO would block the pool's opening for ever, a folder or device is no audio file.
    if (! StoredFileReader::isRegularFile (chosen.getFullPathName()))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Relocate File",
                                                notARegularFileMessage + chosen.getFullPathName(), {}, this);
        return false;
    }

    // The name would be stored changed and name no file at the next load.
    if (! FileNameText::isValidUtf8 (chosen.getFullPathName()))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Relocate File",
                                                nameNotUtf8Message + FileNameText::forMessage (chosen.getFullPathName()),
                                                {}, this);
        return false;
    }

    // Only the paths change here; the pool opens the file below.
    enginePool->redirectItem (uniqueId, chosen.getFullPathName());

    // Has to follow the redirect, so that the reopening already uses the new path.
    adapter->relocateMissingFiles (projectFolder.getFullPathName());
    issueList = std::make_unique<std::vector<AudioFileIssue>> (adapter->getFileIssues());
    // Deletes the button that was clicked. That is possible because relocate runs from the
    // chooser's later answer, not inside the button's own click callback.
    setIssues (*issueList);
    // Sent last, so listeners find the new rows in place. The true returned below says that the
    // item was redirected, not that the file opened.
    sendChangeMessage();
    return true;
}

//==============================================================================
void showAudioFileIssuesDialog (const std::vector<AudioFileIssue>& issues, const juce::String& formatsNote,
                                bool showRelocateButtons, ProjectAudioPool& pool, const juce::File& projectFolder,
                                int width, int height)
{
    // The panel lives on the stack, so the dialog must be closed before this function returns; the
    // modal call sees to that.
    AudioFileIssuesComponent panel (&issues, formatsNote, showRelocateButtons, pool, projectFolder);
    panel.setSize (width, height);

    // The rows are counted instead of the list, which can hold nothing but opened files.
    if (panel.getRowCount() == 0)
        return;

    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::TabbedComponent::backgroundColourId);
    VXTempDialogWindow::showModal ("Audio File Issues", &panel, nullptr, background, false, true, false, false,
                                   ButtonDefinition (true, "Close", 1, 100), ButtonDefinition());
}

namespace
{
// DeletedAtShutdown removes the window if it is still open when JUCE shuts down.
class UnreadableFilesWindow : public juce::DocumentWindow,
                              private juce::DeletedAtShutdown
{
public:
    UnreadableFilesWindow (ProjectAudioPool& pool, juce::Colour background)
        : juce::DocumentWindow ("Audio File Issues", background, juce::DocumentWindow::closeButton),
          poolShown (&pool)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
    }

    // The window was made with new and has no other owner. The SafePointer below then reads null,
    // so the next call makes a new window.
    void closeButtonPressed() override { delete this; }

    // Used for comparison and never dereferenced, so the pool it names may already be gone.
    ProjectAudioPool* poolShown;
};

juce::Component::SafePointer<UnreadableFilesWindow> unreadableFilesWindow;
} // namespace

juce::DocumentWindow* showUnreadableAudioFilesWindow (const std::vector<AudioFileIssue>& unreadable, ProjectAudioPool& pool,
                                                      int width, int height)
{
    auto panel = std::make_unique<AudioFileIssuesComponent> (&unreadable, getReadableFormatsNote(), false, pool, juce::File());
    panel->setSize (width, height);

    // With nothing to show, a window that is already open stays as it is, and the new panel is
    // deleted on return.
    if (panel->getRowCount() == 0)
        return nullptr;

    // The rows of another project's pool are no longer of use.
    if (unreadableFilesWindow != nullptr && unreadableFilesWindow->poolShown != &pool)
        delete unreadableFilesWindow.getComponent();

    // Also true right after the deletion above, so a change of pool leads straight to a new
    // window.
    if (unreadableFilesWindow == nullptr)
    {
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::TabbedComponent::backgroundColourId);
        unreadableFilesWindow = new UnreadableFilesWindow (pool, background);
        // The window takes ownership of the panel and, for a new window, also its size.
        unreadableFilesWindow->setContentOwned (panel.release(), true);
        unreadableFilesWindow->centreWithSize (unreadableFilesWindow->getWidth(), unreadableFilesWindow->getHeight());
    }
    else
    {
        // Replaces and deletes the former panel; false keeps the size the user has given the
        // window.
        unreadableFilesWindow->setContentOwned (panel.release(), false);
    }

    // Shown without taking the keyboard: the show's keys go on working.
    unreadableFilesWindow->setVisible (true);
    unreadableFilesWindow->toFront (false);
    return unreadableFilesWindow.getComponent();
}

juce::String getReadableFormatsNote()
{
    // Fixed text that is not derived from the file readers, so it has to be kept in step with them
    // by hand.
    return "readable: WAV, AIFF, FLAC, Ogg Vorbis, MP3";
}
} // namespace VxLib
