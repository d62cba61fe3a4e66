// The file-based preset browser on the equalizer, the first real client: its installed
// factory presets list, step with wrap-around and load the band settings they hold; a user
// preset saved from an edit loads back; A/B switches between two settings.

#include "../skins/SkinTestSupport.h"
#include "ChromeTestSupport.h"
#include "chrome/PluginPresetBox.h"
#include "equalizer/EqualizerPlugin.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using plakoris::test::runMessageLoopUntil;
using VxLib::EqualizerPlugin;
using VxLib::PluginPresetBox;

namespace
{
// The fades around loads are the processor framework's and tested with it; here they only
// cost time.
struct QuietEqualizer : public EqualizerPlugin
{
    bool fadesOnPresetLoad() const override { return false; }
};

std::vector<float> parameterValues (EqualizerPlugin& eq)
{
    std::vector<float> values;
    for (auto* p : eq.getParameters())
        values.push_back (p->getValue());
    return values;
}

void stepAndWait (EqualizerPlugin& eq, PluginPresetBox& box, bool forward)
{
    plakoris::test::CountingChangeListener loads (eq.presetChangeBroadcaster);
    box.stepPreset (forward);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return loads.count > 0 && box.isIdle(); }));
}
} // namespace

TEST (EqualizerPresetBrowsing, FactoryAndUserPresetsStepLoadAndCompare)
{
    QuietEqualizer eq;
    eq.prepareToPlay (48000.0, 256);
    const juce::File folder (eq.presetFolder);
    ASSERT_TRUE (folder.isDirectory());

    PluginPresetBox box (eq);
    box.setSize (300, 500);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! box.isScanning(); }));
    const auto count = box.getNumPresets();
    ASSERT_GE (count, 3);

    // Only factory presets so far, the default one first.
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE (box.isFactoryPreset (i)) << box.getPresetPath (i);
    EXPECT_EQ (box.getPresetPath (0), "Factory Presets/Default.TovennaEqualizerPreset");

    // Without an active preset, either direction starts at the first.
    eq.setActivePresetName ({});
    stepAndWait (eq, box, false);
    EXPECT_EQ (eq.getActivePresetName(), box.getPresetPath (0));

    // Forward to the next, which changes the bands; from the last around to the first and
    // back again.
    const auto first = parameterValues (eq);
    stepAndWait (eq, box, true);
    EXPECT_EQ (eq.getActivePresetName(), box.getPresetPath (1));
    EXPECT_NE (parameterValues (eq), first);

    eq.setActivePresetName (box.getPresetPath (count - 1));
    stepAndWait (eq, box, true);
    EXPECT_EQ (eq.getActivePresetName(), box.getPresetPath (0));
    EXPECT_EQ (parameterValues (eq), first);
    stepAndWait (eq, box, false);
    EXPECT_EQ (eq.getActivePresetName(), box.getPresetPath (count - 1));

    // An edit saved as a user preset lists before the factory presets and loads back.
    const auto index = EqualizerPlugin::outputGainParameterIndex;
    eq.setParameterNotifyingHost (index, 0.3f);
    const auto edited = parameterValues (eq);
    ASSERT_TRUE (box.addPreset ("Mine #test").saved);
    EXPECT_EQ (box.getPresetPath (0), "Mine #test.TovennaEqualizerPreset");
    EXPECT_EQ (box.getActivePresetDisplayName(), "Mine #test");

    stepAndWait (eq, box, true); // the factory default
    EXPECT_NE (parameterValues (eq), edited);
    stepAndWait (eq, box, false);
    EXPECT_EQ (eq.getActivePresetName(), "Mine #test.TovennaEqualizerPreset");
    EXPECT_EQ (parameterValues (eq), edited);

    // A/B: the other slot starts as the state the processor was built with.
    const auto aState = parameterValues (eq);
    const bool wasA = eq.isABStateA();
    eq.toggleABState();
    EXPECT_NE (eq.isABStateA(), wasA);
    EXPECT_NE (parameterValues (eq), aState);
    eq.toggleABState();
    EXPECT_EQ (parameterValues (eq), aState);

    box.deletePreset (0);
    EXPECT_FALSE (folder.getChildFile ("Mine #test.TovennaEqualizerPreset").exists());
}
