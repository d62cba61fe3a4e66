/*
 * Shows one queue as a panel with a name, buttons and a scrolling list, and turns clicks into
 * edits of the project's queue. The panel keeps no queue pointer: each access looks the queue up
 * by id through withQueue or a project call and does nothing once it is gone. The list builds
 * components only for rows in view, so scrolling, resizing and content changes all end in
 * updateShownRows, which releases and creates rows. Changes of the queue's current position arrive
 * as broadcasts that move the arrow and scroll to it. Edits that alter the panel's form are
 * followed by a project update broadcast.
 */
#include "views/queue/QueueComponent.h"

#include "foundation/SkinColourIds.h"
#include "model/Project.h"
#include "model/Queue.h"

#include <cmath>

using VxLib::Trigger;

namespace
{
const juce::Identifier& frameColourId = VxLib::SkinColourIds::Keyboard_Background_Colour;

struct AutoResetChoice
{
    int itemId;
    int seconds;
    const char* text;
};

// For the timed choices the id is a common base plus the seconds, as 1003 goes with 3.
// chooseMenuItem computes the seconds from the id without consulting this table, so a new row has
// to keep that pattern.
constexpr AutoResetChoice autoResetChoices[] = {
    { 1000, Queue::noAutoReset, "no auto reset" },
    { 1001, 1, "auto reset after 1 second" },
    { 1003, 3, "auto reset after 3 seconds" },
    { 1006, 6, "auto reset after 6 seconds" },
    { 1010, 10, "auto reset after 10 seconds" },
};
} // namespace

//==============================================================================
QueueComponent::QueueComponent (MainEditorServices& services, int queueId, MainEditor* owner)
    : QueuePanelSlot (queueId),
      global (services),
      editor (owner),
      frameColour (frameColourId)
{
    // The viewport has no area yet, so this first update sets the row count and height but creates
    // no rows; those come when resized() gives the viewport a size. The false passed to the
    // viewport leaves ownership of the list with contentList.
    contentList = std::make_unique<QueueContentList> (*this, editor);
    contentList->updateContent();
    withQueue ([this] (Queue& queue) { queue.getPosition().addChangeListener (contentList.get()); });
    viewport.setViewedComponent (contentList.get(), false);

    nameLabel.addListener (this);
    optionsButton.addListener (this);
    sizeButton.addListener (this);
    playNextButton.addListener (this);

    addAndMakeVisible (sizeButton);
    addAndMakeVisible (nameLabel);
    playNextButton.setButtonText ("Play Next");

    withQueue ([this] (Queue& queue)
    {
        nameLabel.setText (queue.getListName(), juce::dontSendNotification);

        // The minimised form is chosen once, at construction. Later toggles change the queue and
        // broadcast a project update; they do not switch this panel's flag or its child
        // components.
        if (queue.isMinimized())
        {
            minimised = true;
            // Clicks pass through the label to the panel, whose mouseDown opens the queue again.
            nameLabel.setInterceptsMouseClicks (false, false);
            sizeButton.setButtonText ("+");
            nameLabel.setJustificationType (juce::Justification::centred);
        }
        else
        {
            addAndMakeVisible (viewport);
            addAndMakeVisible (optionsButton);
            nameLabel.setEditable (true, false, false);
            addAndMakeVisible (playNextButton);
            sizeButton.setButtonText ("-");
        }
    });

    skinStore->addChangeListener (this);
    updateLabelColour();
}

QueueComponent::~QueueComponent()
{
    skinStore->removeChangeListener (this);
    nameLabel.removeListener (this);
    optionsButton.removeListener (this);
    sizeButton.removeListener (this);
    playNextButton.removeListener (this);
}

// Returns false without calling `use` when the project or the queue is missing. Callers that only
// need to know whether the queue exists pass an empty function.
bool QueueComponent::withQueue (const std::function<void (Queue&)>& use) const
{
    auto* project = global.getProject();

    if (project == nullptr)
        return false;

    Queue* queue = nullptr;

    {
        const juce::ScopedLock sl (project->getLock());
        queue = project->findQueue (getQueueId());
    }

    if (queue == nullptr)
        return false;

    use (*queue);
    return true;
}

double QueueComponent::getPlayerSampleRate() const
{
    const double rate = editor != nullptr ? editor->processor.getSampleRate() : 0.0;
    // A processor that has not been given a rate yet reports 0, which would be useless for timing,
    // so the fallback covers that case as well as a missing editor.
    return rate > 0.0 ? rate : fallbackSampleRate;
}

void QueueComponent::sendProjectUpdate()
{
    // A change message is delivered later from the message loop, so listeners that rebuild the
    // panels do not run inside the button or label callback that led here.
    global.getUpdateForNewProjectBroadcaster().sendChangeMessage();
}

void QueueComponent::refreshEntries()
{
    // The content height has to be known first, since resized() uses it to size the list and to
    // decide on room for a scroll bar.
    contentList->updateContent();
    resized();
}

//==============================================================================
void QueueComponent::resized()
{
    const int w = getWidth(), h = getHeight();

    if (minimised)
    {
        nameLabel.setTransform ({});
        nameLabel.setBounds (0, 0, h - listTop, w);
        // Turns the label a quarter so that its text reads upwards: a point (x, y) goes to (y, h -
        // x). With h = 300 and listTop = 24 the label is 276 long before the turn; its start lands
        // at the bottom, y = 300, and its end at y = 24, which keeps the strip with the size
        // button free.
        nameLabel.setTransform (juce::AffineTransform (0.0f, 1.0f, 0.0f, -1.0f, 0.0f, (float) h));
    }
    else
    {
        nameLabel.setBounds (0, 0, w - 2 * buttonSize, nameHeight);
    }

    optionsButton.setBounds (w - 2 * buttonSize, 0, buttonSize, buttonSize);
    sizeButton.setBounds (w - buttonSize, 0, buttonSize, buttonSize);
    viewport.setBounds (0, listTop, w, h - 2 * listTop);
    playNextButton.setBounds (10, h - playNextHeight, w - 20, playNextHeight);

    const int listHeight = contentList->getContentHeight();
    // Only a list taller than the viewport gives up width for the scroll bar; one of exactly the
    // viewport's height keeps the full width.
    const int scrollBar = listHeight > viewport.getHeight() ? viewport.getScrollBarThickness() : 0;
    contentList->setSize (w - scrollBar, listHeight);

    // The position's own broadcasts only tell of changes: a panel made for a position that
    // stands already (a project just opened) would otherwise open at the top.
    if (! minimised && ! positionShown && viewport.getHeight() > 0)
    {
        // Set only once the viewport has a height, because centring needs it. Later layouts leave
        // the user's scroll position alone.
        positionShown = true;
        contentList->scrollToCurrentPosition();
    }
}

void QueueComponent::mouseDown (const juce::MouseEvent&)
{
    if (minimised)
        openFromClick();
}

void QueueComponent::openFromClick()
{
    // Changes the queue directly, without the named undo edit that toggleSizeWithUndo uses.
    if (withQueue ([] (Queue& queue) { queue.setMinimized (! queue.isMinimized()); }))
        sendProjectUpdate();
}

void QueueComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &skinStore.get())
        updateLabelColour();
}

void QueueComponent::buttonClicked (juce::Button* button)
{
    if (button == &optionsButton)
        showSettingsMenu();
    else if (button == &sizeButton)
        toggleSizeWithUndo();
    else if (button == &playNextButton)
        playNext();
}

void QueueComponent::labelTextChanged (juce::Label* label)
{
    if (label == &nameLabel)
        rename();
}

//==============================================================================
juce::PopupMenu QueueComponent::createSettingsMenu() const
{
    juce::PopupMenu menu;

    // Without a queue the menu stays empty. The ticks show the queue's state at the moment the
    // menu is built.
    withQueue ([&menu] (Queue& queue)
    {
        menu.addItem (soloPlayItem, "solo play (auto mute previous items)", true, queue.isSoloPlay());
        menu.addItem (repeatAllItem, "repeat all", true, queue.isRepeatAll());

        juce::PopupMenu autoReset;

        for (const auto& choice : autoResetChoices)
            autoReset.addItem (choice.itemId, choice.text, true, queue.getAutoReset() == choice.seconds);

        menu.addSubMenu ("auto reset", autoReset);
        menu.addSeparator();
        menu.addItem (deletePlaylistItem, "delete playlist");
    });

    return menu;
}

void QueueComponent::showSettingsMenu()
{
    // The menu runs asynchronously, so the panel may be deleted while it is open. forComponent
    // then passes a null panel to optionsMenuFinished, which ignores the choice.
    if (! withQueue ([] (Queue&) {}))
        return;

    createSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                                        juce::ModalCallbackFunction::forComponent (optionsMenuFinished, this));
}

void QueueComponent::optionsMenuFinished (int result, QueueComponent* panel)
{
    if (panel != nullptr)
        panel->chooseMenuItem (result);
}

void QueueComponent::chooseMenuItem (int result)
{
    // A menu closed without a choice reports 0, which no item uses, so none of the branches below
    // applies.
    auto* project = global.getProject();

    if (project == nullptr)
        return;

    const int id = getQueueId();

    if (result == soloPlayItem)
        project->editQueue (id, Project::soloPlayUndoText, [] (Queue& q) { q.setSoloPlay (! q.isSoloPlay()); });
    else if (result == repeatAllItem)
        project->editQueue (id, Project::repeatAllUndoText, [] (Queue& q) { q.setRepeatAll (! q.isRepeatAll()); });
    else if (result >= firstAutoResetItem && result <= lastAutoResetItem)
        project->editQueue (id, Project::autoResetUndoText, [result] (Queue& q)
                            { q.setAutoReset (result == noAutoResetItem ? Queue::noAutoReset : result - firstAutoResetItem); });
    else if (result == deletePlaylistItem)
        deletePlaylist();
}

void QueueComponent::toggleSizeWithUndo()
{
    auto* project = global.getProject();

    // The broadcast is sent only if the edit reached a queue; editQueue's result decides that here
    // and in rename().
    if (project != nullptr
        && project->editQueue (getQueueId(), Project::queueSizeUndoText, [] (Queue& q) { q.setMinimized (! q.isMinimized()); }))
        sendProjectUpdate();
}

void QueueComponent::playNext()
{
    auto* project = global.getProject();

    if (project != nullptr)
        project->triggerQueue (getQueueId(), getPlayerSampleRate());
}

void QueueComponent::deletePlaylist()
{
    auto* project = global.getProject();

    if (project == nullptr || ! withQueue ([] (Queue&) {}))
        return;

    // The queue's entries leave the mapping and the pool drops the files nobody uses, all in
    // one undo step that keeps the files its undo brings back; the voices play on.
    project->deleteQueue (getQueueId());
    sendProjectUpdate();
}

void QueueComponent::rename()
{
    auto* project = global.getProject();
    const auto name = nameLabel.getText();

    if (project != nullptr
        && project->editQueue (getQueueId(), Project::queueNameUndoText, [&name] (Queue& q) { q.setListName (name); }))
        sendProjectUpdate();
}

//==============================================================================
juce::Colour QueueComponent::nameColourFor (juce::Colour background)
{
    // Weighted brightness whose factors add up to 1, so white gives 1 and black 0. Pure green
    // gives sqrt (0.691) = 0.83 and black text, while pure red gives sqrt (0.241) = 0.49 and white
    // text.
    const auto r = background.getFloatRed(), g = background.getFloatGreen(), b = background.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness > 0.5f ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
}

void QueueComponent::updateLabelColour()
{
    // The store's own message may arrive before the reference has heard of the change.
    frameColour.changeListenerCallback (nullptr);
    nameLabel.setColour (juce::Label::textColourId, nameColourFor (frameColour.getColour()));
}

//==============================================================================
void QueueComponent::ListViewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    // Scrolling changes which rows are needed, so the list swaps them here. The cast gives null
    // while no list is being viewed.
    if (auto* list = dynamic_cast<QueueContentList*> (getViewedComponent()))
        list->updateShownRows();
}

//==============================================================================
QueueComponent::QueueContentList::QueueContentList (QueueComponent& panel, MainEditor* editorToUse)
    : owner (panel), editor (editorToUse)
{
    addAndMakeVisible (positionPointer);
    // The true extends the watcher to mouse events of all nested children, so it also hears those
    // on keys and gaps.
    addMouseListener (&mouseReleaseWatcher, true);
}

QueueComponent::QueueContentList::~QueueContentList()
{
    // Cancelled first, so that no update is left to run on a list that is being destroyed.
    cancelPendingUpdate();
    removeMouseListener (&mouseReleaseWatcher);
    owner.withQueue ([this] (Queue& queue) { queue.getPosition().removeChangeListener (this); });
    removeChildComponent (&positionPointer);
    // These two lists hold plain pointers into the rows, so they are emptied before the rows that
    // own the components.
    keyList.clear();
    gapList.clear();
    rows.clear();
    rowsToDelete.clear();
}

void QueueComponent::QueueContentList::updateContent()
{
    // The -1 tells a missing queue from an empty one: a missing queue leaves the list as it is, a
    // size of 0 releases its rows.
    int size = -1;
    owner.withQueue ([&size] (Queue& queue) { size = queue.getSize(); });

    if (size < 0)
        return;

    // Only positions 0..9999 have entry triggers.
    numPositions = juce::jlimit (0, Trigger::maxQueuePosition + 1, size);
    contentHeight = numPositions * entryHeight;
    resized();
    updateShownRows();

    if (editor != nullptr)
    {
        auto* project = owner.getServices().getProject();

        // Rows that were kept may now stand for a different entry, since an insertion shifts
        // entries under unchanged positions. Hence all keys are refreshed, not only the new ones.
        for (auto* key : keyList)
            editor->updateKeyContent (project, *key);

        MainEditor::showSelectedQueueEntries (keyList, owner.getServices().getSelection());
    }
}

juce::Range<int> QueueComponent::QueueContentList::getRowsInView() const
{
    const auto view = owner.viewport.getViewArea();

    if (view.isEmpty() || numPositions == 0)
        return {};

    // A row is in view when its entry is, or the gap on its top edge, which reaches
    // gapHalfHeight pixels up into the row above.
    const int first = juce::jmax (0, view.getY() / entryHeight);
    // Suppose entryHeight is 50, gapHalfHeight 5 and the view covers y = 120 to 295, so its bottom
    // is 296. The first row is 120 / 50 = 2. The last is (295 + 5) / 50 = 6: entry 6 begins at
    // 300, but its gap begins at 295 and shows one pixel. The range returned is 2 up to, but not
    // including, 7.
    const int last = (view.getBottom() - 1 + gapHalfHeight) / entryHeight;
    return { juce::jmin (first, numPositions), juce::jlimit (0, numPositions, last + 1) };
}

// Gives null for a position that has no row at present, which is normal for entries scrolled out
// of view. getGap does the same.
Pk_keyb* QueueComponent::QueueContentList::getKey (int position) const
{
    const auto row = rows.find (position);
    return row != rows.end() ? row->second.key.get() : nullptr;
}

Pk_BetweenListDragTarget* QueueComponent::QueueContentList::getGap (int position) const
{
    const auto row = rows.find (position);
    return row != rows.end() ? row->second.gap.get() : nullptr;
}

bool QueueComponent::QueueContentList::isHeldByMouse (const Row& row) const
{
    return row.key->isMouseButtonDown() || row.gap->isMouseButtonDown();
}

QueueComponent::QueueContentList::Row QueueComponent::QueueContentList::makeRow (int position)
{
    // Key and gap of a row share one trigger: for the key it is the entry itself, for the gap the
    // position at which a drop is inserted.
    auto& services = owner.getServices();
    const auto trigger = Trigger::forQueueItem (owner.getQueueId(), position);
    Row row { std::make_unique<Pk_keyb> (services, editor), std::make_unique<Pk_BetweenListDragTarget> (&services, editor) };

    row.key->setTrigger (trigger);
    row.key->setDisplayMode (Pk_keyb::queueEntry);
    row.gap->setTrigger (trigger);

    if (editor != nullptr)
    {
        row.key->addActionListener (editor);
        row.gap->addActionListener (editor);
    }

    // Entries lie above the arrow (the bottom child) and below every gap, so that each gap
    // covers the edges of the entries on both sides of it.
    addAndMakeVisible (row.key.get(), 1);
    addAndMakeVisible (row.gap.get());
    layOutRow (position, row);
    return row;
}

void QueueComponent::QueueContentList::layOutRow (int position, Row& row)
{
    const int w = getWidth();
    // The gap is centred on the entry's top edge, half of it over the row above. For position 0
    // the upper half lies above the list and is cut off.
    row.key->setBounds (entryLeft, entryHeight * position, w - entryLeft, entryHeight);
    row.gap->setBounds (gapLeft, entryHeight * position - gapHalfHeight, w - gapLeft, 2 * gapHalfHeight);
}

void QueueComponent::QueueContentList::letRowGo (Row row)
{
    // The components are hidden at once but deleted only in handleAsyncUpdate, because this can
    // run inside a mouse callback of the very key or gap being released.
    removeChildComponent (row.key.get());
    removeChildComponent (row.gap.get());
    rowsToDelete.push_back (std::move (row));
    triggerAsyncUpdate();
}

void QueueComponent::QueueContentList::handleAsyncUpdate()
{
    rowsToDelete.clear();
    // Looks again after the deletion, so that a row kept only for a held mouse button can be
    // released once the button is up.
    updateShownRows();
}

void QueueComponent::QueueContentList::updateShownRows()
{
    const auto inView = getRowsInView();

    for (auto it = rows.begin(); it != rows.end();)
    {
        const int position = it->first;

        // A row under a pressed mouse button survives being scrolled out of view, since deleting
        // it would cut off the drag that began on it. A position beyond the queue's end goes even
        // then.
        if (inView.contains (position) || (position < numPositions && isHeldByMouse (it->second)))
        {
            ++it;
        }
        else
        {
            letRowGo (std::move (it->second));
            it = rows.erase (it);
        }
    }

    juce::Array<Pk_keyb*> made;

    for (int position = inView.getStart(); position < inView.getEnd(); ++position)
    {
        // Rows already present are left untouched; only missing ones are made and noted, so the
        // editor fills in just those.
        if (rows.count (position) == 0)
        {
            auto& row = rows[position] = makeRow (position);
            made.add (row.key.get());
        }
    }

    // Rebuilt after rows have gone and come, so no pointer to a released row remains, and before
    // the editor is called with the new keys.
    keyList.clearQuick();
    gapList.clearQuick();

    for (auto& [position, row] : rows)
    {
        keyList.add (row.key.get());
        gapList.add (row.gap.get());
    }

    if (editor != nullptr && ! made.isEmpty())
        editor->showNewQueueEntries (made);
}

void QueueComponent::QueueContentList::resized()
{
    for (auto& [position, row] : rows)
        layOutRow (position, row);

    // Without a queue the arrow rests on the first row.
    int position = 0;
    owner.withQueue ([&position] (Queue& queue) { position = queue.getCurrentPosition(); });
    positionPointer.setBounds (0, entryHeight * position, pointerWidth, entryHeight);
}

void QueueComponent::QueueContentList::mouseDown (const juce::MouseEvent& e)
{
    // With an entryHeight of 40, a click at y = 95 gives row 2.
    const int row = juce::roundToInt (e.position.y) / entryHeight;

    owner.withQueue ([row] (Queue& queue)
    {
        // A click on the current row sets nothing. Any other row goes into the queue's position,
        // whose broadcast then moves the arrow and scrolls through changeListenerCallback.
        if (row != queue.getCurrentPosition())
            queue.getPosition().set (row);
    });
}

void QueueComponent::QueueContentList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! owner.withQueue ([] (Queue&) {}))
        return;

    // Laying out again moves the arrow to the new position; the rows keep their places.
    resized();
    scrollToCurrentPosition();
}

void QueueComponent::QueueContentList::scrollToCurrentPosition()
{
    int position = 0;
    owner.withQueue ([&position] (Queue& queue) { position = queue.getCurrentPosition(); });

    auto& viewport = owner.getViewport();
    // Puts the top edge of the current row at half the viewport's height. With rows of 40 and a
    // viewport of 300, position 10 scrolls to 400 - 150 = 250. Position 1 gives -110, which the
    // viewport limits to 0, so the first rows are simply shown from the top.
    viewport.setViewPosition (0, entryHeight * position - viewport.getHeight() / 2);
}

void QueueComponent::QueueContentList::CurrentPositionPointerComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    // The black arrow is drawn first and the slightly smaller white one over it, which leaves a
    // dark outline visible on any background.
    g.setColour (juce::Colour (0xff000000));
    g.drawArrow ({ 0.0f, h / 2.0f, w, h / 2.0f }, 6.0f, 0.4f * h + 2.0f, 0.4f * w + 2.0f);
    g.setColour (juce::Colour (0xffffffff));
    g.drawArrow ({ 1.0f, h / 2.0f, w - 1.0f, h / 2.0f }, 4.0f, 0.4f * h, 0.4f * w);
}
