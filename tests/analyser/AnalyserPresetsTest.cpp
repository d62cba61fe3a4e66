/*
 * Drives the analyser's preset store and the setup panel's preset selector against real files,
 * which sit below a temporary home directory. Presets go in through a panel or a Store, reach the
 * disk through a delayed save, and are read back by a separate reader, so what is compared is the
 * stored data and not the panel's memory. The configuration is the state both sides share:
 * selecting a preset writes into it, and its active name and modified mark tell what happened.
 * Saving and settling run on the message loop, so checks that depend on them must let it run
 * first.
 */
#include "analyser/setup/SpectrumAnalyzerPresets.h"
#include "analyser/setup/SpectrumSetupComponent.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/PluginProperties.h"
#include "support/ProgramHome.h"
#include "support/TestArtefacts.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace plakoris::test
{
namespace
{
namespace Keys = VxLib::Keys;
using Store = VxLib::SpectrumAnalyzerConfigurationSharedProperties::SpectrumAnalyzerProperties;
using Panel = VxLib::SpectrumSetupComponent;

// Every analyser panel of this program keeps its presets below a temporary HOME.
[[maybe_unused]] const bool homeMade = (programTestHome(), true);

/** The user presets in an owner's file on disk. */
juce::StringArray readPresetsOnDisk (const juce::String& owner)
{
    // A fresh properties object on each call takes the value from the file, so an open panel's
    // unsaved changes don't show up here.
    VxLib::PluginProperties file (Store::getFileNameFor (owner), "Velmora", "~", true);
    Store reader;
    juce::StringArray names;

    if (reader.readUserPresets (file.propertiesFile->getValue ("Presets")))
        for (int i = 0; i < reader.getNumPresets(); ++i)
            names.add (reader.getPresetNameAt (i));

    return names;
}

/** The user presets on disk once the file's delayed save has written the expected ones
    (or the hang bound passed): the save runs on the file's timer. */
juce::StringArray presetsOnDisk (const juce::String& owner, const juce::StringArray& expected)
{
    // The wait's result is dropped on purpose: after a timeout the second read returns what is
    // really there, and the caller's comparison prints both lists.
    runMessageLoopUntil ([&] { return readPresetsOnDisk (owner) == expected; });
    return readPresetsOnDisk (owner);
}

// Names in the selector's own order, user presets ahead of the factory ones, so a position here is
// also the index the selector's calls take.
juce::StringArray listed (Panel::PresetSelector& selector)
{
    juce::StringArray names;
    for (int i = 0; i < selector.getNumPresets(); ++i)
        names.add (selector.getPresetName (i));
    return names;
}

// Gives -1 for a name that isn't listed. Look the index up right before use, because adding or
// deleting a user preset shifts the ones behind it.
int indexOf (Panel::PresetSelector& selector, const juce::String& name)
{
    return listed (selector).indexOf (name);
}

// Keeps one panel open for a scope; leaving the scope closes it. The configuration is passed in by
// the caller and has to outlive this object.
struct PanelOf
{
    PanelOf (VxLib::SpectrumAnalyzerConfiguration& config, const juce::String& owner, bool keepRange = true)
        : panel (std::make_unique<Panel> (config, owner, keepRange, true, nullptr))
    {
        panel->setSize (400, 300);
        // Gives messages posted by construction and resizing a chance to run before a test looks
        // at the selector.
        runMessageLoopFor (30);
    }

    Panel::PresetSelector& selector() { return *panel->presetSelector; }
    std::unique_ptr<Panel> panel;
};
} // namespace

TEST (AnalyserPresets, UserPresetsReachTheDiskAtOnceAndReopenWithoutDuplicates)
{
    const juce::String owner = "Presets Owner A";
    const auto factory = Store::getFactoryPresetNames();
    VxLib::SpectrumAnalyzerConfiguration config;

    {
        PanelOf open (config, owner);
        EXPECT_EQ (listed (open.selector()), factory);

        for (int i = 0; i < factory.size(); ++i)
        {
            EXPECT_TRUE (open.selector().isFactoryPreset (i));
            EXPECT_EQ (open.selector().getPresetGroup (i), "Factory Presets");
        }

        // The value 5 marks the state that "Mine" is saved from; the reopened panel has to bring
        // it back after the gap was set to 0.
        config.setProperty (Keys::GapSize, 5);
        const auto answer = open.selector().addPreset ("Mine");
        EXPECT_TRUE (answer.saved);
        EXPECT_EQ (listed (open.selector())[0], "Mine");
        EXPECT_EQ (open.selector().getPresetGroup (0), "");
        EXPECT_EQ (config.getActivePresetName(), "Mine");

        // On disk while the panel is still open; the only preset written.
        EXPECT_EQ (presetsOnDisk (owner, juce::StringArray ("Mine")), juce::StringArray ("Mine"));

        // New user presets join behind the earlier ones, so the file holds "Mine", then "Second".
        open.selector().addPreset ("Second");
        EXPECT_EQ (presetsOnDisk (owner, juce::StringArray ("Mine", "Second")), juce::StringArray ("Mine", "Second"));
        open.selector().deletePreset (indexOf (open.selector(), "Second"));
        EXPECT_EQ (presetsOnDisk (owner, juce::StringArray ("Mine")), juce::StringArray ("Mine"));
    }

    {
        // The same configuration and owner with a new panel: factory presets written to the file
        // by mistake would be listed twice here.
        PanelOf reopened (config, owner);
        auto expected = factory;
        expected.insert (0, "Mine");
        EXPECT_EQ (listed (reopened.selector()), expected);

        // The stored preset holds the state it was saved from.
        config.setProperty (Keys::GapSize, 0);
        // Index 0 is "Mine", the one user preset, in front of the factory presets.
        reopened.selector().selectPreset (0);
        EXPECT_EQ (config.getGapSize(), 5);
    }

    // Another owner's file holds nothing of the first one's, in a store that served both.
    Store store;
    store.openForOwner (owner);
    // Five is "Mine" plus the four factory presets; the other owner's store below starts with just
    // those four.
    EXPECT_EQ (store.getNumPresets(), 5);
    store.openForOwner ("Presets Owner B");
    EXPECT_EQ (store.getNumPresets(), 4);
    // The last argument false makes it a user preset, so it gets written. The checks that follow
    // cover both files, since a store still bound to the first owner would change the wrong one.
    store.addPreset (config.copyState(), "Only B", false);
    EXPECT_EQ (presetsOnDisk ("Presets Owner B", juce::StringArray ("Only B")), juce::StringArray ("Only B"));
    EXPECT_EQ (presetsOnDisk (owner, juce::StringArray ("Mine")), juce::StringArray ("Mine"));
}

TEST (AnalyserPresets, LoadingKeepsTheDisplayRangeOnlyWhenAsked)
{
    // Both rounds use the same owner but a new configuration and panel, so the range set in the
    // first can't leak into the second.
    for (const bool keep : { true, false })
    {
        SCOPED_TRACE (keep);
        VxLib::SpectrumAnalyzerConfiguration config;
        PanelOf open (config, "Presets Owner Range", keep);
        config.setProperty (Keys::DisplayMinDb, -90.0);
        config.setProperty (Keys::DisplayMaxDb, -6.0);
        runMessageLoopFor (30);

        // With keep true the range stays at -90 to -6 dB; with false the load turns it into -72 to
        // -12 dB. The mode, bands and hold must change in both rounds.
        open.selector().selectPreset (indexOf (open.selector(), "Analog Stereo, 8 Bands/Octave, Steepness 12dB + Hold"));
        EXPECT_EQ (config.getAnalzerMode(), 2);
        EXPECT_EQ (config.getBandsPerOctave(), 8);
        EXPECT_TRUE (config.getHoldOn());
        EXPECT_EQ (config.getDisplayMinDb(), keep ? -90.0f : -72.0f);
        EXPECT_EQ (config.getDisplayMaxDb(), keep ? -6.0f : -12.0f);
    }
}

TEST (AnalyserPresets, FactoryPresetsHoldTheirSettings)
{
    VxLib::SpectrumAnalyzerConfiguration config;
    // Restores the tree straight into a configuration, with no panel or file between, so a failure
    // here points at the preset's contents or the restore itself.
    config.restoreFromValueTree (Store::makeFactoryPreset (1), false);
    EXPECT_EQ (config.getIsMidOrSideProcessing().elements, juce::Array<int> ({ 2, 3 }));
    EXPECT_EQ (config.getWhichInputChannelsToUse().elements, juce::Array<int> ({ 0, 0 }));
    EXPECT_EQ (config.getCorrespondingMidOrSideChannelID().elements, juce::Array<int> ({ 1, 1 }));
    EXPECT_EQ (config.getChannelColours()[0].getARGB(), 0xffff0000u);
    EXPECT_EQ (config.getChannelColours()[1].getARGB(), 0xff00ff00u);

    const auto mid = Store::makeFactoryPreset (3);
    // The type is checked as well as the value, because a var that holds an int or a string could
    // still convert to the expected number.
    EXPECT_TRUE (mid.getProperty (Keys::Smoothing).isDouble());
    // The stored double is a widened float, about 0.1000000015, so an exact comparison with the
    // literal 0.1 would fail.
    EXPECT_EQ ((double) mid.getProperty (Keys::SmoothingAvg), (double) 0.1f);
    EXPECT_TRUE (mid.getProperty (Keys::HoldOn).isBool());
    EXPECT_TRUE (mid.getProperty (Keys::NumInputChannels).isInt());
    // The property has to be absent, which differs from being present with a default value.
    EXPECT_FALSE (Store::makeFactoryPreset (0).hasProperty (Keys::AnalzerMode));
}

TEST (AnalyserPresets, ActivePresetFollowsTheSettleTimeAndSurvivesAnEqualizerPreset)
{
    VxLib::SpectrumAnalyzerConfiguration config;

    // The processor's first restored state brings the surviving tree; later ones do not.
    juce::ValueTree project (Keys::SpectrumAnalyzerConfiguration);
    // A ValueTree is a reference to shared data: once appended, a later change through this handle
    // is also seen in the project tree.
    juce::ValueTree resistant (Keys::SpectrumAnalyzerConfigurationResistant);
    resistant.setProperty (Keys::ActivePresetName, "From Project", nullptr);
    project.appendChild (resistant, nullptr);
    config.restoreFromValueTree (project, true);
    EXPECT_EQ (config.getActivePresetName(), "From Project");

    PanelOf open (config, "Presets Owner Active");
    auto& selector = open.selector();
    const int index = indexOf (selector, "FFT Mid (Red) / Side (Green)");
    selector.selectPreset (index);
    EXPECT_EQ (config.getActivePresetName(), "FFT Mid (Red) / Side (Green)");
    // The name changes at once, while the settle time is still running; edits meant to mark the
    // preset as modified must come after it.
    EXPECT_FALSE (selector.isSettled());

    // The load's own change leaves no mark once the settle time is over.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return selector.isSettled(); }));
    EXPECT_FALSE (config.isActivePresetModified());

    // The synchronous notification runs the slider's listeners before the call returns; the short
    // loop then lets any posted follow-up arrive.
    open.panel->gapSlider.setValue (3.0, juce::sendNotificationSync);
    runMessageLoopFor (30);
    EXPECT_TRUE (config.isActivePresetModified());

    // An equalizer preset carries its own state, surviving tree included; the name stays.
    resistant.setProperty (Keys::ActivePresetName, "Equalizer Preset", nullptr);
    // The project tree now says "Equalizer Preset" through the shared child. This second restore
    // must leave both the name and the modified mark alone, unlike the first restore above.
    config.restoreFromValueTree (project, true);
    EXPECT_EQ (config.getActivePresetName(), "FFT Mid (Red) / Side (Green)");
    EXPECT_TRUE (config.isActivePresetModified());
}

TEST (AnalyserPresets, DamagedStoredValuesLeaveTheListAsItWas)
{
    // No owner is opened, so the store starts empty and its list holds just the two presets added
    // here.
    Store store;
    store.addPreset (Store::makeFactoryPreset (2), "Kept", false);
    store.addPreset (Store::makeFactoryPreset (0), "Factory", true);
    const auto before = store.encodeUserPresets();

    const auto valid = before;
    // The length 11 counts four bytes and seven letters and leaves out the literal's terminating
    // zero.
    juce::MemoryBlock junk ("\x01\x02\x03\x04garbage", 11);
    juce::MemoryBlock otherTree;
    {
        // The stream's destructor trims the block to the bytes written, so the block may be
        // encoded only after this scope ends.
        juce::MemoryOutputStream out (otherTree, false);
        juce::ValueTree ("NotPresets").writeToStream (out);
    }

    const juce::String damaged[] = {
        "", "not Base64 at all !!!", junk.toBase64Encoding(), valid.substring (0, valid.length() / 2),
        otherTree.toBase64Encoding(),
    };

    // The same store takes the values one after another, so a partial read from one of them would
    // also show in the next round.
    for (const auto& value : damaged)
    {
        SCOPED_TRACE (value);
        EXPECT_FALSE (store.readUserPresets (value));
        EXPECT_EQ (store.encodeUserPresets(), before);
        EXPECT_EQ (store.getNumPresets(), 2);
    }

    // A list that carries factory presets or foreign trees keeps only the user presets.
    juce::ValueTree list ("Presets");
    // Two trees of the same type and content, told apart by the IsFactory property: the one
    // without it counts as a user preset.
    auto user = Store::makeFactoryPreset (1);
    user.setProperty ("PresetName", "User", nullptr);
    auto fake = Store::makeFactoryPreset (1);
    fake.setProperty ("PresetName", "Old Factory", nullptr);
    fake.setProperty ("IsFactory", true, nullptr);
    list.appendChild (user, nullptr);
    list.appendChild (fake, nullptr);
    list.appendChild (juce::ValueTree ("Stranger"), nullptr);
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        list.writeToStream (out);
    }

    // A valid list replaces the user presets instead of adding to them: "Kept" goes, "User" takes
    // its place, and the store's own factory preset stays behind it.
    EXPECT_TRUE (store.readUserPresets (block.toBase64Encoding()));
    ASSERT_EQ (store.getNumPresets(), 2);
    EXPECT_EQ (store.getPresetNameAt (0), "User");
    EXPECT_EQ (store.getPresetNameAt (1), "Factory");
    EXPECT_TRUE (store.isFactoryPresetAt (1));
}
// A preset name longer than its row ends in "..." inside the row; a short one is drawn whole.
TEST (AnalyserPresets, NamesFitTheirRowsOrEndInAnEllipsis)
{
    VxLib::SpectrumAnalyzerConfiguration config;
    PanelOf panel (config, "Row Test");
    auto& selector = panel.selector();
    runMessageLoopUntil ([&] { return selector.getItems().size() >= 4; });
    ASSERT_GE (selector.getItems().size(), 4);

    // Has to match the font the rows draw with, or the count of long names means nothing.
    const juce::Font font (15.0f);
    int longNames = 0;

    for (auto* item : selector.getItems())
    {
        const auto name = selector.getPresetName (item->getPresetIndex());
        SCOPED_TRACE (name);
        const int w = item->getWidth(), h = item->getHeight();
        ASSERT_GT (w, 2 * h);
        // The text area leaves one row height free on each side. A row of 300 by 30 gives x 30 and
        // width 240 - 5 = 235, so its right edge is 265 and the ink check covers columns 266 to
        // 299.
        const juce::Rectangle<int> textArea (h, 5, juce::jmax (w - 2 * h, 5) - 5, h - 5);
        longNames += font.getStringWidthFloat (name) > (float) textArea.getWidth() ? 1 : 0;

        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            // The graphics context must be gone before the pixels are read. Calling paint directly
            // draws the row without its child components, so a child's ink can't be mistaken for
            // text.
            juce::Graphics g (image);
            item->paint (g);
        }
        keepTestArtefact (image, "AnalyserPresetRow" + juce::String (item->getPresetIndex()));

        // No ink right of the text area (where the text would run under the options button).
        int beyond = 0;
        // Alpha up to 64 of 255 is let through, so the faint edge of a smoothed glyph doesn't
        // count as ink.
        for (int y = 0; y < h; ++y)
            for (int x = textArea.getRight() + 1; x < w; ++x)
                beyond += image.getPixelAt (x, y).getAlpha() > 0x40 ? 1 : 0;
        EXPECT_EQ (beyond, 0);
    }

    // Without a name that is too long, the ink check would pass without ever testing the
    // shortening.
    EXPECT_GE (longNames, 1) << "the fourth factory preset's name is longer than its row";
}
} // namespace plakoris::test
