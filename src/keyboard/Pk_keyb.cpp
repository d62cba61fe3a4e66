/*
 * Holds what one key shows and reports what the mouse does to it. The setters compare a new value
 * with the stored one and ask for a repaint when it differs. Mouse presses and menu choices change
 * no trigger here: they leave as action messages in XML form, through sendKeyMessage, for
 * listeners to act on. A press in the left top corner is remembered until the button is released,
 * so that its down message gets a matching up message. The static helpers turn codes, colours and
 * times into what is displayed.
 */
#include "keyboard/Pk_keyb.h"

#include "foundation/SkinColourIds.h"
#include "foundation/XMLMessage.h"
#include "skins/SkinDefaultColours.h"

#include <cmath>

// setPlayState relies on this to decide whether to store and repaint. A field missing from the
// comparison could change alone without being stored. The floats are compared exactly, so the
// smallest step of the position counts as a change.
bool Pk_keyb::PlayState::operator== (const PlayState& o) const noexcept
{
    return playPosition == o.playPosition && playLength == o.playLength && showPlaySymbol == o.showPlaySymbol
        && showPauseSymbol == o.showPauseSymbol && showStopSymbol == o.showStopSymbol
        && pauseInverted == o.pauseInverted && loadProgress == o.loadProgress && envelopeLevel == o.envelopeLevel;
}

namespace
{
/** Until the application has registered the key colours, the catalogue's defaults. */
VxLib::SkinColourReference keyColour (const juce::Identifier& id)
{
    return VxLib::SkinColourReference (id, VxLib::findDefaultSkinColour (id).value_or (
                                               juce::Colour (VxLib::SkinColourReference::defaultFallback)));
}
} // namespace

Pk_keyb::Pk_keyb (KeyboardServices& s, KeyboardEditor* e)
    : unassignedInsideColour (keyColour (VxLib::SkinColourIds::Unassigned_Key_Inside_Colour)),
      disabledLineColour (keyColour (VxLib::SkinColourIds::Disabled_Key_Line_Colour)),
      disabledInsideColour (keyColour (VxLib::SkinColourIds::Disabled_Key_Inside_Colour)),
      services (s),
      editor (e)
{
}

Pk_keyb::~Pk_keyb() = default;

//==============================================================================
void Pk_keyb::setContent (const juce::String& newCaption, bool newNonSampleAction, int newAudioItemId, bool newPlayModeOnce)
{
    // The four values are compared together, so a call that changes several of them asks for one
    // repaint.
    if (newCaption == caption && newNonSampleAction == nonSampleAction && newAudioItemId == audioItemId
        && newPlayModeOnce == playModeOnce)
        return;

    caption = newCaption;
    nonSampleAction = newNonSampleAction;
    audioItemId = newAudioItemId;
    playModeOnce = newPlayModeOnce;
    repaint();
}

namespace
{
// Stores the value if it differs and tells whether it did. Equality is the type's own operator==,
// so a difference that operator ignores is not stored either.
template <typename Type>
bool change (Type& field, const Type& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void Pk_keyb::setTrigger (const VxLib::Trigger& t)
{
    if (change (trigger, t))
        repaint();
}

void Pk_keyb::setKeyCode (int code)
{
    // An unchanged code returns before the display mode is touched, so a mode set through
    // setDisplayMode survives. A different code replaces that mode.
    if (code == keyCode)
        return;

    // A key that no computer key reaches any more is disabled like a key that never had a code.
    displayMode = code == -1 ? disabledKey : keyboardKey;
    keyCode = code;
    repaint();
}

void Pk_keyb::setDisplayMode (int mode)
{
    if (change (displayMode, mode))
        repaint();
}

void Pk_keyb::setPressed (bool shouldBePressed)
{
    if (change (pressed, shouldBePressed))
        repaint();
}

void Pk_keyb::setSelected (bool shouldBeSelected)
{
    if (change (selected, shouldBeSelected))
        repaint();
}

void Pk_keyb::setItemColour (juce::Colour colour)
{
    if (change (itemColour, colour))
        repaint();
}

void Pk_keyb::setPlayState (const PlayState& state)
{
    if (change (playState, state))
        repaint();
}

// Stores the two numbers without asking for a repaint, unlike the setters above.
void Pk_keyb::setDesignSize (int width, int height)
{
    designWidth = width;
    designHeight = height;
}

// Position 0 already counts as playing; a negative one means it is not. For loading, -1 and 1 are
// the two resting values, so a progress of 0.4 makes the key active while 1 does not.
bool Pk_keyb::isActive() const noexcept
{
    return playState.playPosition >= 0.0f || (playState.loadProgress != -1.0f && playState.loadProgress != 1.0f);
}

//==============================================================================
juce::String Pk_keyb::getLabel (int mode, int code, const VxLib::Trigger& t)
{
    // juce::KeyPress describes codes outside its plain characters as "#" with hexadecimal digits,
    // so 223 arrives as "#df" and leaves as the sharp s. In the other modes the label is the
    // remainder of the trigger's code, which drops the whole multiples of queueIdFactor.
    juce::String label;

    if (mode == keyboardKey)
        label = juce::KeyPress (code, juce::ModifierKeys(), 0).getTextDescription();
    else
        label = juce::String (t.getCode() % VxLib::Trigger::queueIdFactor);

    // The length test lets the "#" key itself through to the end, where it is shown as it is.
    if (label.startsWithChar ('#') && label.length() > 1)
    {
        // A code point of any length, so that letters beyond U+00FF show as themselves.
        const auto digits = label.substring (1);

        // Eight digits are the most that fit into 32 bits. A longer text, or a number that is no
        // character, is shown undecoded.
        if (digits.containsOnly ("0123456789abcdefABCDEF") && digits.length() <= 8)
        {
            const auto codePoint = (juce::juce_wchar) digits.getHexValue32();

            if (codePoint > 0 && juce::CharPointer_UTF32::canRepresent (codePoint))
                return juce::String::charToString (codePoint);
        }

        return label;
    }

    // The prefix has seven characters, so "numpad 7" is shown as "7".
    if (label.startsWith ("numpad "))
        return label.substring (7);

    if (label.startsWith ("spacebar"))
        return {};

    return label;
}

// Picks black or white text by the perceived brightness of the background, ignoring its alpha. The
// weights add up to 1, so a grey has its own level as brightness. Pure green gives about 0.83 and
// black text; pure red gives about 0.49 and white text.
juce::Colour Pk_keyb::getCaptionColour (juce::Colour c)
{
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness > 0.5f ? juce::Colours::black : juce::Colours::white;
}

juce::String Pk_keyb::formatRemainingTime (double seconds)
{
    const int minutes = (int) seconds / 60;
    const double rest = seconds - 60.0 * minutes;
    return "-" + juce::String (minutes) + ":" + juce::String (rest, 1);
}

juce::String Pk_keyb::triggerText (const VxLib::Trigger& t)
{
    // Works on a copy, so the caller's trigger stays as it was, whatever the call does to its
    // object.
    auto copy = t;
    return copy.createXmlText (false);
}

//==============================================================================
void Pk_keyb::sendKeyMessage (const juce::var& verb, const juce::var& p2, const juce::var& p3, const juce::var& p4)
{
    sendActionMessage (VxLib::XMLMessage (messageType, verb, p2, p3, p4).toString());
}

void Pk_keyb::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;

    // At a height of 100 the left area covers x and y below 30, and the right one x above 75 with
    // y below 30. On a wide tile the right area therefore reaches from there to the far edge.
    const auto h = (float) getHeight();
    const auto pos = e.getPosition();
    const auto x = (float) pos.x, y = (float) pos.y;

    // A disabled key sends no click messages, but the right button below still opens its menu.
    if (displayMode != disabledKey)
    {
        // Both corner areas are measured in units of the height, also on wide tiles.
        if (0.3f * h > x && 0.3f * h > y)
        {
            sendKeyMessage (clickedLeftTopVerb, keyCode, triggerText (trigger), 0);
            // Remembers the press, not the place, so mouseUp sends the up message even when the
            // pointer has left the corner by then.
            leftTopDown = true;
        }
        else if (x > 0.75f * h && 0.3f * h > y)
        {
            sendKeyMessage (clickedRightTopVerb, triggerText (trigger), 0, 0);
        }
        else if (! services.getSelection().contains (trigger.getTriggerId()))
        {
            // A click on a selected key sends nothing, so that the drag it may start
            // carries the whole selection.
            sendKeyMessage (clickedVerb, triggerText (trigger), e.mods.getRawFlags(), 0);
        }
    }

    if (e.mods.isRightButtonDown())
    {
        // The menu answers later, from the message loop, when this key may already be deleted. The
        // safe pointer is null in that case and the choice is dropped.
        juce::Component::SafePointer<Pk_keyb> safeThis (this);
        createPopupMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (
                                             juce::Rectangle<int> (1, 1).withPosition (e.getScreenPosition())),
                                         [safeThis] (int result)
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->menuItemChosen (result);
                                         });
    }
}

void Pk_keyb::mouseUp (const juce::MouseEvent&)
{
    if (leftTopDown)
    {
        // Cleared before sending, so one press gives one up message.
        leftTopDown = false;
        sendKeyMessage (triggeredUpVerb, keyCode, 0, 0);
    }
}

juce::PopupMenu Pk_keyb::createPopupMenu() const
{
    juce::PopupMenu menu;

    // An empty caption stands for a key with nothing to delete, play or copy, which leaves "paste"
    // as the sole item.
    if (caption.isNotEmpty())
    {
        menu.addItem (menuDelete, "delete");
        menu.addItem (menuPlayOnce, "play once");
        menu.addItem (menuStopPlaying, "stop playing");
        menu.addSeparator();
        menu.addItem (menuCut, "cut");
        menu.addItem (menuCopy, "copy");
    }

    menu.addItem (menuPaste, "paste");
    return menu;
}

void Pk_keyb::menuItemChosen (int itemId)
{
    // Indexed by the distance from menuDelete, so the item ids must be consecutive and in this
    // order: menuCut is 3 after menuDelete and gives cutVerb.
    static const char* const verbs[] = { deleteVerb, playVerb, stopVerb, cutVerb, copyVerb, pasteVerb };

    // A menu closed without a choice reports 0, which the range test drops.
    if (itemId >= menuDelete && itemId <= menuPaste)
        sendKeyMessage (verbs[itemId - menuDelete], triggerText (trigger), 0, 0);
}
