/*
 * Exercises the analyser's setup panel from both sides: controls are driven and the configuration
 * read, or the configuration is set and the controls read. The two are linked by change messages,
 * so a test sets something, runs the message loop for a few milliseconds, then checks. Most tests
 * share a fixture that owns one configuration and one panel bound to it; the rest build their own
 * pair to choose other constructor flags or to end the panel's life early. The later tests open a
 * colour box's pop-up picker, which needs the message loop as well, both to deliver a colour and
 * to close.
 */
#include "analyser/setup/SpectrumSetupComponent.h"
#include "foundation/IdentifierKeys.h"
#include "gui/PaintTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace plakoris::test
{
namespace
{
namespace Keys = VxLib::Keys;
using Panel = VxLib::SpectrumSetupComponent;

// Holds a configuration and an open panel for one test; GoogleTest builds a fresh fixture per
// test, so no setting carries over from one test to the next.
struct PanelFixture : ::testing::Test
{
    PanelFixture()
    {
        // The size matters to the layout checks: the channel row widths are worked out from 400,
        // and a test that needs another size sets it itself.
        panel.setSize (400, 300);
        settle();
    }
    // Runs before the members are destroyed, so messages still in the queue are delivered while
    // the panel and the configuration both exist.
    ~PanelFixture() override { runMessageLoopFor (5); }

    void showPage (Panel::Page page)
    {
        // Page numbers count from 1 and tab indices from 0, so the first page, number 1, is tab 0.
        // The page must have a tab: one without gives the number 999, which is no usable index.
        panel.getTabBar().setCurrentTabIndex (panel.getPageNumber (page) - 1, true);
        settle();
    }
    /** Delivers the configuration's change message and the panel's asynchronous notifications. */
    void settle() { runMessageLoopFor (30); }
    // Reads from a copy of the state. A key that was not stored gives a void var, which hasValue
    // then reports as a wrong type.
    juce::var stored (const juce::Identifier& key) const { return config.copyState().getProperty (key); }

    // Must stay above the panel: the panel is built on this object, and members are destroyed in
    // reverse order, so the configuration outlives it.
    VxLib::SpectrumAnalyzerConfiguration config;
    // Both flags true gives the full set of eight tabs, presets page included; the null pointer
    // means no work mode hook.
    Panel panel { config, "Test Owner", true, true, nullptr };
};

// The type a value must be stored with. It is tested apart from the value because juce::var
// compares across types: an int 3 equals a double 3.0, and true equals 1.
enum class Type { integer, real, boolean };

// One control action and what it must leave in the configuration.
struct WriteCase
{
    // Used only to name the case when it fails.
    const char* control;
    std::function<void (Panel&)> drive;
    juce::Identifier key;
    // The value as stored, which need not be what the control was given: item 1000 of the
    // bandwidth box is stored as -1, and item 3 of the effects box as 2.
    juce::var expected;
    Type type;
};

::testing::AssertionResult hasValue (const juce::var& v, const juce::var& expected, Type type)
{
    // These tests are exact: a 64-bit integer does not pass as an int, nor an int as a double.
    const bool typeOk = type == Type::integer ? v.isInt() : type == Type::real ? v.isDouble() : v.isBool();
    if (! typeOk)
        return ::testing::AssertionFailure() << "wrong type for value " << v.toString();
    // No tolerance here, so an expected real has to be rounded just as the panel rounds it; see
    // single().
    if (! (v == expected))
        return ::testing::AssertionFailure() << v.toString() << " instead of " << expected.toString();
    return ::testing::AssertionSuccess();
}

// The three helpers notify synchronously, so the panel's handler has run when they return. JUCE
// sends nothing if the control already has the value, so a case must bring a real change to prove
// anything.
void pick (juce::ComboBox& c, int id) { c.setSelectedId (id, juce::sendNotificationSync); }
void slide (juce::Slider& s, double v) { s.setValue (v, juce::sendNotificationSync); }
void toggle (juce::Button& b, bool on) { b.setToggleState (on, juce::sendNotificationSync); }
// Rounds to float and widens again, as the stored reals are. 5.3 becomes about 5.30000019, which
// is not equal to the double 5.3; values such as 100.0 are exact in a float and need no rounding.
double single (double v) { return (double) (float) v; }
} // namespace

// Runs all cases on the same panel, so each starts from what the ones before it left behind.
TEST_F (PanelFixture, EveryControlWritesItsKeyWithItsType)
{
    // Order counts where two cases share a control. Release on stores 0.0 and release off then
    // stores 12.0; the other way round, the off case could find the toggle already off and send no
    // change.
    const WriteCase cases[] = {
        { "type", [] (Panel& p) { pick (p.analyserTypeCombo, 2); }, Keys::AnalzerMode, 2, Type::integer },
        { "fft size", [] (Panel& p) { pick (p.fftSizeCombo, 10); }, Keys::FFTSizePowerOfTwo, 10, Type::integer },
        { "window", [] (Panel& p) { pick (p.windowCombo, 12); }, Keys::FFTWindow, 12, Type::integer },
        { "bands", [] (Panel& p) { pick (p.bandsCombo, 6); }, Keys::BandsPerOctave, 6, Type::integer },
        { "bandwidth", [] (Panel& p) { pick (p.bandwidthCombo, 4); }, Keys::BandWidth, 4, Type::integer },
        { "bandwidth auto", [] (Panel& p) { pick (p.bandwidthCombo, 1000); }, Keys::BandWidth, -1, Type::integer },
        { "steepness", [] (Panel& p) { pick (p.steepnessCombo, 3); }, Keys::FilterSteepness, 3, Type::integer },
        { "divisor", [] (Panel& p) { pick (p.divisorCombo, 16); }, Keys::TimeBufferDivisor, 16, Type::integer },
        { "time unit", [] (Panel& p) { pick (p.timeUnitCombo, 2); }, Keys::IsTimeBufferDefinedInMS, false, Type::boolean },
        { "view", [] (Panel& p) { pick (p.viewCombo, 3); }, Keys::ChannelCombinerMode, 3, Type::integer },
        { "channel count", [] (Panel& p) { pick (p.channelCountCombo, 5); }, Keys::NumInputChannels, 5, Type::integer },
        { "effects", [] (Panel& p) { pick (p.effectsCombo, 3); }, Keys::ThreeDEffectID, 2, Type::integer },
        { "time", [] (Panel& p) { slide (p.timeSlider, 100.0); }, Keys::TimeBufferInMS, 100.0, Type::real },
        { "attack", [] (Panel& p) { slide (p.attackSlider, 5.3); }, Keys::AttackSpeed, single (5.3), Type::real },
        { "release", [] (Panel& p) { slide (p.releaseSlider, 7.7); }, Keys::ReleaseSpeed, single (7.7), Type::real },
        { "peak count", [] (Panel& p) { slide (p.peakCountSlider, 3.0); }, Keys::NumberOfPeakFrequenciesToDetect, 3, Type::integer },
        { "pitch distance", [] (Panel& p) { slide (p.pitchDistanceSlider, 0.3); },
          Keys::MinimunPitchDistancesInHalftonesOfDetectedFrequencies, single (0.3), Type::real },
        { "peak hold", [] (Panel& p) { slide (p.peakHoldSlider, 1.1); }, Keys::FrequencyPeakHold, single (1.1), Type::real },
        { "hold time", [] (Panel& p) { slide (p.holdTimeSlider, 4.2); }, Keys::HoldTime, single (4.2), Type::real },
        { "hold release", [] (Panel& p) { slide (p.holdReleaseSlider, 9.9); }, Keys::HoldSpeed, single (9.9), Type::real },
        { "rms", [] (Panel& p) { slide (p.rmsSlider, 33.3); }, Keys::RMSIntegration, single (33.3), Type::real },
        { "opacity", [] (Panel& p) { slide (p.opacitySlider, 0.37); }, Keys::Brightness, single (0.37), Type::real },
        { "shine", [] (Panel& p) { slide (p.shineSlider, 0.61); }, Keys::ShineTrough, single (0.61), Type::real },
        { "slope", [] (Panel& p) { slide (p.slopeSlider, -3.01); }, Keys::FrequencyResponseCompensationPerOctave, single (-3.01), Type::real },
        { "gap", [] (Panel& p) { slide (p.gapSlider, 4.0); }, Keys::GapSize, 4, Type::integer },
        { "avg smoothing", [] (Panel& p) { slide (p.averageSmoothingSlider, 0.13); }, Keys::Smoothing, single (0.13), Type::real },
        { "max smoothing", [] (Panel& p) { slide (p.maximumSmoothingSlider, 1.07); }, Keys::SmoothingAvg, single (1.07), Type::real },
        { "release on", [] (Panel& p) { toggle (p.releaseToggle, true); }, Keys::ReleaseSpeed, 0.0, Type::real },
        { "release off", [] (Panel& p) { toggle (p.releaseToggle, false); }, Keys::ReleaseSpeed, 12.0, Type::real },
        { "hold", [] (Panel& p) { toggle (p.holdToggle, true); }, Keys::HoldOn, true, Type::boolean },
        { "rms on", [] (Panel& p) { toggle (p.rmsToggle, true); }, Keys::RMSOn, true, Type::boolean },
        { "sine", [] (Panel& p) { toggle (p.sineToggle, false); }, Keys::RMSSinusWeighted, false, Type::boolean },
        { "auto adjust", [] (Panel& p) { toggle (p.autoAdjustToggle, false); }, Keys::AutoAdjustMinMaxDbID, false, Type::boolean },
        { "contour", [] (Panel& p) { toggle (p.contourToggle, true); }, Keys::ShowContour, true, Type::boolean },
        { "pink noise", [] (Panel& p) { toggle (p.pinkNoiseToggle, false); }, Keys::ShowPinkNoiseAsFlatFrequencyResponse, false, Type::boolean },
        { "level coords", [] (Panel& p) { toggle (p.levelCoordinatesToggle, false); }, Keys::ShowLevelCoordinates, false, Type::boolean },
        { "freq coords", [] (Panel& p) { toggle (p.frequencyCoordinatesToggle, false); }, Keys::ShowFrequencyCoordinates, false, Type::boolean },
        { "statistics", [] (Panel& p) { toggle (p.statisticsToggle, true); }, Keys::ShowStatisticalData, true, Type::boolean },
    };

    for (const auto& c : cases)
    {
        // Adds the control's name to a failure; without it all cases would report the same line.
        SCOPED_TRACE (c.control);
        c.drive (panel);
        // The value is read after the panel has heard its own change, so a refresh that wrote
        // something different back would be caught too.
        settle();
        EXPECT_TRUE (hasValue (stored (c.key), c.expected, c.type));
    }
}

// A round trip through the configuration: a control is driven on the open panel, and a second
// panel built from the same configuration must show the same value. This catches a control that
// writes a key but is not set from it at construction.
TEST_F (PanelFixture, APanelOpenedLaterShowsWhatEachControlWrote)
{
    // A combo box's item id, a slider's value, a toggle's state.
    const auto shown = [] (juce::Component& c) {
        // The three kinds are brought to one number so a single table can hold them all. The
        // results are cast to double because a lambda's return statements must agree in type.
        if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
            return (double) combo->getSelectedId();
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            return slider->getValue();
        // A reference cast, so a component that is none of the three throws std::bad_cast instead
        // of passing for an untoggled button.
        return dynamic_cast<juce::Button&> (c).getToggleState() ? 1.0 : 0.0;
    };
    // The inverse of shown: item ids are whole numbers, so the cast to int loses nothing, and any
    // value but 0 turns a toggle on.
    const auto drive = [] (juce::Component& c, double v) {
        if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
            pick (*combo, (int) v);
        else if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            slide (*slider, v);
        else
            toggle (dynamic_cast<juce::Button&> (c), v != 0.0);
    };

    // Cases run in table order on one panel. The divisor is driven while the time unit is 2, then
    // the unit goes back to 1. The mode of row 2 comes before its partner, since a mode change
    // sets the partner itself. The analyser type is last, so the switch to analog, which forces
    // milliseconds, disturbs no other case.
    struct Case
    {
        const char* control;
        // Finds the same control in whichever panel it is given, so it serves both the driven and
        // the later one. The lambdas spell out their return type: deduced, it would be a component
        // by value, and components cannot be copied.
        std::function<juce::Component& (Panel&)> find;
        double value;
    };

    // Each value differs from what the control showed before.
    const Case cases[] = {
        { "time unit", [] (Panel& p) -> juce::Component& { return p.timeUnitCombo; }, 2 },
        { "divisor", [] (Panel& p) -> juce::Component& { return p.divisorCombo; }, 16 },
        { "time unit back", [] (Panel& p) -> juce::Component& { return p.timeUnitCombo; }, 1 },
        { "fft size", [] (Panel& p) -> juce::Component& { return p.fftSizeCombo; }, 10 },
        { "window", [] (Panel& p) -> juce::Component& { return p.windowCombo; }, 12 },
        { "bands", [] (Panel& p) -> juce::Component& { return p.bandsCombo; }, 6 },
        { "bandwidth", [] (Panel& p) -> juce::Component& { return p.bandwidthCombo; }, 4 },
        { "bandwidth auto", [] (Panel& p) -> juce::Component& { return p.bandwidthCombo; }, 1000 },
        { "steepness", [] (Panel& p) -> juce::Component& { return p.steepnessCombo; }, 3 },
        { "time", [] (Panel& p) -> juce::Component& { return p.timeSlider; }, 100.0 },
        { "attack", [] (Panel& p) -> juce::Component& { return p.attackSlider; }, 5.3 },
        { "release", [] (Panel& p) -> juce::Component& { return p.releaseSlider; }, 7.7 },
        { "release maximum", [] (Panel& p) -> juce::Component& { return p.releaseToggle; }, 1 },
        { "peak count", [] (Panel& p) -> juce::Component& { return p.peakCountSlider; }, 3 },
        { "pitch distance", [] (Panel& p) -> juce::Component& { return p.pitchDistanceSlider; }, 0.3 },
        { "peak hold", [] (Panel& p) -> juce::Component& { return p.peakHoldSlider; }, 1.1 },
        { "hold", [] (Panel& p) -> juce::Component& { return p.holdToggle; }, 1 },
        { "hold time", [] (Panel& p) -> juce::Component& { return p.holdTimeSlider; }, 4.2 },
        { "hold release", [] (Panel& p) -> juce::Component& { return p.holdReleaseSlider; }, 9.9 },
        { "rms on", [] (Panel& p) -> juce::Component& { return p.rmsToggle; }, 1 },
        { "rms", [] (Panel& p) -> juce::Component& { return p.rmsSlider; }, 33.3 },
        { "sine", [] (Panel& p) -> juce::Component& { return p.sineToggle; }, 0 },
        { "view", [] (Panel& p) -> juce::Component& { return p.viewCombo; }, 3 },
        { "channel count", [] (Panel& p) -> juce::Component& { return p.channelCountCombo; }, 5 },
        { "input of row 2", [] (Panel& p) -> juce::Component& { return *p.inputCombos[1]; }, 4 },
        { "mode of row 2", [] (Panel& p) -> juce::Component& { return *p.modeCombos[1]; }, 3 },
        { "partner of row 2", [] (Panel& p) -> juce::Component& { return *p.partnerCombos[1]; }, 6 },
        { "auto adjust", [] (Panel& p) -> juce::Component& { return p.autoAdjustToggle; }, 0 },
        { "opacity", [] (Panel& p) -> juce::Component& { return p.opacitySlider; }, 0.37 },
        { "shine", [] (Panel& p) -> juce::Component& { return p.shineSlider; }, 0.61 },
        { "effects", [] (Panel& p) -> juce::Component& { return p.effectsCombo; }, 3 },
        { "contour", [] (Panel& p) -> juce::Component& { return p.contourToggle; }, 1 },
        { "pink noise", [] (Panel& p) -> juce::Component& { return p.pinkNoiseToggle; }, 0 },
        { "slope", [] (Panel& p) -> juce::Component& { return p.slopeSlider; }, -3.01 },
        { "gap", [] (Panel& p) -> juce::Component& { return p.gapSlider; }, 4 },
        { "level coordinates", [] (Panel& p) -> juce::Component& { return p.levelCoordinatesToggle; }, 0 },
        { "frequency coordinates", [] (Panel& p) -> juce::Component& { return p.frequencyCoordinatesToggle; }, 0 },
        { "average smoothing", [] (Panel& p) -> juce::Component& { return p.averageSmoothingSlider; }, 0.13 },
        { "maximum smoothing", [] (Panel& p) -> juce::Component& { return p.maximumSmoothingSlider; }, 1.07 },
        { "statistics", [] (Panel& p) -> juce::Component& { return p.statisticsToggle; }, 1 },
        { "type", [] (Panel& p) -> juce::Component& { return p.analyserTypeCombo; }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        auto& control = c.find (panel);
        // If the control already showed the value, driving it would send no change and the later
        // panel would agree without anything having been written.
        ASSERT_NE (shown (control), c.value);
        drive (control, c.value);
        settle();
        // The tolerance covers the rounding to float: 5.3 comes back off by about 0.00000019.
        EXPECT_NEAR (shown (control), c.value, 1.0e-6);

        // Checked without running the message loop, so the constructor itself has to load the
        // stored values. The panel goes at the end of the pass, before the next control is driven.
        Panel later (config, "Test Owner", true, true, nullptr);
        EXPECT_NEAR (shown (c.find (later)), c.value, 1.0e-6);
    }
}

// Visibility depends on two things, the current tab and the analyser mode, and the test changes
// one at a time.
TEST_F (PanelFixture, PagesShowOnlyTheCurrentTabAndTheModesRows)
{
    EXPECT_EQ (panel.getTabBar().getNumTabs(), 8);
    // The presets page comes first. The checks use isVisible, which reads a component's own flag
    // and ignores its parents, so they work although the panel is not on the desktop.
    EXPECT_EQ (panel.getTabBar().getCurrentTabIndex(), 0);
    EXPECT_TRUE (panel.presetSelector->isVisible());
    EXPECT_FALSE (panel.analyserTypeCombo.isVisible());

    showPage (Panel::resolutionPage);
    EXPECT_FALSE (panel.presetSelector->isVisible());
    EXPECT_TRUE (panel.analyserTypeCombo.isVisible());
    EXPECT_TRUE (panel.fftSizeCombo.isVisible());
    // Bands belong to analog mode, and the panel starts in FFT mode; the range slider is hidden
    // because its page is another one.
    EXPECT_FALSE (panel.bandsCombo.isVisible());
    EXPECT_FALSE (panel.rangeSlider.isVisible());

    // Analog mode swaps the FFT-only and analog-only rows and forces milliseconds.
    config.setProperty (Keys::IsTimeBufferDefinedInMS, false);
    // The panel learns of the direct write through the change message; until that arrives the old
    // time row would still be showing.
    settle();
    EXPECT_TRUE (panel.divisorCombo.isVisible());
    EXPECT_FALSE (panel.timeSlider.isVisible());
    pick (panel.analyserTypeCombo, 2);
    settle();
    // The unit was set to false above, so true can only come from the switch to analog.
    EXPECT_EQ (stored (Keys::IsTimeBufferDefinedInMS), juce::var (true));
    EXPECT_FALSE (panel.fftSizeCombo.isVisible());
    EXPECT_TRUE (panel.bandsCombo.isVisible());
    EXPECT_TRUE (panel.steepnessCombo.isVisible());
    EXPECT_TRUE (panel.timeSlider.isVisible());
    EXPECT_FALSE (panel.divisorCombo.isVisible());
    // Item 2 is the unit that stores false. It is disabled in analog mode, so the forced
    // milliseconds cannot be undone from the box.
    EXPECT_FALSE (panel.timeUnitCombo.isItemEnabled (2));

    showPage (Panel::rmsPage);
    EXPECT_FALSE (panel.rmsNoteLabel.isVisible());
    EXPECT_TRUE (panel.rmsSlider.isVisible());
    // The mode would allow the time slider, but it belongs to the resolution page: both conditions
    // must hold.
    EXPECT_FALSE (panel.timeSlider.isVisible());
    // Back in FFT mode the note takes the place of the RMS controls, with the tab unchanged.
    pick (panel.analyserTypeCombo, 1);
    settle();
    EXPECT_TRUE (panel.rmsNoteLabel.isVisible());
    EXPECT_FALSE (panel.rmsSlider.isVisible());
    EXPECT_FALSE (panel.sineToggle.isVisible());

    // The release toggle hides its slider; switching it off shows 12.
    showPage (Panel::resolutionPage);
    toggle (panel.releaseToggle, true);
    settle();
    EXPECT_FALSE (panel.releaseSlider.isVisible());
    toggle (panel.releaseToggle, false);
    settle();
    EXPECT_TRUE (panel.releaseSlider.isVisible());
    EXPECT_DOUBLE_EQ (panel.releaseSlider.getValue(), 12.0);
}

// With both flags false there are seven tabs and the numbering starts at the resolution page.
TEST (SetupPanel, WithoutPresetsPageStartsOnResolutionAndNeverShowsTheSelector)
{
    VxLib::SpectrumAnalyzerConfiguration config;
    Panel panel (config, "Owner", false, false, nullptr);
    panel.setSize (400, 300);
    EXPECT_EQ (panel.getTabBar().getNumTabs(), 7);
    EXPECT_EQ (panel.getTabBar().getTabNames()[0], "Resolution");
    // 999 is the number given for a page that has no tab.
    EXPECT_EQ (panel.getPageNumber (Panel::presetsPage), 999);
    runMessageLoopFor (20);
    EXPECT_TRUE (panel.analyserTypeCombo.isVisible());

    for (int tab = 0; tab < 7; ++tab)
    {
        panel.getTabBar().setCurrentTabIndex (tab, true);
        runMessageLoopFor (20);
        // The selector object exists even without its page, so it can be tested directly; it must
        // stay hidden on all seven tabs.
        EXPECT_FALSE (panel.presetSelector->isVisible());
    }
}

// Equal thumbs are pulled 6 dB apart, and both the stored range and the slider must show the
// result.
TEST_F (PanelFixture, RangeRuleSpreadsEqualThumbsInsideTheLimits)
{
    showPage (Panel::displayPage);
    // The minimum drops by 6 if that stays above -120, otherwise the maximum rises by 6. So -113
    // gives -119 to -113, but -114 would land exactly on -120 and gives -114 to -108 instead.
    // Thumbs already apart, such as -100 and -20, are kept.
    struct Case { double lo, hi, min, max; } const cases[] = {
        { -50, -50, -56, -50 },
        { -118, -118, -118, -112 },
        { -114, -114, -114, -108 },
        { -113, -113, -119, -113 },
        { -100, -20, -100, -20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lo);
        panel.rangeSlider.setMinAndMaxValues (c.lo, c.hi, juce::sendNotificationSync);
        settle();
        EXPECT_EQ ((double) stored (Keys::DisplayMinDb), c.min);
        EXPECT_EQ ((double) stored (Keys::DisplayMaxDb), c.max);
        // The slider is checked as well as the store: the spread range has to come back to the
        // thumbs.
        EXPECT_EQ (panel.rangeSlider.getMinValue(), c.min);
        EXPECT_EQ (panel.rangeSlider.getMaxValue(), c.max);
    }

    // Left by the last case: -20 minus -100 is 80. The next range is the spread one, so the label
    // shows 6dB and not 0.
    EXPECT_EQ (panel.levelSummaryLabel.getText(), "Min:-100dB Max:-20dB Range:80dB");
    panel.rangeSlider.setMinAndMaxValues (-50, -50, juce::sendNotificationSync);
    settle();
    EXPECT_EQ (panel.levelSummaryLabel.getText(), "Min:-56dB Max:-50dB Range:6dB");
}

// Covers which channel rows are shown, how their boxes share the width, and how a row's mode picks
// its partner channel.
TEST_F (PanelFixture, ChannelRowsFollowTheCountAndTheModeSetsThePartner)
{
    showPage (Panel::channelsPage);
    pick (panel.channelCountCombo, 3);
    settle();

    // Eight rows exist whatever the count; those from index 3 on are hidden. No row is in a
    // mid/side mode yet, so no partner box shows.
    for (int row = 0; row < 8; ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_EQ (panel.colourBoxes[row]->isVisible(), row < 3);
        EXPECT_EQ (panel.inputCombos[row]->isVisible(), row < 3);
        EXPECT_EQ (panel.modeCombos[row]->isVisible(), row < 3);
        EXPECT_FALSE (panel.partnerCombos[row]->isVisible());
    }

    const int twoWide = panel.inputCombos[1]->getWidth();
    // Two boxes share the row: 361 / 2 is 180 in whole pixels. With the partner box as a third,
    // below, it is 355 / 3, or 118.
    EXPECT_EQ (twoWide, (400 - 39) / 2);

    // Row 2 reads input channel 4 (stored 3); going to "Side" makes channel 3 (stored 2) its partner.
    pick (*panel.inputCombos[1], 4);
    // The input is picked first because the partner is worked out from it when the mode changes.
    // An odd stored input pairs with the one below and an even one with the one above, so 3 pairs
    // with 2.
    pick (*panel.modeCombos[1], 3);
    settle();
    // Modes are stored as their item id, channels as the item id less one: mode 3 stays 3, while
    // stored partner 2 shows as item 3.
    EXPECT_EQ (config.getIsMidOrSideProcessing().get (1), 3);
    EXPECT_EQ (config.getCorrespondingMidOrSideChannelID().get (1), 2);
    EXPECT_EQ (panel.partnerCombos[1]->getSelectedId(), 3);
    EXPECT_TRUE (panel.partnerCombos[1]->isVisible());
    EXPECT_EQ (panel.inputCombos[1]->getWidth(), (400 - 45) / 3);

    // Input 1 (stored 0, even) pairs with stored 1; a row beyond the stored arrays pads them.
    pick (*panel.inputCombos[2], 1);
    pick (*panel.modeCombos[2], 2);
    settle();
    EXPECT_EQ (config.getCorrespondingMidOrSideChannelID().get (2), 1);
    EXPECT_GE (config.getIsMidOrSideProcessing().size(), 3);

    // Leaving a mid/side mode keeps the partner as it was.
    pick (*panel.partnerCombos[2], 6);
    pick (*panel.modeCombos[2], 1);
    settle();
    // Item 6 is stored as 5. Working the partner out again from input 0 would have given 1, so 5
    // proves it was left alone, even though its box is now hidden.
    EXPECT_EQ (config.getCorrespondingMidOrSideChannelID().get (2), 5);
    EXPECT_FALSE (panel.partnerCombos[2]->isVisible());
}

// Steepness 4 has no item until the configuration asks for it. The labels checked afterwards are
// built from several settings at once.
TEST_F (PanelFixture, SteepnessItemIsAddedOnceAndLabelsAreRewritten)
{
    const int items = panel.steepnessCombo.getNumItems();
    config.setProperty (Keys::FilterSteepness, 4);
    settle();
    // Moving away and back makes the panel meet 4 a second time; adding the item again would give
    // items + 2.
    config.setProperty (Keys::FilterSteepness, 1);
    settle();
    config.setProperty (Keys::FilterSteepness, 4);
    settle();
    EXPECT_EQ (panel.steepnessCombo.getNumItems(), items + 1);
    EXPECT_EQ (panel.steepnessCombo.getText(), "24dB/Octave *");
    // Showing the extra item must not change the stored value.
    EXPECT_EQ (stored (Keys::FilterSteepness), juce::var (4));

    // The rate is 1000 divided by the interval, shown whole: 1000 / 40 is 25, and 1000 / 300 is
    // 3.33, shown as 3. When the interval is not defined in milliseconds no rate is shown,
    // whatever the stored time.
    struct Case { bool inMs; double ms; const char* text; } const cases[] = {
        { true, 40.0, "Interval (25fps)" }, { true, 25.0, "Interval (40fps)" }, { true, 300.0, "Interval (3fps)" }, { false, 40.0, "Interval" },
    };

    for (const auto& c : cases)
    {
        config.setProperty (Keys::IsTimeBufferDefinedInMS, c.inMs);
        config.setProperty (Keys::TimeBufferInMS, c.ms);
        settle();
        EXPECT_EQ (panel.intervalLabel.getText(), c.text);
    }

    config.setProperty (Keys::DisplayMinDb, -72.0);
    config.setProperty (Keys::DisplayMaxDb, -12.0);
    settle();
    EXPECT_EQ (panel.levelSummaryLabel.getText(), "Min:-72dB Max:-12dB Range:60dB");
}

// Checks the row borders through the positions of two neighbouring labels on the hold page.
TEST (SetupPanel, VerticalBordersGrowWithTheHeight)
{
    VxLib::SpectrumAnalyzerConfiguration config;
    Panel panel (config, "Owner", true, true, nullptr);
    panel.getTabBar().setCurrentTabIndex (panel.getPageNumber (Panel::holdPage) - 1, true);
    runMessageLoopFor (30);

    // The border is 1 up to a height of 250, grows to 5 at 300 and stays there; 275 is halfway and
    // gives 3.
    struct Case { int height, border; } const cases[] = { { 200, 1 }, { 249, 1 }, { 250, 1 }, { 275, 3 }, { 300, 5 }, { 600, 5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        // Resizing lays the panel out at once, so the positions can be read without running the
        // message loop.
        panel.setSize (400, c.height);
        auto* holdLabel = panel.findLabel ("Hold");
        auto* timeLabel = panel.findLabel ("Hold Time (sec.)");
        ASSERT_NE (holdLabel, nullptr);
        // Tab bar row: 10 + 30 + 15; then each row is 25 plus a border above and below.
        EXPECT_EQ (holdLabel->getY(), 55 + c.border);
        // At height 300 the first label is at 55 + 5 = 60, and the second 25 + 10 = 35 further
        // down, at 95.
        EXPECT_EQ (timeLabel->getY() - holdLabel->getY(), 25 + 2 * c.border);
        EXPECT_EQ (holdLabel->getWidth(), 400 / 2 - 6);
    }
}

// The opposite direction to the write tests: the configuration changes and the controls follow.
// Setting a control from a stored value must not count as a user's change and be stored again.
TEST_F (PanelFixture, ConfigurationChangesBringControlsInStepWithoutWritingBack)
{
    config.setProperty (Keys::AnalzerMode, 2);
    config.setProperty (Keys::BandWidth, -1);
    config.setProperty (Keys::BandsPerOctave, 12);
    config.setProperty (Keys::FFTWindow, 13);
    config.setProperty (Keys::HoldOn, true);
    config.setProperty (Keys::HoldTime, 2.5);
    config.setProperty (Keys::ThreeDEffectID, 3);
    config.setProperty (Keys::GapSize, 7);
    config.setProperty (Keys::ShowPinkNoiseAsFlatFrequencyResponse, true);
    config.setProperty (Keys::NumInputChannels, 6);
    config.setProperty (Keys::ChannelCombinerMode, 3);
    // A range in whole decibels and inside the slider's limits, so it needs no correction and
    // gives the panel no reason to write.
    config.setProperty (Keys::DisplayMinDb, -90.0);
    config.setProperty (Keys::DisplayMaxDb, 0.0);
    // Taken before the messages are delivered, so any write the panel makes while catching up
    // shows as a difference.
    const auto before = config.copyState();
    settle();

    EXPECT_TRUE (config.copyState().isEquivalentTo (before));
    EXPECT_EQ (panel.analyserTypeCombo.getSelectedId(), 2);
    // Two stored values map to other item ids: -1 to 1000 here, and effect 3 to item 4 below.
    EXPECT_EQ (panel.bandwidthCombo.getSelectedId(), 1000);
    EXPECT_EQ (panel.bandsCombo.getSelectedId(), 12);
    EXPECT_EQ (panel.windowCombo.getSelectedId(), 13);
    EXPECT_TRUE (panel.holdToggle.getToggleState());
    EXPECT_DOUBLE_EQ (panel.holdTimeSlider.getValue(), 2.5);
    EXPECT_EQ (panel.effectsCombo.getSelectedId(), 4);
    EXPECT_DOUBLE_EQ (panel.gapSlider.getValue(), 7.0);
    // Showing pink noise as flat takes the slope out of the user's hands, so its slider is
    // disabled.
    EXPECT_FALSE (panel.slopeSlider.isEnabled());
    EXPECT_EQ (panel.channelCountCombo.getSelectedId(), 6);
    EXPECT_EQ (panel.viewCombo.getSelectedId(), 3);
    EXPECT_EQ (panel.rangeSlider.getMinValue(), -90.0);
    EXPECT_EQ (panel.rangeSlider.getMaxValue(), 0.0);

    // Channel view 3 combines the channels, so all boxes stand for the first colour.
    for (auto* box : panel.colourBoxes)
        EXPECT_EQ (box->getChannelIndex(), 0);

    // A range the slider cannot show unchanged comes back in its constrained form.
    config.setProperty (Keys::DisplayMinDb, -150.0);
    config.setProperty (Keys::DisplayMaxDb, -40.4);
    // Here the panel does write back, unlike above: -150 is held at the slider's lower end, -120,
    // and -40.4 is rounded to -40.
    settle();
    EXPECT_EQ ((double) stored (Keys::DisplayMinDb), -120.0);
    EXPECT_EQ ((double) stored (Keys::DisplayMaxDb), -40.0);
}

// The hook can disable items and label them, and is told of changes. The fixture's own panel
// shares the configuration but has no hook, so it adds nothing to the count.
TEST_F (PanelFixture, WorkModeHookRestrictsItemsAndHearsEveryChange)
{
    // Declared before the panel that uses it, so it outlives that panel.
    struct Hook : VxLib::SpectrumAnalyzerWorkModeModificator
    {
        void configurationChanged (VxLib::SpectrumAnalyzerConfiguration&) override { ++changes; }
        void setSetupComponent (Panel* p) override { panel = p; }
        bool isBandsPerOctaveAvailable (int bands, juce::String& suffix) override
        {
            // Set for available bands too, which lets the test show that the panel appends it to
            // unavailable items alone: 8 becomes "8 (Pro)" while 1 stays "1".
            suffix = " (Pro)";
            return bands <= 6;
        }
        bool isShowMaximumAvailable() override { return false; }
        juce::String getShowMaximumUnavailableText() override { return " (Pro)"; }
        int changes = 0;
        Panel* panel = nullptr;
    } hook;

    Panel restricted (config, "Owner", true, true, &hook);
    EXPECT_EQ (hook.panel, &restricted);
    // Construction reports one change by itself, so the two edits below bring the count to 3.
    EXPECT_EQ (hook.changes, 1);
    EXPECT_TRUE (restricted.bandsCombo.isItemEnabled (6));
    EXPECT_FALSE (restricted.bandsCombo.isItemEnabled (8));
    EXPECT_EQ (restricted.bandsCombo.getItemText (restricted.bandsCombo.indexOfItemId (8)), "8 (Pro)");
    EXPECT_EQ (restricted.bandsCombo.getItemText (0), "1");
    EXPECT_FALSE (restricted.viewCombo.isItemEnabled (3));
    EXPECT_EQ (restricted.viewCombo.getItemText (1), "Show Maximum (Pro)");

    pick (restricted.windowCombo, 20);
    slide (restricted.gapSlider, 2.0);
    // The message loop has not run since the edits, so the hook is told during the control's own
    // notification.
    EXPECT_EQ (hook.changes, 3);
}

// A smoke test of the painting: it counts drawn pixels and does not compare pictures.
TEST_F (PanelFixture, PagesPaintWithTheirControls)
{
    panel.setSize (420, 320);
    config.setProperty (Keys::NumInputChannels, 3);
    // Mode 3 in the second row makes its partner box visible, so the channels page is painted with
    // both two-box and three-box rows.
    config.setProperty (Keys::IsMidOrSideProcessing, juce::Array<juce::var> { 1, 3, 1 });
    settle();

    for (int page = 0; page < Panel::numPages; ++page)
    {
        showPage ((Panel::Page) page);
        // One image per page, named by its index, which counts from 0 as the enum does. The area
        // counted starts at y = 60, below the tab bar.
        const auto image = paintComponent ("analyser_setup_page_" + juce::String (page), panel);
        // Something besides the tab bar is drawn on every page but the empty presets one.
        const int drawn = countPixels (image, { 0, 60, 420, 200 }, [] (juce::Colour c) { return c.getAlpha() > 0; });
        if (page != Panel::presetsPage)
            EXPECT_GT (drawn, 500) << page;
    }
}
} // namespace plakoris::test

namespace plakoris::test
{
namespace
{
/** Picks a colour in a box's picker as a user would, then lets the change arrive. */
void pickColour (VxLib::SpectrumSetupComponent::ColourBox& box, juce::Colour colour)
{
    box.openColourMenu();
    // A failed ASSERT leaves this helper but not the test that called it. The selector exists once
    // the menu has been opened.
    ASSERT_NE (box.getColourSelector(), nullptr);
    box.getColourSelector()->setCurrentColour (colour, juce::sendNotification);
    // The selector sends its change asynchronously, so it must be delivered before the menu, and
    // the selector with it, is dismissed.
    runMessageLoopFor (30);
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the menu finish closing, so that the next one opens from a clean state.
    runMessageLoopFor (30);
}
} // namespace

// Follows stored colours through alpha, outside changes, combined channels and a list shorter than
// the number of boxes.
TEST (ColourBox, StoresOpaqueColoursPadsShortListsAndFollowsTheCombiner)
{
    VxLib::SpectrumAnalyzerConfiguration config;
    VxLib::SpectrumSetupComponent panel (config, "Owner", true, true, nullptr);
    panel.setSize (400, 300);
    runMessageLoopFor (30);
    const auto& initial = VxLib::SpectrumAnalyzerConfiguration::getInitialChannelColours();

    // A colour is stored opaque; painting shows it.
    auto& second = *panel.colourBoxes[1];
    // Picked half transparent, with alpha 0x80; the same red, green and blue must be stored with
    // alpha 0xff.
    pickColour (second, juce::Colour (0x80336699));
    EXPECT_EQ (config.getChannelColours()[1].getARGB(), 0xff336699u);
    second.setSize (15, 26);
    const auto image = paintComponent ("analyser_colour_box", second);
    // The middle of the 15 by 26 box, well away from any edge.
    EXPECT_EQ (image.getPixelAt (7, 13).getARGB(), 0xff336699u);

    // Reopening shows a colour changed elsewhere since.
    config.setChannelColour (1, 0xff112233);
    second.openColourMenu();
    // Read straight after opening, so the colour is taken from the configuration then and not kept
    // from the last time.
    EXPECT_EQ (second.getColourSelector()->getCurrentColour().getARGB(), 0xff112233u);
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (30);

    // With the channels combined every box shows and edits the first colour.
    config.setProperty (VxLib::Keys::ChannelCombinerMode, 3);
    runMessageLoopFor (30);
    auto& fifth = *panel.colourBoxes[4];
    EXPECT_EQ (fifth.getChannelIndex(), 0);
    pickColour (fifth, juce::Colour (0xffaa0000));
    EXPECT_EQ (config.getChannelColours()[0].getARGB(), 0xffaa0000u);
    // The fifth box wrote to index 0; its own colour must still be the initial one.
    EXPECT_EQ (config.getChannelColours()[4], initial[4]);

    // A box beyond a short stored list paints black and pads the list with the initial colours.
    config.setProperty (VxLib::Keys::ChannelCombinerMode, 1);
    // Two colours for a box at index 4: reading past the end gives opaque black, and reading alone
    // does not lengthen the list.
    config.setChannelColours ({ juce::Colour (0xff010203), juce::Colour (0xff040506) });
    runMessageLoopFor (30);
    EXPECT_EQ (fifth.getChannelIndex(), 4);
    EXPECT_EQ (fifth.getChannelColour().getARGB(), 0xff000000u);
    pickColour (fifth, juce::Colour (0xff00bb00));
    const auto colours = config.getChannelColours();
    // Padded just as far as the edited index: 0 and 1 are kept, 2 and 3 come from the initial
    // colours, and 4 is the one picked.
    ASSERT_EQ (colours.size(), 5);
    EXPECT_EQ (colours[0].getARGB(), 0xff010203u);
    EXPECT_EQ (colours[2], initial[2]);
    EXPECT_EQ (colours[3], initial[3]);
    EXPECT_EQ (colours[4].getARGB(), 0xff00bb00u);
}

// Destroys a panel while its picker is open. The picker works on a box inside the panel, so it
// must not outlive it.
TEST (ColourBox, ClosingThePanelDismissesTheOpenColourMenuFirst)
{
    VxLib::SpectrumAnalyzerConfiguration config;
    // Held by pointer so the test can destroy it early; the configuration above stays alive
    // throughout.
    auto panel = std::make_unique<VxLib::SpectrumSetupComponent> (config, "Owner", true, true, nullptr);
    panel->setSize (400, 300);
    // The other tests do without a window, but isShowing, used below, is true only for a component
    // inside one that is on screen.
    panel->addToDesktop (0);
    panel->setVisible (true);
    runMessageLoopFor (30);

    panel->colourBoxes[0]->openColourMenu();
    // The menu appears through the message loop. Waiting for it makes sure that the panel is
    // closed with the picker really open.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->colourBoxes[0]->getColourSelector()->isShowing(); }));

    panel.reset();
    // Dismissing a menu completes through messages, so they are run before the modal components
    // are counted.
    runMessageLoopFor (50);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
} // namespace plakoris::test
