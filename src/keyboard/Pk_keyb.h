#pragma once

#include "keyboard/KeyboardEditor.h"
#include "keyboard/KeyboardServices.h"
#include "model/Trigger.h"
#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One clickable tile that stands for one trigger: a key of the on-screen keyboard or an
    entry of a queue list. It shows the item mapped to its trigger (caption, colour, the
    key's name or the entry's number), the pressed and selected marks, the playing state of
    the item and the loading progress of its file. Mouse actions go out as "Pk_keyb" action
    messages (the main editor listens); the key is also a drag source for the selection and
    a drop target for items, file-browser entries, new elements and desktop files.

    The key keeps no item data: the main editor fills caption and play state in, and every
    setter repaints only when a value changed.

    Threads: message thread only.
*/
class Pk_keyb : public juce::Component,
                public juce::DragAndDropTarget,
                public juce::FileDragAndDropTarget,
                public juce::ActionBroadcaster
{
public:
    /** What the key shows and accepts. */
    enum DisplayMode
    {
        disabledKey = 1,  ///< no key code in the current layout: no clicks, no item drops
        keyboardKey = 2,  ///< a key with a key code
        queueEntry = 3    ///< an entry of a queue list
    };

    /** The playing and loading state the main editor's timer copies in. */
    struct PlayState
    {
        float playPosition = -1.0f;  ///< 0..1 of the played range; below 0 when not playing
        float playLength = -1.0f;    ///< seconds of the played range
        bool showPlaySymbol = false;
        bool showPauseSymbol = false;
        bool showStopSymbol = false;
        bool pauseInverted = false;
        float loadProgress = -1.0f;  ///< 0..1 of the item's file; -1 when there is none
        float envelopeLevel = 1.0f;  ///< size of the item box: 1 full, shrinking to 0

        bool operator== (const PlayState& o) const noexcept;
        bool operator!= (const PlayState& o) const noexcept { return ! operator== (o); }
    };

    static constexpr juce::uint32 defaultItemArgb = 0xffffe4c4;
    static constexpr int maxCaptionLength = 30;

    /** The message type and verbs of the key's action messages. */
    static constexpr const char* messageType = "Pk_keyb";
    static constexpr const char* clickedVerb = "Clicked";
    static constexpr const char* clickedLeftTopVerb = "ClickedLeftTop";
    static constexpr const char* clickedRightTopVerb = "ClickedRightTop";
    static constexpr const char* triggeredUpVerb = "TriggeredUp";
    static constexpr const char* deleteVerb = "Delete";
    static constexpr const char* playVerb = "Play";
    static constexpr const char* stopVerb = "Stop";
    static constexpr const char* cutVerb = "Cut";
    static constexpr const char* copyVerb = "Copy";
    static constexpr const char* pasteVerb = "Paste";
    static constexpr const char* osFileDroppedVerb = "OSFileDropped";
    static constexpr const char* fileDroppedVerb = "FileDropped";
    static constexpr const char* elementDroppedVerb = "ElementDropped";
    static constexpr const char* mouseDragVerb = "mouseDrag";

    /** Drag description types a drop reads. */
    static constexpr const char* fileTreeDragType = "AudioFileTree";
    static constexpr const char* elementsDragType = "Elements";

    /** The popup menu's item ids. */
    enum MenuItem
    {
        menuDelete = 1,
        menuPlayOnce,
        menuStopPlaying,
        menuCut,
        menuCopy,
        menuPaste
    };

    /** `editor` may be null (the layout chooser's preview). Both must outlive the key. */
    Pk_keyb (KeyboardServices& services, KeyboardEditor* editor);
    ~Pk_keyb() override;

    //==============================================================================
    /** Stores the item's caption and kind; repaints unless all four are unchanged. */
    void setContent (const juce::String& caption, bool nonSampleAction, int audioItemId, bool playModeOnce);

    void setTrigger (const VxLib::Trigger& trigger);
    void setKeyCode (int keyCode);        ///< a keyboard key with a code, or disabled with -1
    void setDisplayMode (int mode);
    void setPressed (bool shouldBePressed);
    void setSelected (bool shouldBeSelected);
    void setItemColour (juce::Colour colour);
    void setPlayState (const PlayState& state);
    void setDesignSize (int width, int height);

    const VxLib::Trigger& getTrigger() const noexcept { return trigger; }
    int getKeyCode() const noexcept { return keyCode; }
    int getDisplayMode() const noexcept { return displayMode; }
    bool isPressed() const noexcept { return pressed; }
    bool isSelected() const noexcept { return selected; }
    bool isDragOver() const noexcept { return dragOver; }
    bool isDragStarted() const noexcept { return dragStarted; }
    juce::Colour getItemColour() const noexcept { return itemColour; }
    const PlayState& getPlayState() const noexcept { return playState; }
    const juce::String& getCaption() const noexcept { return caption; }
    bool isNonSampleAction() const noexcept { return nonSampleAction; }
    int getAudioItemId() const noexcept { return audioItemId; }
    bool isPlayModeOnce() const noexcept { return playModeOnce; }
    int getDesignWidth() const noexcept { return designWidth; }
    int getDesignHeight() const noexcept { return designHeight; }

    /** Whether the item is playing or its file is still loading. */
    bool isActive() const noexcept;

    //==============================================================================
    /** The name the key shows: a keyboard key's key name, otherwise the entry's number
        (trigger code mod 10000); "#" plus a hexadecimal code point becomes that character,
        a keypad name loses "numpad ", the space bar shows nothing. */
    static juce::String getLabel (int displayMode, int keyCode, const VxLib::Trigger& trigger);

    /** Black on bright item colours, white on dark ones. */
    static juce::Colour getCaptionColour (juce::Colour itemColour);

    /** "-m:s.t" for the seconds left. */
    static juce::String formatRemainingTime (double seconds);

    /** The trigger's XML text without header; empty when it cannot be made. */
    static juce::String triggerText (const VxLib::Trigger& trigger);

    /** The popup menu for the key's state; `menuItemChosen` sends its message. */
    juce::PopupMenu createPopupMenu() const;
    void menuItemChosen (int itemId);

    //==============================================================================
    // Drops shared with the queue gaps: see the drag-and-drop part of the code.

    /** Whether n items (at least one) placed on `target` and the codes after it all land
        where a view shows them: on keys of the keyboard, or inside the target's queue.
        Codes that count past the last key or the last queue position would land items
        no view shows, or in the next queue; other trigger types are never shown. */
    static bool placementFits (const VxLib::Trigger& target, int numItems);

    /** First half of a drop onto `target`: parks dragged items, or sends the message of a
        file-browser or element drop through `broadcaster`. Returns how many items the
        drop brings (0 for a drop that changes nothing). */
    static int beginDrop (KeyboardServices& services, juce::ActionBroadcaster& broadcaster, VxLib::Trigger target,
                          const juce::DragAndDropTarget::SourceDetails& details, KeyboardEditor* editor);

    /** beginDrop that hands its message to `send` at once instead of posting it, for a
        caller that has the editor act on it inside its own undo step. */
    using MessageSink = std::function<void (const juce::String& message)>;
    static int beginDrop (KeyboardServices& services, const MessageSink& send, VxLib::Trigger target,
                          const juce::DragAndDropTarget::SourceDetails& details, KeyboardEditor* editor);

    /** What beginDrop would return, without doing anything. */
    static int countDrop (const juce::DragAndDropTarget::SourceDetails& details, const VxLib::Trigger& target,
                          KeyboardEditor* editor);

    /** Second half: places the parked items on `target` and the following codes. Returns
        the same number as beginDrop. */
    static int finishDrop (KeyboardServices& services, VxLib::Trigger target,
                           const juce::DragAndDropTarget::SourceDetails& details, KeyboardEditor* editor);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void sendKeyMessage (const juce::var& verb, const juce::var& p2, const juce::var& p3, const juce::var& p4);
    void setDragOver (bool isOver);

    /** Whether a drag from this key may start now (the tests before a drag). */
    bool mayStartDrag (const juce::MouseEvent& e) const;

    void paintDisabled (juce::Graphics& g, float w, float h);
    void paintTexts (juce::Graphics& g, int w, int h);
    void paintSymbols (juce::Graphics& g, float h);
    void paintMarks (juce::Graphics& g, float w, float h, bool withDashedBorder);
    void paintBars (juce::Graphics& g, int w, int h);

    bool pressed = false;
    bool selected = false;
    int keyCode = -1;
    bool dragOver = false;
    bool dragStarted = false;
    juce::Colour itemColour { defaultItemArgb };
    VxLib::Trigger trigger;
    bool nonSampleAction = false;
    bool leftTopDown = false;
    PlayState playState;
    int audioItemId = -1;
    int designWidth = 100, designHeight = 100;
    bool playModeOnce = false;
    int displayMode = disabledKey;
    VxLib::SkinColourReference unassignedInsideColour;
    VxLib::SkinColourReference disabledLineColour;
    VxLib::SkinColourReference disabledInsideColour;
    juce::String caption;
    KeyboardServices& services;
    KeyboardEditor* editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pk_keyb)
};
