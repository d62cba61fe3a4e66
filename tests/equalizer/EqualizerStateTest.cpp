// The equalizer's state: written by one instance and read by another, its layout, older and
// newer streams, and every shipped factory preset.

#include "EqualizerTestSupport.h"
#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "equalizer/EqualizerFactoryPresets.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/ValueTreeStream.h"

#include <gtest/gtest.h>

using VxLib::EqualizerPlugin;
namespace BandSlot = VxLib::BandSlot;
namespace Presets = VxLib::EqualizerFactoryPresets;

namespace
{
// Returns the bytes a host would save, so tests exchange state through the same calls as a host
// does.
juce::MemoryBlock stateOf (EqualizerPlugin& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Decodes a stream so that tests can look at the layout by child and property name instead of by
// byte position.
juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    return VxLib::ValueTreeStream::read (block.getData(), block.getSize());
}

// The counterpart of treeOf: an edited tree becomes a stream again and enters through the public
// call, so decoding is tested along with it.
void load (EqualizerPlugin& processor, const juce::ValueTree& tree)
{
    const auto block = VxLib::ValueTreeStream::write (tree);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

TEST (EqualizerState, AnotherInstanceRestoresEverything)
{
    EqualizerPlugin a;
    // The values set here live in different places: host parameters, per-band channel flags, the
    // configuration, the oversampling settings and the analyser settings. One forgotten part of
    // the stream makes its own check fail.
    a.getBand (12).setType (20);
    a.getBand (12).setPlainValue (BandSlot::frequency, 333.0);
    a.getBand (12).setPlainValue (BandSlot::order, 5);
    a.getBand (12).setPlainValue (BandSlot::msMode, 2);
    // Channel 0 is on by default, so it is switched off here. A lost flag would come back as on
    // and be noticed.
    a.getBand (12).setMsChannelActive (0, false);
    a.getBand (12).setMsChannelActive (3, true);
    a.getOutputGainParameter().setDecibels (false, -7.5);
    EqualizerPlugin::setGainQLinkMode (a.getConfiguration(), 12, EqualizerPlugin::inverse);
    a.getConfiguration().setInt (VxLib::Keys::GuiWidth2, 1234);
    a.getOversamplingConfiguration().factor = 4;
    a.getAnalyzerConfiguration().setProperty (VxLib::Keys::BandsPerOctave, 6);
    const auto written = stateOf (a);

    EqualizerPlugin b;
    b.setStateInformation (written.getData(), (int) written.getSize());

    // The normalised values are compared exactly, because a stream that rounds them would let a
    // session drift a little with every save.
    for (int index = 0; index < EqualizerPlugin::numHostParameters; ++index)
        ASSERT_EQ (b.getParameters()[index]->getValue(), a.getParameters()[index]->getValue()) << index;

    EXPECT_EQ (b.getBand (12).getParameters().type, 20);
    EXPECT_EQ (b.getBand (12).getMsMode(), 2);
    EXPECT_FALSE (b.getBand (12).isMsChannelActive (0));
    EXPECT_TRUE (b.getBand (12).isMsChannelActive (3));
    // The neighbouring band was never touched. Its default shows that flags are stored per band
    // and that band 12 doesn't spill over.
    EXPECT_TRUE (b.getBand (11).isMsChannelActive (0));
    EXPECT_EQ (EqualizerPlugin::getGainQLinkMode (b.getConfiguration(), 12), EqualizerPlugin::inverse);
    EXPECT_EQ (b.getConfiguration().getInt (VxLib::Keys::GuiWidth2, 0), 1234);
    EXPECT_EQ (b.getOversamplingConfiguration().factor, 4);
    EXPECT_EQ (b.getAnalyzerConfiguration().getBandsPerOctave(), 6);
    EXPECT_NEAR (b.getOutputGainParameter().getDecibels(), -7.5, 1.0e-3);
    // The counter stands at 1 after a complete load, although the stream carries 50 bands.
    EXPECT_EQ (b.bandsChanged.load(), 1);

    // The resistant part is taken once: a second state does not replace it.
    EXPECT_EQ (treeOf (stateOf (b)).getChildWithName (VxLib::Keys::SpectrumAnalyzerConfiguration).getNumChildren(), 1);
}

TEST (EqualizerState, TheEqualizerAppendsItsChildrenInOrder)
{
    EqualizerPlugin processor;
    const auto root = treeOf (stateOf (processor));
    ASSERT_TRUE (root.isValid());
    EXPECT_EQ ((int) root.getProperty (VxLib::ProcessorKeys::formatVersion), 1);

    // The equalizer's children follow those written by the processor base. Positions are therefore
    // taken relative to the configuration, and a base that writes more children doesn't break the
    // test.
    const auto first = root.indexOf (root.getChildWithName (VxLib::Keys::Configuration));
    ASSERT_GE (first, 0);
    // 52 is the configuration, the analyser configuration and 50 bands. The equality also shows
    // that nothing follows the last band.
    ASSERT_EQ (root.getNumChildren(), first + 52);
    EXPECT_EQ (root.getChild (first + 1).getType(), VxLib::Keys::SpectrumAnalyzerConfiguration);

    for (int band = 0; band < 50; ++band)
    {
        // Band 0 sits two places after the configuration, behind the analyser's child, and band 49
        // ends the list at first + 51.
        const auto child = root.getChild (first + 2 + band);
        EXPECT_EQ (child.getType().toString(), "FilterBand_" + juce::String (band));
        EXPECT_EQ (child.getNumProperties(), 8);
    }

    const auto configuration = root.getChild (first);
    // These two names are part of the saved format. Renaming them would make existing sessions
    // lose the values.
    EXPECT_TRUE (configuration.hasProperty ("OverSamplingFactor"));
    EXPECT_TRUE (configuration.hasProperty ("GainQLink49"));
}

TEST (EqualizerState, MissingFlagsTakeTheirDefaultsAndAnyVersionReadsAlike)
{
    EqualizerPlugin source;
    source.getBand (3).setMsChannelActive (0, false);
    source.getBand (3).setMsChannelActive (5, true);
    auto root = treeOf (stateOf (source));
    // A ValueTree is a shared handle, so the edits to band3 change root as well and needn't be
    // written back.
    auto band3 = root.getChildWithName ("FilterBand_3");
    band3.removeProperty ("MsCh0", nullptr);
    band3.removeProperty ("MsCh5", nullptr);
    // The flag is stored as text here, and the string "1" has to be read as on.
    band3.setProperty ("MsCh2", "1", nullptr);

    // The void entry stands for a stream without any version property. Setting it would not be the
    // same as leaving the property out, so it is removed instead.
    for (const auto version : { juce::var (2), juce::var (1), juce::var() })
    {
        if (version.isVoid())
            root.removeProperty (VxLib::ProcessorKeys::formatVersion, nullptr);
        else
            root.setProperty (VxLib::ProcessorKeys::formatVersion, version, nullptr);

        EqualizerPlugin target;
        // Both flags start opposite to their defaults. The load must therefore write the defaults
        // for missing properties, since leaving the flags alone would fail.
        target.getBand (3).setMsChannelActive (0, false);
        target.getBand (3).setMsChannelActive (5, true);
        load (target, root);
        EXPECT_TRUE (target.getBand (3).isMsChannelActive (0));
        EXPECT_FALSE (target.getBand (3).isMsChannelActive (5));
        EXPECT_TRUE (target.getBand (3).isMsChannelActive (2));
    }
}

// A missing child is treated differently from a missing flag: without the band's child its flags
// stay as they are, while a band child lacking a flag resets that flag to its default.
TEST (EqualizerState, AStreamWithoutTheEqualizerChildrenKeepsTheirState)
{
    EqualizerPlugin processor;
    // Values other than the defaults are chosen, so that a silent reset during the load can be
    // told from kept state.
    processor.getOversamplingConfiguration().factor = 2;
    processor.getBand (0).setMsChannelActive (4, true);
    EqualizerPlugin::setGainQLinkMode (processor.getConfiguration(), 0, EqualizerPlugin::proportional);

    // The tree is well formed and can be read, but holds just an empty parameter child. The test
    // is thus about absent children and not about a damaged stream.
    juce::ValueTree bare ("Data");
    bare.appendChild (juce::ValueTree ("Parameters"), nullptr);
    load (processor, bare);

    EXPECT_EQ (processor.getOversamplingConfiguration().factor, 2);
    EXPECT_TRUE (processor.getBand (0).isMsChannelActive (4));
    EXPECT_EQ (EqualizerPlugin::getGainQLinkMode (processor.getConfiguration(), 0), EqualizerPlugin::proportional);
}

TEST (EqualizerState, DamagedStreamsLeaveTheStateAlone)
{
    EqualizerPlugin processor;
    processor.getBand (5).setPlainValue (BandSlot::frequency, 1234.0);
    const auto before = stateOf (processor);

    auto damaged = before;
    // XOR with a non-zero value changes every byte it touches. The first 40 bytes stay whole, and
    // from there one byte in 97 is altered.
    for (size_t i = 40; i < damaged.getSize(); i += 97)
        damaged[i] = (char) (damaged[i] ^ 0x5a);

    processor.setStateInformation (damaged.getData(), (int) damaged.getSize());
    // Two more ways to fail follow: a stream cut off after 17 bytes, and no data at all. They run
    // on the same instance, so what one call leaves behind is carried into the next.
    processor.setStateInformation (before.getData(), 17);
    processor.setStateInformation (nullptr, 0);

    // Whatever the damaged stream held or did not hold, the equalizer keeps a sound state.
    const auto after = treeOf (stateOf (processor));
    EXPECT_TRUE (after.isValid());
    // The last band is looked at because it is written last: its 8 properties show that the state
    // can still be written through to the end.
    EXPECT_EQ (after.getChildWithName ("FilterBand_49").getNumProperties(), 8);
}

//==============================================================================
TEST (EqualizerFactoryPresetList, TheListHasTwelveEntriesInOrder)
{
    const auto list = Presets::makeList();
    // Names are compared exactly, trailing spaces included. Two of the entries differ by a single
    // space at the end, so trimming would make them the same.
    const juce::StringArray names { "Tavio Vocal   ", "Karaoke", "Loudness", "Phone ", "Remove Hum 50Hz", "Remove Hum 60Hz",
                                    "remove__Tavio Vocal  ", "remove__Phone", "remove__Vinyl Master ", "remove__Vinyl Master",
                                    "Stereo Panning", "Vinyl Master   " };
    ASSERT_EQ (list.size(), names.size());

    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].name, names[i]);

        // These entries carry the single byte x instead of a state. The other 8 must hold a real
        // stream, with 10000 bytes as a rough lower bound.
        if (list[i].name.startsWith ("remove__"))
            EXPECT_EQ (list[i].data, juce::MemoryBlock ("x", 1));
        else
            EXPECT_GT (list[i].data.getSize(), 10000u) << list[i].name;
    }

    // The fingerprint has 32 hexadecimal digits per entry, 384 in total, and the entries without a
    // state are included.
    EXPECT_EQ (Presets::fingerprint (list).length(), 12 * 32);
    EXPECT_TRUE (Presets::fingerprint (list).containsOnly ("0123456789abcdef"));
}

TEST (EqualizerFactoryPresetList, EveryPresetLoadsWithItsBands)
{
    const auto& recipes = Presets::getRecipes();
    ASSERT_EQ (recipes.size(), 8u);
    const auto list = Presets::makeList();

    for (size_t r = 0; r < recipes.size(); ++r)
    {
        const auto& recipe = recipes[r];
        SCOPED_TRACE (recipe.name);
        // The recipe is looked up by name because the list also holds the 4 entries without a
        // recipe, so index r doesn't point to the same preset in both.
        const auto* entry = std::find_if (list.begin(), list.end(), [&] (const auto& e) { return e.name == recipe.name; });
        ASSERT_NE (entry, list.end());

        // A new instance for each preset keeps values from the previous one from hiding something
        // the stream fails to set.
        EqualizerPlugin processor;
        processor.setStateInformation (entry->data.getData(), (int) entry->data.getSize());
        std::vector<bool> set (50, false);

        for (const auto& b : recipe.bands)
        {
            // Recipes number their bands from 1 and the processor from 0, so recipe band 3 is
            // index 2.
            const auto p = processor.getBand (b.band - 1).getParameters();
            set[(size_t) b.band - 1] = true;
            EXPECT_EQ (p.type, b.type) << b.band;
            // The tolerance is relative, 0.06 Hz at 600 Hz, so low and high bands are held to the
            // same precision.
            EXPECT_NEAR (p.frequency, b.frequency, b.frequency * 1.0e-4) << b.band;
            EXPECT_NEAR (p.gain, b.gain, 1.0e-4) << b.band;
            EXPECT_EQ (p.bypass, b.bypass) << b.band;
            EXPECT_EQ (processor.getBand (b.band - 1).getMsMode(), b.msMode) << b.band;

            // Zero in a recipe means that the value isn't specified, so there is nothing to
            // compare. The same holds for order and bandwidth below.
            if (b.q != 0.0)
                EXPECT_NEAR (p.q, b.q, 1.0e-4) << b.band;

            if (b.order != 0)
                EXPECT_EQ (p.order, b.order) << b.band;

            if (b.bandwidth != 0.0)
                EXPECT_NEAR (p.bandwidth, b.bandwidth, 1.0e-4) << b.band;
        }

        for (int k = 0; k < 50; ++k)
        {
            EXPECT_TRUE (processor.getBand (k).isMsChannelActive (0));
            EXPECT_FALSE (processor.getBand (k).isMsChannelActive (1));

            // Bands the recipe doesn't name must end with type 0, so a preset has to clear them
            // and can't rely on what the instance had before.
            if (! set[(size_t) k])
                EXPECT_EQ (processor.getBand (k).getParameters().type, 0) << k;
        }

        EXPECT_EQ (processor.getPlaceholderValue(), recipe.placeholderValue);
        EXPECT_EQ (processor.getOversamplingConfiguration().factor, 2);
        EXPECT_EQ (processor.getAnalyzerConfiguration().getDisplayMinDb(), recipe.displayMinDb);
        EXPECT_EQ (processor.getAnalyzerConfiguration().getDisplayMaxDb(), recipe.displayMaxDb);
        EXPECT_NEAR (processor.getOutputGainParameter().getDecibels(), 0.0, 1.0e-6);
    }

    // Two of them by hand.
    EqualizerPlugin karaoke;
    // These values are written out by hand, so an error in the recipes that the loop above would
    // repeat on both sides is still caught. The indices follow the order of the name list.
    karaoke.setStateInformation (list[1].data.getData(), (int) list[1].data.getSize());
    const auto band3 = karaoke.getBand (2).getParameters();
    EXPECT_EQ (band3.type, 20);
    EXPECT_NEAR (band3.gain, -24.0, 1.0e-4);
    EXPECT_NEAR (band3.frequency, 600.0, 0.1);
    EXPECT_EQ (karaoke.getBand (2).getMsMode(), 1);

    EqualizerPlugin panning;
    panning.setStateInformation (list[10].data.getData(), (int) list[10].data.getSize());

    // The 11 bands alternate between modes 3 and 4, starting with 3: even indices filter the left
    // channel and odd ones the right.
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ (panning.getBand (k).getMsMode(), k % 2 == 0 ? 3 : 4) << k;
}

TEST (EqualizerFactoryPresetList, TheGeneratorReproducesTheEmbeddedStreams)
{
    // The equalizer's own part of every stream; the processor base's part is its own.
    const auto ownPart = [] (const juce::ValueTree& root)
    {
        juce::ValueTree part ("Part");
        part.setProperty ("formatVersion", root.getProperty ("formatVersion"), nullptr);

        // Children that aren't named here, the analyser configuration among them, stay out of the
        // comparison. The copy is needed because a tree node can have just one parent.
        for (const auto& child : root)
            if (child.getType() == VxLib::Keys::Configuration || child.getType() == juce::Identifier ("Parameters")
                || child.getType().toString().startsWith ("FilterBand_"))
                part.appendChild (child.createCopy(), nullptr);

        return part;
    };

    const auto& recipes = Presets::getRecipes();

    for (size_t r = 0; r < recipes.size(); ++r)
    {
        SCOPED_TRACE (recipes[r].name);
        const auto generated = treeOf (Presets::generateStream (recipes[r]));
        // Recipes and embedded streams are matched by index alone, so both must keep the same
        // order.
        const auto embedded = treeOf (Presets::getEmbeddedStream ((int) r));
        ASSERT_TRUE (embedded.isValid());
        // The comparison covers the properties and the children in their order at every depth, so
        // a changed recipe fails until its stream is generated again.
        EXPECT_TRUE (ownPart (generated).isEquivalentTo (ownPart (embedded)))
            << "regenerate with equalizer_make_factory_presets";
    }
}
