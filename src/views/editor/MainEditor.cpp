/*
 * Builds the main editor and keeps it in step with the project: keyboard and queue panels at the
 * top, cell editor, volume fader and tabs below, then a status line. Change messages refresh key
 * contents, selection marks, volume, tab colours and the queue area. A timer polls the audio pool
 * for playing voices and loading progress, and does slower jobs once per slowRefreshTicks ticks.
 * Layout managers address components by index, so the item arrays and the setItemLayout calls must
 * agree in order. The destructor first cuts off callbacks, then saves the split and tears the
 * components down.
 */
#include "views/editor/MainEditor.h"

#include "foundation/SkinColourIds.h"
#include "engine/player/MainProcessor.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/StretchableLayoutState.h"
#include "foundation/ValueTreeStream.h"
#include "gui/ComponentContainer.h"
#include "gui/FileTreeBrowser.h"
#include "gui/VolumeFaderAndMeter.h"
#include "keyboard/KeyboardLayoutManager.h"
#include "model/PlayPlanAction.h"
#include "model/Project.h"
#include "skins/SkinStore.h"
#include "views/queue/QueueComponent.h"

#include <algorithm>

namespace
{
const juce::Identifier& keyboardBackgroundId = VxLib::SkinColourIds::Keyboard_Background_Colour;
const juce::Identifier& tabulatorBackgroundId = VxLib::SkinColourIds::Tabulator_Background_Colour;

constexpr int containerStyle = 5;
constexpr float containerFadeHeight = 200.0f;

// The frame gets a plain pointer to its content, which the callers keep in an owner of their own.
// Both destructors below destroy the frame before the content it points to.
std::unique_ptr<VxLib::ComponentContainer> makeFrame (juce::Component* content, juce::BorderSize<int> inner,
                                                      const juce::Identifier& background, bool keepAspect = false,
                                                      double ratio = 1.0, const juce::String& title = {},
                                                      float titleHeight = 0.0f, float fadeHeight = containerFadeHeight)
{
    return std::make_unique<VxLib::ComponentContainer> (false, content, keepAspect, inner, ratio, fadeHeight, titleHeight,
                                                        juce::BorderSize<int> (1), containerStyle,
                                                        VxLib::SkinColourReference (background), title,
                                                        juce::Justification::centred);
}

} // namespace

//==============================================================================
MainEditor::TopComponent::TopComponent (MainEditorServices& servicesToUse, MainEditor& owner)
    : services (servicesToUse), editor (owner)
{
    layout = std::make_unique<juce::StretchableLayoutManager>();
    // The bar moves item 1 of the layout. updateLayout and resized must therefore keep the
    // keyboard at 0, the bar at 1 and the queues from 2 on.
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (layout.get(), 1, true);
    keyboard = std::make_unique<pk_VirtualKeyboard> (services, &editor);
    keyboardContainer = makeFrame (keyboard.get(), juce::BorderSize<int> (5), keyboardBackgroundId, true, 4.0);
    addAndMakeVisible (*keyboardContainer);
    addAndMakeVisible (*resizerBar);
}

MainEditor::TopComponent::~TopComponent()
{
    layout.reset();
    resizerBar.reset();

    for (int i = queueContainers.size(); --i >= 0;)
        queueContainers.remove (i);

    for (int i = queuePanels.size(); --i >= 0;)
        queuePanels.remove (i);

    keyboardContainer.reset();
    keyboard.reset();
}

double MainEditor::TopComponent::keyboardProportion (int numOpenQueues)
{
    // A negative size is a share of the total in juce::StretchableLayoutManager. The keyboard
    // gives up 15 % per open queue but keeps at least half: 0 open queues give -1.0, 2 give -0.7,
    // and 4 would give -0.4 but stop at -0.5.
    return -juce::jmax (0.5, (double) (1.0f + (float) numOpenQueues * -0.15f));
}

double MainEditor::TopComponent::openQueueProportion (int numOpenQueues)
{
    // Divides what the keyboard leaves among the open queues: with 2 open, 0.3 remains and each
    // gets -0.15. The lower bound of 1 prevents a division by zero when none is open.
    return -(1.0 + keyboardProportion (numOpenQueues)) / juce::jmax (numOpenQueues, 1);
}

void MainEditor::TopComponent::updateLayout()
{
    juce::Array<bool> minimised;

    if (auto* project = services.getProject())
    {
        const juce::ScopedLock sl (project->getLock());
        const auto& queues = project->getQueues();

        // Goes by the containers on screen, not by the project's list, which may already differ in
        // length. A container without a queue at its index counts as open.
        for (int i = 0; i < queueContainers.size(); ++i)
            minimised.add (i < queues.size() && queues[i]->isMinimized());
    }
    else
    {
        minimised.insertMultiple (0, false, queueContainers.size());
    }

    const int open = (int) std::count (minimised.begin(), minimised.end(), false);

    // The number of queues may have shrunk, so items left from the last layout have to go first.
    layout->clearAllItems();
    layout->setItemLayout (0, 100, 5000, keyboardProportion (open));
    layout->setItemLayout (1, resizerBarSize, resizerBarSize, resizerBarSize);

    for (int i = 0; i < queueContainers.size(); ++i)
    {
        // A minimised queue is fixed at 40 pixels and takes no share; an open one can be dragged
        // between 40 and 500.
        if (minimised[i])
            layout->setItemLayout (2 + i, 40, 40, 40);
        else
            layout->setItemLayout (2 + i, 40, 500, openQueueProportion (open));
    }
}

void MainEditor::TopComponent::resized()
{
    // Without queues the layout manager is not used and the keyboard fills the area.
    // rebuildQueueArea hides the resizer bar in that case.
    if (queueContainers.isEmpty())
    {
        keyboardContainer->setBounds (getLocalBounds());
        return;
    }

    juce::Array<juce::Component*> items { keyboardContainer.get(), resizerBar.get() };

    for (auto* container : queueContainers)
        items.add (container);

    // The two flags place the items side by side and stretch them to the full height.
    layout->layOutComponents (items.getRawDataPointer(), items.size(), 0, 0, getWidth(), getHeight(), false, true);
}

//==============================================================================
void MainEditor::BottomComponentPlaceHolder::resized()
{
    // The pointer is null until the editor's constructor has built the layout, and a resize before
    // that must do nothing.
    if (bottomLayout == nullptr)
        return;

    // The order must match the item indices 0 to 3 given to bottomLayout in the constructor.
    juce::Component* items[] = { cellEditorContainer, volumeContainer, bottomResizerBar, tabsContainer };
    bottomLayout->layOutComponents (items, 4, 0, 0, getWidth(), getHeight(), false, true);
}

//==============================================================================
MainEditor::MainEditor (MainEditorServices& services, MainProcessor& processor, VxLib::PluginHostEnvironment* environment,
                        int numInputs, int numOutputs, bool isScanMode)
    : juce::AudioProcessorEditor (processor),
      buttonColour (juce::Identifier ("Button_Colour")),
      tabulatorBackgroundColour (tabulatorBackgroundId),
      editorBackgroundColour (juce::Identifier ("Editor_Background_Colour")),
      hostEnvironment (environment),
      mainWindow (processor.getServices().mainWindow),
      numInputChannels (numInputs),
      numOutputChannels (numOutputs),
      global (services),
      scanMode (isScanMode),
      player (processor)
{
    skinStore->addChangeListener (this);

    topComponent = std::make_unique<TopComponent> (global, *this);
    topComponent->updateLayout();

    for (auto* key : topComponent->keyboard->keys)
        key->addActionListener (this);

    addAndMakeVisible (*topComponent);

    fileBrowser = std::make_unique<VxLib::FileTreeBrowser> (true, "/", true, true, VxLib::FileTreeBrowser::Places {});
    fileBrowser->setRootDirectory (juce::File ("/"));

    // Every skin listener, this editor too, takes its colours once construction is over.
    skinStore->sendChangeMessage();

    elementsPanel = std::make_unique<QElements>();
    elementsPanel->addElement (VxLib::PlayPlanAction::StopAllNowAction, 0xffccc59c);
    elementsPanel->addElement (VxLib::PlayPlanAction::StopAllFadeOutAction, 0xffccc59c);
    elementsPanel->addElement (VxLib::PlayPlanAction::AudioInAction, juce::Colours::lime.getARGB());
    elementsPanel->addElement (VxLib::PlayPlanAction::MetronomeAction, juce::Colours::yellow.getARGB());
    elementsPanel->addElement (VxLib::PlayPlanAction::TriggerQueueAction, juce::Colours::orange.getARGB());
    elementsPanel->addCaption (QElements::captionText);

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setIndent (5);
    // The last argument leaves ownership with the editor's own pointers; the tabs must not delete
    // the page. The same holds for the next tab.
    tabs->addTab ("Files", tabulatorBackgroundColour.getColour(), fileBrowser.get(), false);
    tabs->addTab ("Elements", tabulatorBackgroundColour.getColour(), elementsPanel.get(), false);

    bottomPlaceHolder = std::make_unique<BottomComponentPlaceHolder>();
    tabsContainer = makeFrame (tabs.get(), juce::BorderSize<int> (3, 0, 3, 0), tabulatorBackgroundId);
    bottomPlaceHolder->tabsContainer = tabsContainer.get();
    bottomPlaceHolder->addAndMakeVisible (*tabsContainer);

    cellEditor = std::make_unique<QCellEditor> (global, &player, numOutputChannels, buttonColour);
    cellEditor->addActionListener (this);
    cellEditorContainer = makeFrame (cellEditor.get(), juce::BorderSize<int> (3, 0, 3, 0), tabulatorBackgroundId);
    bottomPlaceHolder->cellEditorContainer = cellEditorContainer.get();
    bottomPlaceHolder->addAndMakeVisible (*cellEditorContainer);

    volumeFader = std::make_unique<VxLib::VolumeFaderAndMeter>();
    volumeFader->getFader().addChangeListener (this);
    volumeContainer = makeFrame (volumeFader.get(), juce::BorderSize<int> (5, 7, 5, 10), tabulatorBackgroundId, false, 1.0,
                                 "Master Volume", 22.0f);
    bottomPlaceHolder->volumeContainer = volumeContainer.get();
    bottomPlaceHolder->addAndMakeVisible (*volumeContainer);

    mainLayout = std::make_unique<juce::StretchableLayoutManager>();
    // Bar and status line have fixed heights; the top and bottom areas share the rest at 35 to 65
    // until the user drags the bar or a stored split is restored.
    mainLayout->setItemLayout (0, 200, 5000, -0.35);
    mainLayout->setItemLayout (1, resizerBarSize, resizerBarSize, resizerBarSize);
    mainLayout->setItemLayout (2, 300, 5000, -0.65);
    mainLayout->setItemLayout (3, statusLineHeight, statusLineHeight, statusLineHeight);
    mainResizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (mainLayout.get(), 1, false);
    addAndMakeVisible (*mainResizerBar);

    bottomLayout = std::make_unique<juce::StretchableLayoutManager>();
    bottomLayout->setItemLayout (0, 450, 10000, -0.66);
    bottomLayout->setItemLayout (1, volumeWidth, volumeWidth, volumeWidth);
    bottomLayout->setItemLayout (2, resizerBarSize, resizerBarSize, resizerBarSize);
    bottomLayout->setItemLayout (3, 50, 10000, -0.34);
    // The bar is item 2 here, since the volume column of fixed width lies between it and the cell
    // editor.
    bottomResizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (bottomLayout.get(), 2, true);
    bottomPlaceHolder->addAndMakeVisible (*bottomResizerBar);
    bottomPlaceHolder->bottomResizerBar = bottomResizerBar.get();
    // From here on the placeholder's resized() lays out its children, so its four component
    // pointers must be set by now.
    bottomPlaceHolder->bottomLayout = bottomLayout.get();
    addAndMakeVisible (*bottomPlaceHolder);

    statusLine = std::make_unique<StatusLine> (global.getCommandManager());
    statusContainer = makeFrame (statusLine.get(), juce::BorderSize<int> (2), tabulatorBackgroundId, false, 1.0, {}, 0.0f,
                                 0.0f);
    statusContainer->backgroundMargin = juce::BorderSize<int> (1, 1, 1, 30);
    addAndMakeVisible (*statusContainer);

    noFocusOverlay = std::make_unique<NoFocusComponent>();
    numLockOverlay = std::make_unique<NumLockComponent>();
    // Both notices start hidden, and being added last they lie above the other children.
    addChildComponent (*noFocusOverlay);
    addChildComponent (*numLockOverlay);

    // Runs resized(), which uses the components built above, so it cannot move further up. At 5 by
    // 5 the size stays under the limit there, and the stored split is neither read nor
    // overwritten.
    setSize (5, 5);
    setOpaque (true);

    // Zero means that no layout has been stored yet. The dialog is then posted as a message, so
    // that it opens after the constructor has returned instead of running modally inside it.
    if (const int stored = global.getStoredKeyboardLayout(); stored != 0)
        topComponent->keyboard->applyKeyboardLayout (stored);
    else
        postCommandMessage (keyboardLayoutCommandMessage);

    addWindowKeyListeners (true);

    global.getProjectChangeListeners().addIfNotAlreadyThere (this);
    global.getUpdateForNewProjectBroadcaster().addChangeListener (this);
    global.getCommandManager().registerAllCommandsForTarget (this);

    juce::Desktop::getInstance().addFocusChangeListener (this);

    timerTicks = 0;
    startTimer (refreshPeriodMs);
}

MainEditor::~MainEditor()
{
    // Timers and listeners go first, so that no callback can reach a half-destroyed editor. The
    // fader's listener has to be removed while the fader still exists.
    stopTimer();
    heldKeyPoll.stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    skinStore->removeChangeListener (this);
    global.getProjectChangeListeners().removeAllInstancesOf (this);
    addWindowKeyListeners (false);
    global.getUpdateForNewProjectBroadcaster().removeChangeListener (this);
    volumeFader->getFader().removeChangeListener (this);

    // An editor that never had a real layout keeps the stored split as it was.
    if (layoutState.isValid())
        global.setSettingText (layoutSettingsKey, VxLib::ValueTreeStream::writeBase64 (layoutState));

    // The placeholder holds plain pointers to the containers, the bar and the layout destroyed
    // further down, so it goes before them.
    bottomPlaceHolder.reset();
    mainResizerBar.reset();
    mainLayout.reset();
    topComponent.reset();
    bottomResizerBar.reset();
    bottomLayout.reset();
    volumeContainer.reset();
    volumeFader.reset();
    cellEditorContainer.reset();
    cellEditor->removeActionListener (this);
    cellEditor.reset();
    statusContainer.reset();
    statusLine.reset();
    tabsContainer.reset();
    tabs.reset();
    elementsPanel.reset();
    fileBrowser.reset();
    numLockOverlay.reset();
    noFocusOverlay.reset();
}

void MainEditor::addWindowKeyListeners (bool add)
{
    for (auto* window : { mainWindow.get(), global.getAudioFileListWindow(), global.getEnvironmentWindow() })
    {
        if (window == nullptr)
            continue;

        if (add)
        {
            window->addKeyListener (this);

            // A window has a peer, and with it a native handle to record, just while it is on the
            // desktop. Without one it still gets the key listener.
            if (auto* peer = window->getPeer())
            {
                watchedWindows.addIfNotAlreadyThere (peer->getNativeHandle());
                global.getKeyCodeLayer().watch (*window);
            }
        }
        else
            window->removeKeyListener (this);
    }
}

Project* MainEditor::getProject() const
{
    return global.getProject();
}

//==============================================================================
void MainEditor::paint (juce::Graphics& g)
{
    g.fillAll (editorBackgroundColour.getColour());
}

void MainEditor::resized()
{
    juce::Component* items[] = { topComponent.get(), mainResizerBar.get(), bottomPlaceHolder.get(), statusContainer.get() };
    // Kept as a function because followMainSplit may change the item sizes and then needs a second
    // pass.
    const auto layOut = [&] { mainLayout->layOutComponents (items, 4, 0, 0, getWidth(), getHeight(), true, true); };
    layOut();

    // Sizes up to 10, such as the constructor's 5 by 5, are no real layout and must not touch the
    // split.
    if (getWidth() > 10 && getHeight() > 10)
        followMainSplit (layOut);

    noFocusOverlay->setBounds (topComponent->keyboardContainer->getBounds() + topComponent->getPosition());

    // Bounds are relative to the parent, so the positions of the container and of the top
    // component are added to reach editor coordinates.
    const auto keyboardBounds = topComponent->keyboard->getBounds() + topComponent->keyboardContainer->getPosition()
                                + topComponent->getPosition();
    const int x = keyboardBounds.getX(), y = keyboardBounds.getY();
    const int w = keyboardBounds.getWidth(), h = keyboardBounds.getHeight();
    // Covers the right quarter and the lower nine tenths of the keyboard. A keyboard of 800 by 200
    // at (10, 10) gives an overlay of 200 by 180 at (610, 30).
    numLockOverlay->setBounds (x + (int) ((float) w * 0.75f), y + (int) ((float) h * 0.1f), (int) (w * 0.25),
                               (int) ((float) h * 0.9f));
}

// layoutState is the split to keep, splitAsApplied what the manager reported after the last pass.
// A new height applies layoutState again; at an unchanged height a difference means that the user
// dragged the bar. Because a mere resize does not rewrite a state that has its total size,
// shrinking the window and enlarging it again does not wear the split down.
void MainEditor::followMainSplit (const std::function<void()>& layOut)
{
    const int height = getHeight();

    if (! layoutState.isValid())
    {
        // A damaged or foreign value reads as an invalid tree: the default split stays.
        const auto stored = VxLib::ValueTreeStream::readBase64 (global.getSettingText (layoutSettingsKey, {}));
        layoutState = VxLib::isStretchableLayoutState (stored) ? stored : VxLib::saveStretchableLayoutState (*mainLayout, height);
        // No real height is 0, so the first pass goes on to apply the state.
        splitAppliedHeight = 0;
    }

    if (height != splitAppliedHeight)
    {
        VxLib::restoreStretchableLayoutState (*mainLayout, layoutState, height);
        layOut();
        splitAppliedHeight = height;
        splitAsApplied = VxLib::saveStretchableLayoutState (*mainLayout, height);

        // A state without its height is pinned to this one from now on.
        if (! layoutState.hasProperty (VxLib::Keys::totalSize))
            layoutState = splitAsApplied;

        // The split was just applied, so there is no drag to look for in this pass.
        return;
    }

    // Dragging the bar makes JUCE call resized() at the same height, which leads here. Both
    // variables take the new split, so the next pass sees no difference.
    if (auto current = VxLib::saveStretchableLayoutState (*mainLayout, height); ! current.isEquivalentTo (splitAsApplied))
        layoutState = splitAsApplied = current;
}

void MainEditor::handleCommandMessage (int commandId)
{
    // In scan mode the posted message is dropped and no dialog opens.
    if (commandId != keyboardLayoutCommandMessage || scanMode)
        return;

    showKeyboardLayoutDialog();
}

void MainEditor::showKeyboardLayoutDialog()
{
    const int chosen = KeyboardLayoutManager::runModal (global, this);

    // Zero means that no layout was chosen; the stored setting and the keyboard then stay as they
    // are.
    if (chosen != 0)
    {
        global.setStoredKeyboardLayout (chosen);
        topComponent->keyboard->applyKeyboardLayout (chosen);
    }
}

//==============================================================================
void MainEditor::setRefreshRunning (bool shouldRun)
{
    if (shouldRun)
        startTimer (refreshPeriodMs);
    else
        stopTimer();
}

//==============================================================================
int MainEditor::getNumSelectedBrowserFiles()
{
    return fileBrowser->getTree().getNumSelectedFiles();
}

juce::Component& MainEditor::getLevelMeter()
{
    return volumeFader->getMeter();
}

void MainEditor::refreshQueuePanels()
{
    for (auto* panel : topComponent->queuePanels)
        panel->refreshEntries();
}

//==============================================================================
void MainEditor::updateKeyContent (Project* project, Pk_keyb& key)
{
    // Without a project the key keeps what it shows.
    if (project == nullptr)
        return;

    const auto entry = project->getKeyMapping().getActionForTrigger (key.getTrigger());
    const auto& action = entry.action;

    // An undefined action or a trigger of type 0 stands for an unassigned key: the caption is
    // emptied and the item id becomes -1.
    if (action.atype == VxLib::PlayPlanAction::UndefinedAction || entry.trigger.getType() == 0)
    {
        key.setContent ({}, false, -1, false);
        return;
    }

    key.setItemColour (entry.colour);

    if (action.atype == VxLib::PlayPlanAction::PlaySampleAction)
    {
        juce::String caption = action.textDesc;

        // A description given by the user wins over the file name. If there is no engine pool
        // either, the caption stays empty.
        if (caption.isEmpty())
            if (auto* pool = ProjectAudioPoolAdapter::getEnginePool (project->getAudioPool()))
                caption = pool->getItemFileName (action.codeNum);

        key.setContent (caption, false, action.codeNum, action.playMode == VxLib::PlayPlanAction::PlayOnce);
        return;
    }

    const auto caption = action.textDesc.isNotEmpty() ? action.textDesc
                                                      : VxLib::PlayPlanAction::getActionTypeName (action.atype);
    key.setContent (caption, true, -1, false);
}

void MainEditor::updateKeyPlayState (Pk_keyb& key, std::vector<VxLib::AudioPool::PlayingVoiceInfo>& voices,
                                     const std::vector<VxLib::AudioPool::ItemLoadingProgress>& loadProgress)
{
    // The values for a key that is not playing: a negative progress switches the play symbol off
    // further down.
    float progress = -1.0f, sectionLength = -1.0f, level = 1.0f;
    bool looping = false;
    const auto id = key.getTrigger().getTriggerId();

    const auto voice = std::find_if (voices.begin(), voices.end(),
                                     [id] (const auto& v) { return v.trigger.getTriggerId() == id; });

    if (voice != voices.end())
    {
        const float p = voice->progress;
        const auto s = (float) voice->startPosition, e = (float) voice->endPosition;
        // A voice whose attack is complete at 1.0 and whose release has reached 0.25 shows a level
        // of 0.75.
        level = voice->attackProgress - voice->releaseProgress;
        looping = voice->looping;
        sectionLength = voice->lengthSeconds;
        progress = p;

        // Progress, start and end are fractions of the whole file and are converted to the played
        // section. With start 0.2, end 0.6, progress 0.3 and a length of 100 s the section is 40 s
        // long and 0.25 done. For an empty section, or a position before its start, the values of
        // the whole file stay.
        if (e - s > 0.0f && p >= 0.0f && p - s >= 0.0f)
        {
            sectionLength = voice->lengthSeconds * (e - s);
            progress = juce::jlimit (0.0f, 1.0f, (p - s) / (e - s));
        }

        // Each voice is shown once: taking it out leaves a second voice of the same trigger for
        // the next key or entry with that id. The caller's list shrinks, so it must not be needed
        // in full afterwards.
        voices.erase (voice);
    }

    // Starts from the key's present state, so that fields not set here keep their values.
    auto state = key.getPlayState();
    const bool playing = progress >= 0.0f;
    const bool playingNotOnce = playing && ! key.isPlayModeOnce();

    state.playPosition = progress;
    state.playLength = sectionLength;
    state.showPlaySymbol = playing;
    state.showPauseSymbol = playingNotOnce;
    // The stop symbol is also set for a key that is not playing; just a playing key that is not in
    // play-once mode swaps it for the pause symbol.
    state.showStopSymbol = ! playingNotOnce;
    state.pauseInverted = looping;
    state.envelopeLevel = level;

    const auto load = std::find_if (loadProgress.begin(), loadProgress.end(),
                                    [&key] (const auto& p) { return p.uniqueId == key.getAudioItemId(); });
    state.loadProgress = load != loadProgress.end() ? load->fraction : -1.0f;

    key.setPlayState (state);
}

void MainEditor::showSelectedQueueEntries (const juce::Array<Pk_keyb*>& entries, const juce::SortedSet<juce::int64>& selection)
{
    for (auto* entry : entries)
        entry->setSelected (selection.contains (entry->getTrigger().getTriggerId()));
}

void MainEditor::showNewQueueEntries (const juce::Array<Pk_keyb*>& entries)
{
    auto* project = getProject();

    for (auto* entry : entries)
        updateKeyContent (project, *entry);

    showSelectedQueueEntries (entries, global.getSelection());

    // Gives new entries their play state at once instead of at the next timer tick. The voice list
    // is fetched anew because updateKeyPlayState removes voices from it.
    if (auto* pool = project != nullptr ? ProjectAudioPoolAdapter::getEnginePool (project->getAudioPool()) : nullptr)
    {
        auto voices = pool->getPlayingVoicesInfo();
        const auto loading = pool->getLoadingProgress();

        for (auto* entry : entries)
            updateKeyPlayState (*entry, voices, loading);
    }
}

juce::Array<Pk_keyb*> MainEditor::getAllQueueEntries() const
{
    juce::Array<Pk_keyb*> entries;

    for (auto* panel : topComponent->queuePanels)
        entries.addArray (panel->getEntries());

    return entries;
}

void MainEditor::forEachKeyAndEntry (const std::function<void (Pk_keyb&)>& function)
{
    for (auto* key : topComponent->keyboard->keys)
        function (*key);

    for (auto* entry : getAllQueueEntries())
        function (*entry);
}

void MainEditor::refreshSelectionMarks()
{
    const auto& selection = global.getSelection();
    topComponent->keyboard->showSelectedKeys (selection);

    for (auto* panel : topComponent->queuePanels)
        showSelectedQueueEntries (panel->getEntries(), selection);

    // The cell editor does not exist until the constructor has built it.
    if (cellEditor != nullptr)
        cellEditor->updateLayoutForAction (false);
}

//==============================================================================
void MainEditor::timerCallback()
{
    // Ticks are counted without a project too, but nothing else is refreshed then.
    ++timerTicks;
    auto* project = getProject();

    if (project == nullptr)
        return;

    {
        // The lock covers just the queue resets and is released before the slower drawing work.
        const juce::ScopedLock sl (project->getLock());
        const auto now = clockMs();

        for (auto* queue : project->getQueues())
            queue->applyAutoReset (now);
    }

    if (timerTicks >= slowRefreshTicks)
    {
        timerTicks = 0;
        slowRefresh();
    }

    auto* pool = ProjectAudioPoolAdapter::getEnginePool (project->getAudioPool());

    if (pool == nullptr)
        return;

    auto voices = pool->getPlayingVoicesInfo();
    const auto loading = pool->getLoadingProgress();
    // Count and play positions are taken before refreshKeyPlayStates, which removes the voices it
    // has shown from this list.
    lastVoiceCount = (int) voices.size();
    cellEditor->showPlayPositions (voices);
    refreshKeyPlayStates (voices, loading);
}

void MainEditor::refreshKeyPlayStates (std::vector<VxLib::AudioPool::PlayingVoiceInfo>& voices,
                                       const std::vector<VxLib::AudioPool::ItemLoadingProgress>& loadProgress)
{
    // Keyboard keys come before queue entries, so when one voice matches both, the key shows it.
    for (auto* key : topComponent->keyboard->keys)
        updateKeyPlayState (*key, voices, loadProgress);

    for (auto* panel : topComponent->queuePanels)
        for (auto* entry : panel->getEntries())
            updateKeyPlayState (*entry, voices, loadProgress);
}

void MainEditor::slowRefresh()
{
    updateStatusText();
    statusLine->setLedOn (player.getMidiActivityCountdown() > 0);

    auto& status = global.getMemoryStatus();
    statusLine->setLoadProgress (StatusLine::loadProgressFor (status.numItems.load(), status.numItemsLoading.load()));

    updateNoFocusNotice();
    numLockOverlay->setVisible (false);
}

void MainEditor::updateStatusText()
{
    // A negative value tells the status text that the loader is not running.
    int runSeconds = -1;

    if (auto* project = getProject())
    {
        auto* pool = ProjectAudioPoolAdapter::getEnginePool (project->getAudioPool());

        if (pool != nullptr && pool->isThreadRunning())
        {
            // Time counts from the first slow refresh that finds the loader running. Started at
            // 5000 ms and read at 12900 ms, it gives 7 whole seconds. When the loader stops, the
            // start is cleared so that the next run begins at 0.
            if (loaderRunStartMs < 0)
                loaderRunStartMs = clockMs();

            runSeconds = (int) ((clockMs() - loaderRunStartMs) / 1000);
        }
        else
        {
            loaderRunStartMs = -1;
        }
    }

    // The text is composed just for a visible label, while the timing above goes on regardless.
    if (statusLine->getStatusLabel().isVisible())
        statusLine->setStatusText (StatusLine::composeStatusText (global.getMemoryStatus(), runSeconds, lastVoiceCount));
}

bool MainEditor::isFocusInside() const
{
    auto* window = mainWindow.get();

    // Without a main window the answer is true, so that no notice comes up.
    if (window == nullptr)
        return true;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr)
        return false;

    // Focus on the window itself or on something inside it counts, for the main window and the two
    // side windows alike.
    for (auto* w : { window, global.getAudioFileListWindow(), global.getEnvironmentWindow() })
        if (w != nullptr && (focused == w || w->isParentOf (focused)))
            return true;

    return false;
}

void MainEditor::updateNoFocusNotice()
{
    if (isFocusInside())
    {
        noFocusTime = 0;
        noFocusOverlay->setVisible (false);
        return;
    }

    // Once shown, the notice stays until the focus returns, and the time need not be counted
    // further.
    if (noFocusOverlay->isVisible())
        return;

    // Adds the nominal length of one slow refresh instead of reading a clock, so this method must
    // be called once per slow refresh. Regaining the focus sets the sum back to 0, so several
    // short absences do not add up.
    noFocusTime += slowRefreshTicks * refreshPeriodMs;

    if (noFocusTime >= noFocusNoticeAfterMs)
        noFocusOverlay->setVisible (true);
}

//==============================================================================
void MainEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Senders are told apart by address. The project's own broadcasters are compared just when
    // there is a project, since their addresses come from it.
    auto* project = getProject();

    if (project != nullptr && source == &project->getKeyMapping())
    {
        forEachKeyAndEntry ([this, project] (Pk_keyb& key) { updateKeyContent (project, key); });
        refreshSelectionMarks();
    }
    else if (project != nullptr && source == project)
    {
        showProjectVolume();
    }
    else if (project != nullptr && source == &project->getAudioPool().getChangeBroadcaster())
    {
        refreshSelectionMarks();
    }
    else if (source == &volumeFader->getFader())
    {
        takeVolumeFromFader();
    }
    else if (source == &global.getUpdateForNewProjectBroadcaster())
    {
        cellEditor->updateLayoutForAction (true);
        rebuildQueueArea();
    }
    else if (source == &skinStore.get())
    {
        refreshTabColours();
    }
}

void MainEditor::showProjectVolume()
{
    // Needs an open project; changeListenerCallback has checked for one before calling.
    auto* project = getProject();
    const auto volume = project->getMasterVolume();
    volumeFader->getFader().setValue ({ volume.decibels, volume.silent }, true);
}

void MainEditor::takeVolumeFromFader()
{
    if (auto* project = getProject())
    {
        const auto value = volumeFader->getFader().getValue();
        // The fader is read first, so the project's lock is held just while the volume is written.
        const juce::ScopedLock sl (project->getLock());
        project->setMasterVolume (value.value, value.minusInfinity);
    }
}

void MainEditor::refreshTabColours()
{
    const auto colour = tabulatorBackgroundColour.getColour();

    for (int i = 0; i < tabs->getNumTabs(); ++i)
    {
        // Unchanged tabs are skipped to avoid needless repaints. The whole component is repainted
        // just for the current tab, whose colour is the one visible behind the page.
        if (tabs->getTabBackgroundColour (i) != colour)
        {
            tabs->setTabBackgroundColour (i, colour);
            tabs->getTabbedButtonBar().repaint();

            if (i == tabs->getCurrentTabIndex())
                tabs->repaint();
        }
    }
}

void MainEditor::rebuildQueueArea()
{
    auto& top = *topComponent;

    for (int i = top.queuePanels.size(); --i >= 0;)
        top.queuePanels.remove (i);

    for (int i = top.queueContainers.size(); --i >= 0;)
        top.queueContainers.remove (i);

    auto* project = getProject();
    // The ids are copied under the lock, so that the panels can be built after it has been
    // released.
    juce::Array<int> queueIds;

    if (project != nullptr)
    {
        const juce::ScopedLock sl (project->getLock());

        for (auto* queue : project->getQueues())
            queueIds.add (queue->getListId());
    }

    for (const int id : queueIds)
    {
        // A factory, if one is set, supplies the panels in place of QueueComponent.
        auto panel = queuePanelFactory != nullptr ? queuePanelFactory (id, *this)
                                                  : std::make_unique<QueueComponent> (global, id, this);
        // The frame takes the plain pointer while the local owner still holds the panel; ownership
        // then passes to queuePanels. Frames and panels are added in the project's queue order,
        // which updateLayout relies on when it matches them by index.
        auto* container = top.queueContainers.add (makeFrame (panel.get(), juce::BorderSize<int> (5), keyboardBackgroundId).release());
        top.queuePanels.add (panel.release());
        top.addAndMakeVisible (container);
    }

    top.resizerBar->setVisible (! queueIds.isEmpty());
    // updateLayout counts the containers, so it has to follow the loop. The size of the area has
    // not changed, so JUCE would not call resized() by itself.
    top.updateLayout();
    top.resized();

    // The new entries exist just now, so contents and selection marks are filled in last, for the
    // keyboard keys as well.
    forEachKeyAndEntry ([this, project] (Pk_keyb& key) { updateKeyContent (project, key); });
    refreshSelectionMarks();
}
