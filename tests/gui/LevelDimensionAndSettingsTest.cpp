/*
 * Checks the conversion between levels and pixels in AudioLevelDisplayDimension, and the menus
 * that VuMeterSettings builds. The converter tests set properties, create function objects and
 * call them with a value, an axis length and a fallback. The menu tests flatten a menu into a
 * list, compare texts and ticks, then call an item's action and read the settings back. Change
 * messages are delivered through the message loop, so the test that counts them runs it between
 * steps.
 */
#include <gtest/gtest.h>

#include "gui/AudioLevelDisplayDimension.h"
#include "gui/VuMeterSettings.h"
#include "support/TestHelpers.h"

#include <cmath>

using namespace plakoris::test;
using VxLib::AudioLevelDisplayDimension;
using VxLib::VuMeterSettings;
using Dim = VxLib::AudioLevelDisplayDimension;

namespace
{
struct MenuEntry
{
    juce::String text;
    bool ticked;
    bool separator;
    std::function<void()> action;
};

// Copies each item, its action included, so the entries stay usable after the menu is gone. That
// lets callers pass a temporary menu. Submenus are not entered.
std::vector<MenuEntry> walk (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.isTicked, item.isSeparator, item.action });
    }
    return entries;
}

struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// From 12 to 96 in steps of 12 gives eight range items. The default range of -60 to +12 dB applies
// until a test sets another.
std::unique_ptr<VuMeterSettings> makeSettings()
{
    auto settings = std::make_unique<VuMeterSettings> ("TestMeterSettings");
    settings->rangeMenuFirst = 12;
    settings->rangeMenuLast = 96;
    settings->rangeMenuStep = 12;
    settings->defaultTopDb = 12.0f;
    settings->defaultBottomDb = -60.0f;
    return settings;
}
} // namespace

TEST (AudioLevelDisplayDimension, ConvertersBothWaysAndOrientations)
{
    struct Case
    {
        int type;
        bool vertical;
        double level, pixel;
    };
    // Type 2 is linear in decibels over -60 to 0 by default, so -30 lands in the middle, at 150 of
    // 300. Type 1 is linear in amplitude: an amplitude of 0.25 on a vertical axis lies at 300 x (1
    // - 0.25) = 225. Vertical axes have the highest level at pixel 0, horizontal ones at the far
    // end. Type 3 gives 0 both ways.
    const Case cases[] {
        { 2, true, -60.0, 300.0 }, { 2, true, 0.0, 0.0 }, { 2, true, -30.0, 150.0 },
        { 2, false, -60.0, 0.0 }, { 2, false, 0.0, 300.0 }, { 2, false, -30.0, 150.0 },
        { 1, true, 0.0, 0.0 }, { 1, false, 0.0, 300.0 }, { 1, false, 20.0 * std::log10 (0.5), 150.0 },
        { 1, true, 20.0 * std::log10 (0.25), 225.0 },
        { 3, true, -30.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        Dim d;
        d.setInt (Dim::dimensionTypeKey, c.type);
        d.setBool (Dim::isYDimensionKey, c.vertical);
        auto toDisplay = d.createConverterFromLogarithmicToDisplay();
        auto toLevel = d.createConverterFromDisplayToLogarithmic();
        EXPECT_NEAR (toDisplay (c.level, 300.0, 0.0), c.pixel, 1e-9) << c.type << c.vertical << c.level;
        EXPECT_NEAR (toLevel (c.pixel, 300.0, -999.0), c.type == 3 ? 0.0 : c.level, 1e-9) << c.type << c.vertical << c.pixel;
    }

    // Round trips through pairs made at one moment, whatever changes afterwards.
    for (int type : { 1, 2 })
        for (bool vertical : { true, false })
        {
            Dim d;
            d.setInt (Dim::dimensionTypeKey, type);
            d.setBool (Dim::isYDimensionKey, vertical);
            d.setDouble (Dim::dbFromKey, -48.0);
            d.setDouble (Dim::dbToKey, 6.0);
            auto toDisplay = d.createConverterFromLogarithmicToDisplay();
            auto toLevel = d.createConverterFromDisplayToLogarithmic();
            // Changing the type after both converters exist shows that they captured their values
            // when created. If they read the type at call time, each conversion would give 0 and
            // the round trip would fail.
            d.setInt (Dim::dimensionTypeKey, 3);
            for (double level : { -40.0, -12.5, -3.0, 0.0 })
                EXPECT_NEAR (toLevel (toDisplay (level, 217.0, 0.0), 217.0, -999.0), level, 1e-9) << type << vertical;
        }
}

TEST (AudioLevelDisplayDimension, SilenceAndDegenerateAxes)
{
    Dim linear;
    // On a linear axis the bottom means amplitude 0, which has no finite level in decibels. The
    // converter then returns the caller's fallback, here -123.
    linear.setInt (Dim::dimensionTypeKey, 1);
    EXPECT_EQ (linear.createConverterFromDisplayToLogarithmic() (300.0, 300.0, -123.0), -123.0); // amplitude 0 at the bottom
    EXPECT_EQ (linear.createConverterFromDisplayToLogarithmic() (400.0, 300.0, -123.0), -123.0); // below 0: raised to 0

    // Equal ends and an empty axis give finite answers.
    Dim flat;
    // With equal ends the range in decibels is 0, and dividing by it would give an infinite or
    // undefined pixel.
    flat.setDouble (Dim::dbFromKey, -20.0);
    flat.setDouble (Dim::dbToKey, -20.0);
    const double pixel = flat.createConverterFromLogarithmicToDisplay() (-10.0, 300.0, 0.0);
    EXPECT_TRUE (std::isfinite (pixel));
    EXPECT_EQ (pixel, 0.0);
    Dim fresh;
    // An axis of length 0 has no position to convert, so both types return the fallback.
    EXPECT_EQ (fresh.createConverterFromDisplayToLogarithmic() (10.0, 0.0, -123.0), -123.0);
    EXPECT_EQ (linear.createConverterFromDisplayToLogarithmic() (10.0, 0.0, -123.0), -123.0);
}

TEST (VuMeterSettings, RangeMenuItemsTicksAndActions)
{
    auto settingsHolder = makeSettings();
    auto& settings = *settingsHolder;
    juce::Component meter;
    settings.setDbRange (-60.0f, 12.0f);

    auto entries = walk (settings.createIOMeterSettingsMenu (meter, true));
    // Eight ranges, a separator and two reference items. The second argument of the call asks for
    // the last three.
    ASSERT_EQ (entries.size(), 11u);
    juce::StringArray texts;
    for (int i = 0; i < 8; ++i)
    {
        texts.add (entries[(size_t) i].text);
        // Item i stands for a bottom of -12 x (i + 1), so -60 is item 4, and the tick must be
        // there alone.
        EXPECT_EQ (entries[(size_t) i].ticked, i == 4) << i;
    }
    EXPECT_EQ (texts[0], "-12dB <-> +12dB");
    EXPECT_EQ (texts[4], "-60dB <-> +12dB");
    EXPECT_EQ (texts[7], "-96dB <-> +12dB");
    EXPECT_TRUE (entries[8].separator);
    EXPECT_EQ (entries[9].text, "Full-Scale Square Wave");
    EXPECT_TRUE (entries[9].ticked);
    EXPECT_EQ (entries[10].text, "Full-Scale Sine Wave (+3dB)");
    EXPECT_FALSE (entries[10].ticked);

    entries[1].action();
    EXPECT_EQ (settings.getDbRange(), std::make_pair (-24.0f, 12.0f));
    entries[10].action();
    EXPECT_TRUE (settings.isSineWeighted());

    // The range items change only the bottom; a fractional top is written in its shortest form.
    settings.setDbRange (-60.0f, 6.5f);
    // The menu has to be built again, since the entries are copies whose texts still show the old
    // top value.
    entries = walk (settings.createIOMeterSettingsMenu (meter, false));
    ASSERT_EQ (entries.size(), 8u);
    EXPECT_EQ (entries[0].text, "-12dB <-> +6.5dB");
    entries[0].action();
    EXPECT_EQ (settings.getDbRange(), std::make_pair (-12.0f, 6.5f));
}

TEST (VuMeterSettings, EmptyRangesBadStepsAndDeletedMeters)
{
    auto settingsHolder = makeSettings();
    auto& settings = *settingsHolder;
    juce::Component meter;

    // The first value is above the last, so no range item is made, and the separator is left out
    // with them. Only the two reference items remain.
    settings.rangeMenuFirst = 50;
    settings.rangeMenuLast = 10;
    auto entries = walk (settings.createIOMeterSettingsMenu (meter, true));
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].text, "Full-Scale Square Wave");

    for (int step : { 0, -12 })
    {
        settings.rangeMenuFirst = 12;
        settings.rangeMenuStep = step;
        EXPECT_TRUE (walk (settings.createIOMeterSettingsMenu (meter, false)).empty()) << step;
    }

    settings.rangeMenuStep = 12;
    // The entries outlive the meter they were made for. Running their actions after its deletion
    // must leave range and weighting as they were.
    auto orphan = std::make_unique<juce::Component>();
    entries = walk (settings.createIOMeterSettingsMenu (*orphan, true));
    orphan.reset();
    for (auto& e : entries)
        if (e.action)
            e.action();
    EXPECT_EQ (settings.getDbRange(), std::make_pair (-60.0f, 12.0f));
    EXPECT_FALSE (settings.isSineWeighted());
}

TEST (VuMeterSettings, SymmetricalGainReductionMenu)
{
    auto settingsHolder = makeSettings();
    auto& settings = *settingsHolder;
    settings.isGainReductionMeter = true;
    settings.isSymmetrical = true;
    juce::Component meter;
    settings.setDbRange (-6.0f, 6.0f);

    auto entries = walk (settings.createMenuForMeter (meter));
    ASSERT_EQ (entries.size(), 4u);
    // Each literal is split after the sign because a hex escape takes in as many hex digits as
    // follow; joined, the 3 of "3 dB" would become part of it.
    const char* expected[] { "\xc2\xb1" "3 dB", "\xc2\xb1" "6 dB", "\xc2\xb1" "9 dB", "\xc2\xb1" "12 dB" };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (entries[i].text, juce::String (juce::CharPointer_UTF8 (expected[i])));
        // The range is -6 to +6 dB, so the tick belongs to the second item.
        EXPECT_EQ (entries[i].ticked, i == 1);
    }
    entries[3].action();
    EXPECT_EQ (settings.getDbRange(), std::make_pair (-12.0f, 12.0f));

    // Gain reduction without symmetry: the range menu without reference items.
    settings.isSymmetrical = false;
    EXPECT_EQ (walk (settings.createMenuForMeter (meter)).size(), 8u);
}

TEST (VuMeterSettings, PickingTheTickedReferenceSendsNoChange)
{
    auto settingsHolder = makeSettings();
    auto& settings = *settingsHolder;
    juce::Component meter;
    ChangeCounter counter;
    // Fixes the starting state, so that the square wave item is certain to be the one in force.
    settings.setBool (VuMeterSettings::sinusWeightedKey, false);
    // Change messages arrive later through the message loop. One sent by the line above must be
    // gone before the counter is attached, or it would be counted.
    runMessageLoopFor (50);
    settings.addChangeListener (&counter);

    auto entries = walk (settings.createIOMeterSettingsMenu (meter, true));
    entries[9].action(); // "Full-Scale Square Wave", already in force
    runMessageLoopFor (50);
    EXPECT_EQ (counter.count, 0);

    entries[10].action();
    runMessageLoopFor (50);
    EXPECT_EQ (counter.count, 1);
    // The counter is destroyed before the settings, which would otherwise be left with a pointer
    // to a dead listener.
    settings.removeChangeListener (&counter);
}
