/*
 * Carries out the application's menu and keyboard commands on the current project. One table
 * describes the commands for registration and menus, and perform() maps each ID to its method.
 * Commands that replace or save the document first enter a DocumentCommandScope and only then show
 * a busy notice, because the notice dispatches messages and another command could arrive
 * meanwhile. Opening without a path runs in two passes: the first deals with unsaved work and
 * starts the chooser, the second loads the chosen file.
 */
#include "app/Pk_MainCommands.h"

#include "app/AppVersion.h"
#include "app/Pk_Global.h"
#include "app/ProjectNameNotice.h"
#include "app/Splashes.h"
#include "foundation/AudioDeviceChoice.h"
#include "gui/FieldFocus.h"
#include "gui/VXTempDialogWindow.h"

//==============================================================================
ScopedBusyNotice::ScopedBusyNotice (const juce::String& title, juce::Component* associatedComponent)
{
    // Made without buttons, so the user cannot dismiss it; it goes when this object does.
    window.reset (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        title, {}, {}, {}, {}, juce::MessageBoxIconType::NoIcon, 0, associatedComponent));
    // The bar reads progress by reference, so that member has to live as long as the window.
    window->addProgressBarComponent (progress);
    window->setVisible (true);
    // Brought forward without taking the keyboard focus.
    window->toFront (false);

    // Drawn before the blocking work starts.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (showTimeMs);
}

ScopedBusyNotice::~ScopedBusyNotice() = default;

//==============================================================================
AboutBox::AboutBox()
{
    // The size is set first because the label's bounds below are worked out from it.
    setSize (width, height);

    auto* logo = new PlakorLogo();
    logo->setTopLeftPosition (10, 10);
    logo->setVisible (true);
    // addChildComponent() does not make a child visible, hence the explicit setVisible(). The box
    // also owns its children: the destructor deletes them.
    addChildComponent (logo);

    auto* label = new juce::Label ({}, getAboutText());
    label->setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    const int logoHeight = logo->getHeight();
    // Starts right below the logo, which sits 10 pixels down, and ends 10 pixels above the bottom
    // edge. In a box 200 high with a logo 50 high, the label runs from 60 to 60 + 130 = 190.
    label->setBounds (10, logoHeight + 10, getWidth() - 20, getHeight() - logoHeight - 20);
    label->setVisible (true);
    addChildComponent (label);
}

AboutBox::~AboutBox()
{
    // A juce::Component does not delete its children. Going backwards keeps the remaining indices
    // valid, and each child leaves the list before the unique_ptr deletes it at the end of the
    // pass.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        std::unique_ptr<juce::Component> child (getChildComponent (i));
        removeChildComponent (i);
    }
}

juce::String AboutBox::getAboutText()
{
    return AppVersion::productName + " plays prepared audio live from the computer keyboard and MIDI.\n"
         + "Version " + AppVersion::version;
}

void AboutBox::showModal()
{
    // The box lives on the stack, which works because the modal call returns only after the dialog
    // has closed.
    AboutBox box;
    VxLib::VXTempDialogWindow::showModal ("About", &box, nullptr, juce::Colour (0xfffbb03b), false, true, false, false,
                                          VxLib::ButtonDefinition (true, "Close", 1, 100), VxLib::ButtonDefinition());
}

//==============================================================================
/** Marks a document command as running for its scope; entered() is false when one ran
    already, and then the scope changes nothing. */
class Pk_MainCommands::DocumentCommandScope
{
public:
    // The state is read before the flag is set, so a nested scope sees a running command, and only
    // the scope that found it idle clears the flag again.
    explicit DocumentCommandScope (Pk_MainCommands& c) : commands (c), wasIdle (! c.isDocumentCommandRunning())
    {
        if (wasIdle)
            commands.documentCommandRunning = true;
    }

    ~DocumentCommandScope()
    {
        if (! wasIdle)
            return;

        // Cleared before the callback, so a command started from there does not find this flag
        // still set.
        commands.documentCommandRunning = false;

        // Open's chooser may still be up: the command ends when it closes.
        if (! commands.chooserOpen && commands.onDocumentCommandEnded)
            commands.onDocumentCommandEnded();
    }

    bool entered() const noexcept { return wasIdle; }

private:
    Pk_MainCommands& commands;
    const bool wasIdle;

    JUCE_DECLARE_NON_COPYABLE (DocumentCommandScope)
};

//==============================================================================
const std::array<Pk_MainCommands::CommandEntry, 9>& Pk_MainCommands::getCommandTable()
{
    // About's short name gets the product name appended in getCommandInfo.
    static const std::array<CommandEntry, 9> table { {
        { newProjectCommand, "New", "New project", 'n', false },
        { openCommand, "Open", "Open a project file", 'o', false },
        { saveCommand, "Save", "Save current project", 's', false },
        { saveAsCommand, "Save As", "Saves the current document to a different filename", 's', true },
        { aboutCommand, "About ", "Show About Info", 0, false },
        { newQueueCommand, "New Queue", "create new Queue", 0, false },
        { undoCommand, "Undo ", "Undo", 'z', false },
        { redoCommand, "Redo ", "Redo", 'y', false },
        { resetAudioDeviceCommand, "Reset Audio Device", "restart the current audio engine", 'r', false },
    } };
    // The size is part of the array's type: a new command needs the count raised here and in the
    // declaration, as well as a case in perform().
    return table;
}

Pk_MainCommands::Pk_MainCommands (Pk_Global& g) : global (g) {}

Pk_MainCommands::~Pk_MainCommands() = default;

void Pk_MainCommands::setWindow (juce::Component* windowComponent, juce::ApplicationCommandTarget* commands)
{
    window = windowComponent;
    windowCommands = commands;
}

//==============================================================================
juce::ApplicationCommandTarget* Pk_MainCommands::getNextCommandTarget()
{
    // Where the command manager looks next for commands this target does not know; null ends the
    // chain.
    return windowCommands;
}

void Pk_MainCommands::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& entry : getCommandTable())
        commands.add (entry.id);
}

void Pk_MainCommands::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    for (const auto& entry : getCommandTable())
    {
        if (entry.id != commandID)
            continue;

        // Built afresh on each request, so Undo can name the step it would take back at that
        // moment. An unknown ID leaves result untouched.
        juce::String shortName (entry.shortName);

        if (commandID == aboutCommand)
            shortName << AppVersion::productName;
        else if (commandID == undoCommand)
            shortName = getUndoShortName();

        result.setInfo (shortName, entry.description, category, 0);

        // A key of 0 means no default key press. Save and Save As share 's' and differ only by
        // shift; commandModifier is Ctrl on Windows and Linux and Cmd on macOS.
        if (entry.key != 0)
            result.addDefaultKeypress (entry.key, juce::ModifierKeys::commandModifier
                                                      | (entry.withShift ? juce::ModifierKeys::shiftModifier : 0));
        return;
    }
}

// True means only that the ID belongs here. A command that was cancelled, failed or refused
// because another was running also returns true, so the manager does not pass it on.
bool Pk_MainCommands::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case newProjectCommand: newProject(); return true;
        case openCommand: openProject ({}); return true;
        case saveCommand: save(); return true;
        case saveAsCommand: saveAs(); return true;
        case aboutCommand: AboutBox::showModal(); return true;
        case newQueueCommand: newQueue(); return true;
        case undoCommand: undo(); return true;
        case redoCommand: return true; // the history keeps no steps to redo
        case resetAudioDeviceCommand: resetAudioDevice(); return true;
        default: return false;
    }
}

//==============================================================================
bool Pk_MainCommands::saveIfNeededAndUserAgrees (UnsavedChanges mode)
{
    auto* document = global.getProjectContainer();

    // Without a document nothing can be lost, so the caller may go on.
    if (document == nullptr)
        return true;

    if (mode == UnsavedChanges::discard)
    {
        // With the flag cleared the document counts as unchanged, so no question about saving
        // follows.
        document->setChangedFlag (false);
        return true;
    }

    // Brought up to date first, because JUCE asks the user only if the document is marked as
    // changed. Choosing to discard the changes also comes back as savedOk.
    document->updateChangedFlag();

    // Only "saved" goes on: a failed save keeps the unsaved work as a cancel does.
    return document->saveIfNeededAndUserAgrees() == juce::FileBasedDocument::savedOk;
}

bool Pk_MainCommands::newProject()
{
    const DocumentCommandScope scope (*this);

    if (! scope.entered())
        return false;

    // Declared after the scope, so it is destroyed first: the notice has gone by the time
    // onDocumentCommandEnded runs. The other document commands keep the same order.
    const ScopedBusyNotice notice ("New", window);

    if (! saveIfNeededAndUserAgrees())
        return false;

    // The new project's saved-state hash is taken as it is made.
    global.newProject (findLevelMeter != nullptr ? findLevelMeter() : nullptr);
    // Pk_Global::newProject() tells the views nothing, so the message is sent here. It is
    // delivered asynchronously, after this command has returned to the message loop.
    global.updateForNewProject->sendChangeMessage();
    return true;
}

// An empty path asks the user for a file and returns false at once; the chooser's callback then
// calls this method again with the full path. True means that a project was loaded during this
// very call.
bool Pk_MainCommands::openProject (const juce::String& path, UnsavedChanges mode)
{
    const DocumentCommandScope scope (*this);

    if (! scope.entered())
        return false;

    const ScopedBusyNotice notice ("Open", window);

    if (! saveIfNeededAndUserAgrees (mode))
        return false;

    auto* document = global.getProjectContainer();

    // Loading goes into the existing container, and the chooser takes its starting place from it,
    // so neither can proceed without one.
    if (document == nullptr)
        return false;

    if (path.isEmpty())
    {
        // Kept in a member because launchAsync() returns at once and the chooser must survive
        // until its callback has run. The notice shown inside it is a member for the same reason.
        chooser = std::make_unique<juce::FileChooser> ("Open a project file", document->getLastDocumentOpened(),
                                                       ProjectContainer::fileWildcard);
        // Open goes on until the chooser has closed: the command counts as running till then.
        chooserOpen = true;
        chooserNotice = std::make_unique<ProjectNameNotice>();
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& fc)
                              {
                                  // Cleared before anything else: while it is set, the scope of
                                  // the openProject() call below would hold back
                                  // onDocumentCommandEnded. After a cancel no such scope follows,
                                  // so the callback is called directly.
                                  chooserOpen = false;

                                  // Unsaved changes were saved or discarded before the chooser opened.
                                  // Loading the chosen file ends the command in its turn.
                                  if (const auto chosen = fc.getResult(); chosen != juce::File())
                                      openProject (chosen.getFullPathName(), UnsavedChanges::discard);
                                  else if (onDocumentCommandEnded)
                                      onDocumentCommandEnded();
                              },
                              chooserNotice.get());
        // Nothing is loaded yet, so this false is not a failure. The scope ends here too, but
        // stays silent because chooserOpen is set.
        return false;
    }

    // A relative path is taken from the working directory: "show1" in /home/user becomes
    // /home/user/show1, while an absolute path stays as it is. loadFrom() itself shows the message
    // if loading fails.
    const auto result = document->loadFrom (juce::File::getCurrentWorkingDirectory().getChildFile (path), true, true);

    // The load took the project's saved-state hash.
    if (result.failed())
        return false;

    global.updateForNewProject->sendChangeMessage();
    return true;
}

void Pk_MainCommands::save()
{
    const DocumentCommandScope scope (*this);
    auto* document = global.getProjectContainer();

    // Leaving for lack of a document still ends the command: the scope has been entered by then
    // and reports its end.
    if (! scope.entered() || document == nullptr)
        return;

    const ScopedBusyNotice notice ("Save", window);
    // The first true asks for a file name if the project has none yet, the second shows a message
    // when saving fails.
    document->save (true, true);
}

void Pk_MainCommands::saveAs()
{
    const DocumentCommandScope scope (*this);
    auto* document = global.getProjectContainer();

    if (! scope.entered() || document == nullptr)
        return;

    const ScopedBusyNotice notice ("Save As...", window);
    document->updateChangedFlag();
    // True makes it ask before an existing file is overwritten.
    document->saveAsInteractive (true);
}

void Pk_MainCommands::newQueue()
{
    if (global.getProject() == nullptr)
        return;

    juce::AlertWindow dialog ("New Queue", {}, juce::MessageBoxIconType::NoIcon, nullptr);
    dialog.addTextEditor ("queueName", "Queue", "Name:", false);
    // The editor must have been added already, as getTextEditor() finds it by name. Declared after
    // the dialog, this object is destroyed before it.
    const VxLib::FieldTakesTheKeys nameTakesTheKeys (dialog, *dialog.getTextEditor ("queueName"));
    dialog.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // 0 is the Cancel button's value, also given by the escape key. No DocumentCommandScope is
    // held during this loop, so another command can replace the project meanwhile.
    if (dialog.runModalLoop() == 0)
        return;

    const auto name = dialog.getTextEditorContents ("queueName");

    // The project may have been replaced while the dialog was up.
    auto* project = global.getProject();

    if (project == nullptr)
        return;

    // A negative result means that no queue ID was left. The message box is asynchronous, and the
    // views are not notified since nothing was added.
    if (project->createQueue (name) < 0)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "New Queue",
                                                Project::noQueueIdLeftMessage);
        return;
    }

    global.updateForNewProject->sendChangeMessage();
}

void Pk_MainCommands::undo()
{
    // The project keeps the voices of items that still exist; the others fade out.
    if (auto* project = global.getProject())
        project->undo();
}

juce::String Pk_MainCommands::getUndoShortName() const
{
    // A described step is quoted: for Move item the name reads Undo "Move item". With no project
    // or no description it stays "Undo ".
    juce::String name ("Undo ");

    if (auto* project = global.getProject())
        if (const auto description = project->getUndoDescription(); description.isNotEmpty())
            name << "\"" << description << "\"";

    return name;
}

void Pk_MainCommands::resetAudioDevice()
{
    auto* services = global.getProjectServices();

    // Restarts only when a project exists and its services use this very device manager; the
    // addresses are compared, so a null or different manager leaves the device alone.
    if (global.getProject() == nullptr || services == nullptr || services->deviceManager != &global.getDeviceManager())
        return;

    VxLib::AudioDeviceChoice::restart (global.getDeviceManager());
}
