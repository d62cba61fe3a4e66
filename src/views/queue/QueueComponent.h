#pragma once

#include "gui/SVGButton.h"
#include "skins/SkinColourReference.h"
#include "skins/SkinStore.h"
#include "views/editor/MainEditor.h"
#include "views/queue/Pk_BetweenListDragTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class Queue;

/** The panel of one queue in the editor's top area: the queue's name, the cog-wheel
    button with the queue's settings menu, the button that minimises and opens the panel,
    the scrolling list of the queue's entries and "Play Next".

    Panels are throw-away views. Whatever changes what a panel shows in its structure (the
    name, the minimised state, the queue's existence) goes into the project and then out
    as the editor's new-project broadcast, on which the editor deletes every panel and
    builds new ones. A panel never keeps a pointer to its queue: it finds the queue by its
    id each time, and does nothing when the project no longer has it.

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

    /** The queue's positions as one key component per position, a drop gap across the top
        edge of every entry and an arrow at the current position. A click beside the entries
        moves the current position; the queue's position broadcasts move the arrow and
        scroll the current entry into the middle of the panel's view.

        Only positions 0..9999 have entry triggers: a queue whose size reaches past them
        shows positions up to 9999. */
    class QueueContentList : public juce::Component,
                             public juce::ChangeListener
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

        /** Brings keys and gaps in line with the queue's size, lays the list out and shows
            the items and the selection on the keys. Nothing without the queue. */
        void updateContent();

        void mouseDown (const juce::MouseEvent& e) override;
        void resized() override;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

        int getContentHeight() const noexcept { return contentHeight; }
        const juce::Array<Pk_keyb*>& getKeys() const noexcept { return keyList; }
        const juce::OwnedArray<Pk_BetweenListDragTarget>& getGaps() const noexcept { return gaps; }
        CurrentPositionPointerComponent& getPositionPointer() noexcept { return positionPointer; }

    private:
        void scrollToCurrentPosition();

        QueueComponent& owner;
        juce::OwnedArray<Pk_keyb> keys;
        juce::Array<Pk_keyb*> keyList;
        juce::OwnedArray<Pk_BetweenListDragTarget> gaps;
        CurrentPositionPointerComponent positionPointer;
        int contentHeight = 0;
        MainEditor* editor;

        JUCE_DECLARE_NON_COPYABLE (QueueContentList)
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
    juce::Viewport viewport;
    juce::Label nameLabel;
    VxLib::OptionsButton optionsButton;
    juce::TextButton sizeButton;
    juce::TextButton playNextButton;
    bool minimised = false;
    MainEditor* editor;
    VxLib::SkinDb::SharedSkinStore skinStore;
    VxLib::SkinColourReference frameColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueueComponent)
};
