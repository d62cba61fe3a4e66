/*
 * Stores an entry as hexadecimal colour text plus one child each for item and trigger, and
 * restores the three independently of one another.
 */
#include "model/TriggerAction.h"

#include "model/ModelKeys.h"

namespace VxLib
{
TriggerAction::TriggerAction() = default;

TriggerAction::TriggerAction (const Trigger& t, const PlayPlanAction& a, juce::Colour c)
    : action (a), trigger (t), colour (c)
{
}

juce::String TriggerAction::colourToText (juce::Colour c)
{
    // ARGB 0x0012ab34 becomes "12ab34" and reads back unchanged, as absent leading digits count as
    // zero.
    return juce::String::toHexString ((int) c.getARGB());
}

juce::Colour TriggerAction::colourFromText (const juce::String& text)
{
    return juce::Colour ((juce::uint32) text.getHexValue32());
}

juce::Identifier TriggerAction::getName() const
{
    return ModelKeys::TriggerAction;
}

void TriggerAction::store()
{
    storeProperty (ModelKeys::Colour, colourToText (colour));
    addChildState (ModelKeys::Action, action);
    addChildState (ModelKeys::Trigger, trigger);
}

void TriggerAction::restore()
{
    // Reading a missing property directly would give colour value 0, transparent black; the
    // pointer check avoids that.
    if (const auto* stored = state->getPropertyPointer (ModelKeys::Colour))
        colour = colourFromText (stored->toString());

    restoreChild (ModelKeys::Action, action);
    restoreChild (ModelKeys::Trigger, trigger);
}
} // namespace VxLib
