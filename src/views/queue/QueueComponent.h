#pragma once

#include "gui/SVGButton.h"
#include "skins/SkinColourReference.h"
#include "skins/SkinStore.h"
#include "views/editor/MainEditor.h"
#include "views/queue/Pk_BetweenListDragTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class Queue;

/** The panel of one queue in the editor's top area: the queue's name, the cog-wheel
    button with the queue's settings menu, the button that minimises and opens the panel,
    the scrolling list of the queue's entries and "Play Next".

    Panels are throw-away views. Whatever changes what a panel shows in its structure (the
    name, the minimised state, the queue's existence) goes into the project and then out
    as the editor's new-project broadcast, on which the editor deletes every panel and
    builds new ones. A panel never keeps a pointer to its queue: it finds the queue by its
    id each time, and does nothing when the project no longer has it.

    An open panel shows the queue's current position, where the next GO plays, from the
    first layout that gives its view a height: every panel is made anew when a project is
    opened, when a panel is rebuilt and when it is opened from its minimised state, and a
    queue's stored position may stand far down. Later, the position's changes move the view.

    Threads: message thread only. The services and the editor outlive the panel.
*/
class QueueComponent : public QueuePanelSlot,
                       public juce::Button::Listener,
                       public juce::Label::Listener,
                       public juce::ChangeListener
{
public:
    /** The settings menu's item ids. */
    enum MenuItem
    {
        soloPlayItem = 10,
        repeatAllItem = 20,
        noAutoResetItem = 1000,
        firstAutoResetItem = 1000,
        lastAutoResetItem = 1999,
        deletePlaylistItem = 10000
    };

    static constexpr int nameHeight = 25;
    static constexpr int buttonSize = 25;
    static constexpr int listTop = 30;
    static constexpr int playNextHeight = 25;
    static constexpr double fallbackSampleRate = 44100.0;

    /** The queue's positions as a column of 40-pixel rows: a key component per entry, a drop
        gap across the top edge of every entry and an arrow at the current position. A click
        beside the entries moves the current position; the queue's position broadcasts move
        the arrow and scroll the current entry into the middle of the panel's view.

        The list is as tall as all its positions, but only the rows the panel's view shows
        have components, so a queue costs the same however long it is: the view tells the
        list when what it shows changes, and the list makes the rows coming into view (with
        their items, selection marks and play states) and lets those leaving it go. A row
        the mouse is held on stays, so that a drag from it survives scrolling. Rows that go
        are taken out at once and deleted on the next turn of the message loop, since the
        change may come from inside one of their own callbacks (a drop that refreshes the
        panels).

        Only positions 0..9999 have entry triggers: a queue whose size reaches past them
        shows positions up to 9999.

        Not a juce::ListBox, whose rows cannot hold these: a ListBox puts each row's
        component inside that row's own rectangle, where a position's drop gap lies across
        its entry's top edge (half of it in the row above); and it hands its row components
        on to other rows as the view scrolls, or deletes them there and then, where a row
        held by the mouse keeps its position and its drag and rows go a loop turn later. */
    class QueueContentList : public juce::Component,
                             public juce::ChangeListener,
                             private juce::AsyncUpdater
    {
    public:
        /** The arrow at the current position: white on a black outline. */
        class CurrentPositionPointerComponent : public juce::Component
        {
        public:
            void paint (juce::Graphics& g) override;
        };

        static constexpr int entryHeight = 40;
        static constexpr int entryLeft = 30;
        static constexpr int gapLeft = 20;
        static constexpr int gapHalfHeight = 2;
        static constexpr int pointerWidth = 25;

        QueueContentList (QueueComponent& owner, MainEditor* editor);
        ~QueueContentList() override;

        /** Brings the list in line with the queue's size, lays it out, makes the rows in
            view and shows the items and the selection on them. Nothing without the queue. */
        void updateContent();

        /** Makes the rows that the panel's view shows now and lets the others go. */
        void updateShownRows();

        /** The positions whose entry or gap lies in the panel's view. */
        juce::Range<int> getRowsInView() const;

        /** Scrolls the panel's view so that the current entry's top edge lies in its
            middle, as far as the list allows. */
        void scrollToCurrentPosition();

        void mouseDown (const juce::MouseEvent& e) override;
        void resized() override;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

        int getContentHeight() const noexcept { return contentHeight; }
        int getNumPositions() const noexcept { return numPositions; }

        /** The entries and gaps of the rows that exist now, in position order. */
        const juce::Array<Pk_keyb*>& getKeys() const noexcept { return keyList; }
        const juce::Array<Pk_BetweenListDragTarget*>& getGaps() const noexcept { return gapList; }

        /** The entry or gap of a position; null while its row is not made. */
        Pk_keyb* getKey (int position) const;
        Pk_BetweenListDragTarget* getGap (int position) const;

        CurrentPositionPointerComponent& getPositionPointer() noexcept { return positionPointer; }

    private:
        struct Row
        {
            std::unique_ptr<Pk_keyb> key;
            std::unique_ptr<Pk_BetweenListDragTarget> gap;
        };

        Row makeRow (int position);
        void layOutRow (int position, Row& row);
        void letRowGo (Row row);
        bool isHeldByMouse (const Row& row) const;
        void handleAsyncUpdate() override;

        /** Looks again at the rows once the mouse lets go of one (a row held outside the
            view may go then). */
        struct MouseReleaseWatcher : public juce::MouseListener
        {
            explicit MouseReleaseWatcher (QueueContentList& l) : list (l) {}
            void mouseUp (const juce::MouseEvent&) override { list.triggerAsyncUpdate(); }
            QueueContentList& list;
        };

        QueueComponent& owner;
        std::map<int, Row> rows;
        std::vector<Row> rowsToDelete;
        juce::Array<Pk_keyb*> keyList;
        juce::Array<Pk_BetweenListDragTarget*> gapList;
        CurrentPositionPointerComponent positionPointer;
        int contentHeight = 0;
        int numPositions = 0;
        MainEditor* editor;
        MouseReleaseWatcher mouseReleaseWatcher { *this };

        JUCE_DECLARE_NON_COPYABLE (QueueContentList)
    };

    /** The panel's view of the entry list: tells the list whenever what it shows changes
        (a scroll, a new size of the view or of the list). */
    class ListViewport : public juce::Viewport
    {
    public:
        void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    };

    QueueComponent (MainEditorServices& global, int queueId, MainEditor* editor);
    ~QueueComponent() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;

    // QueuePanelSlot
    const juce::Array<Pk_keyb*>& getEntries() const override { return contentList->getKeys(); }
    void refreshEntries() override;

    //==============================================================================
    /** The settings menu with the queue's current values ticked; empty without the queue. */
    juce::PopupMenu createSettingsMenu() const;

    /** The settings menu's result handler. A null panel (deleted while its menu was open),
        a dismissed menu (0) and unknown ids do nothing. */
    static void optionsMenuFinished (int result, QueueComponent* panel);

    /** Black names on bright frames, white ones on dark frames. */
    void updateLabelColour();

    /** The name colour for a frame colour: black when sqrt (0.241 r^2 + 0.691 g^2 +
        0.068 b^2) of its 0..1 channels exceeds 0.5, else white. */
    static juce::Colour nameColourFor (juce::Colour background);

    /** Whether the panel was built minimised. */
    bool isMinimised() const noexcept { return minimised; }

    /** Where the editor's player runs; 44100 Hz while it has no rate yet. */
    double getPlayerSampleRate() const;

    MainEditorServices& getServices() const noexcept { return global; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    QueueContentList& getContentList() noexcept { return *contentList; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    VxLib::OptionsButton& getOptionsButton() noexcept { return optionsButton; }
    juce::TextButton& getSizeButton() noexcept { return sizeButton; }
    juce::TextButton& getPlayNextButton() noexcept { return playNextButton; }

    /** Runs `use` on the queue when the current project has it; false otherwise. The queue
        is looked up under the project's lock and used after it is released (queues are
        made and deleted on the message thread only). */
    bool withQueue (const std::function<void (Queue&)>& use) const;

private:
    void sendProjectUpdate();
    void showSettingsMenu();
    void chooseMenuItem (int result);
    void toggleSizeWithUndo();
    void openFromClick();
    void playNext();
    void deletePlaylist();
    void rename();

    MainEditorServices& global;
    std::unique_ptr<QueueContentList> contentList;
    ListViewport viewport;
    juce::Label nameLabel;
    VxLib::OptionsButton optionsButton;
    juce::TextButton sizeButton;
    juce::TextButton playNextButton;
    bool minimised = false;
    bool positionShown = false;
    MainEditor* editor;
    VxLib::SkinDb::SharedSkinStore skinStore;
    VxLib::SkinColourReference frameColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueueComponent)
};
