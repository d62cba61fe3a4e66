#pragma once

#include "model/PlayPlanAction.h"
#include "model/Trigger.h"

#include <juce_graphics/juce_graphics.h>

namespace VxLib
{
/** One entry of the key mapping: an item, the trigger it sits on and the colour of
    its key.

    Two entries are equal when their triggers and colours are equal; the item is not
    compared. The lookups that fill lists use this to add each entry once.

    Not locked by itself. Entries held by a TriggerActionMapping are never changed
    after they are handed out (the mapping replaces them), so any thread may read one
    it holds a pointer to. Copies allocate (routing rows); comparison does not.
*/
class TriggerAction : public RestoreableObject
{
public:
    /** Aquamarine, the colour of a new entry. */
    static constexpr juce::uint32 defaultArgb = 0xff7fffd4;

    /** An "Undefined" item on the default trigger, in the default colour. */
    TriggerAction();
    TriggerAction (const Trigger& trigger, const PlayPlanAction& action, juce::Colour colour);
    TriggerAction (const TriggerAction&) = default;
    TriggerAction& operator= (const TriggerAction&) = default;
    ~TriggerAction() override = default;

    bool operator== (const TriggerAction& other) const noexcept { return trigger == other.trigger && colour == other.colour; }
    bool operator!= (const TriggerAction& other) const noexcept { return ! operator== (other); }

    /** The stored form of a colour: its ARGB value as lower-case hexadecimal digits
        without leading zeros ("ff7fffd4"; alpha below 16 gives fewer than 8 digits). */
    static juce::String colourToText (juce::Colour colour);

    /** Reads the hexadecimal digits of the text and skips every other character, keeping
        the last 8 digits; upper or lower case. */
    static juce::Colour colourFromText (const juce::String& text);

    juce::Identifier getName() const override;

    PlayPlanAction action { PlayPlanAction::UndefinedAction };
    Trigger trigger;
    juce::Colour colour { defaultArgb };

protected:
    /** Child "Action", child "Trigger", property "Colour". */
    void store() override;

    /** A missing "Colour" or a missing child leaves that field as it was. */
    void restore() override;
};
} // namespace VxLib
