/*
 * Builds the popup menus through which a meter's decibel range and full-scale reference are
 * changed. Each menu is made afresh from the current settings, which decide its ticks, and its
 * actions write back to the same settings when picked. createMenuForMeter selects the builder.
 */
#include "gui/VuMeterSettings.h"

namespace VxLib
{
VuMeterSettings::VuMeterSettings (const juce::Identifier& treeType)
    : Settings (treeType)
{
}

std::pair<float, float> VuMeterSettings::getDbRange() const
{
    return { getFloat (dbRangeFromKey, defaultBottomDb), getFloat (dbRangeToKey, defaultTopDb) };
}

void VuMeterSettings::setDbRange (float from, float to)
{
    setFloat (dbRangeFromKey, from);
    setFloat (dbRangeToKey, to);
}

juce::PopupMenu VuMeterSettings::createIOMeterSettingsMenu (juce::Component& meter, bool withReferenceChoices)
{
    juce::PopupMenu menu;
    juce::WeakReference<juce::Component> weakMeter (&meter);
    auto* settings = this;

    // A step of 0 or below would never reach the end of the loop.
    if (rangeMenuStep > 0)
    {
        // Counts in 64 bits so that adding the step cannot overflow near the largest int. The
        // default values give eight items, 12 to 96.
        for (juce::int64 value = rangeMenuFirst; value <= rangeMenuLast; value += rangeMenuStep)
        {
            const int v = (int) value;
            const auto [bottom, top] = getDbRange();
            juce::PopupMenu::Item item ("-" + juce::String (v) + "dB <-> +" + juce::String (top) + "dB");
            // Compared exactly: a bottom level that is not among the choices leaves the range
            // items without a tick.
            item.setTicked (bottom == (float) -v);
            item.setAction ([settings, weakMeter, v]
            {
                // The top is read when the item is picked, not when the menu is built, so a change
                // in between is kept.
                if (weakMeter.get() != nullptr)
                    settings->setDbRange ((float) -v, settings->getDbRange().second);
            });
            menu.addItem (std::move (item));
        }
    }

    if (withReferenceChoices)
    {
        const bool sine = isSineWeighted();
        menu.addSeparator();

        for (bool choice : { false, true })
        {
            juce::PopupMenu::Item item (choice ? "Full-Scale Sine Wave (+3dB)" : "Full-Scale Square Wave");
            item.setTicked (sine == choice);
            item.setAction ([settings, weakMeter, choice]
            {
                if (weakMeter.get() != nullptr)
                    settings->setBool (sinusWeightedKey, choice);
            });
            menu.addItem (std::move (item));
        }
    }

    return menu;
}

juce::PopupMenu VuMeterSettings::createGainReductionMenuSymmetrical (juce::Component& meter)
{
    juce::PopupMenu menu;
    juce::WeakReference<juce::Component> weakMeter (&meter);
    auto* settings = this;
    const float top = getFloat (dbRangeToKey, defaultTopDb);

    for (int n : { 3, 6, 9, 12 })
    {
        juce::PopupMenu::Item item (juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (n) + " dB");
        // Only the top is compared; the action sets both ends, so 6 gives -6 to 6 dB.
        item.setTicked (top == (float) n);
        item.setAction ([settings, weakMeter, n]
        {
            if (weakMeter.get() != nullptr)
                settings->setDbRange ((float) -n, (float) n);
        });
        menu.addItem (std::move (item));
    }

    return menu;
}

juce::PopupMenu VuMeterSettings::createMenuForMeter (juce::Component& meter)
{
    // isSymmetrical counts only for a gain-reduction meter.
    if (isGainReductionMeter)
        return isSymmetrical ? createGainReductionMenuSymmetrical (meter) : createIOMeterSettingsMenu (meter, false);

    return createIOMeterSettingsMenu (meter, true);
}
} // namespace VxLib
