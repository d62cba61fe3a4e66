/*
 * Checks the format and its wrapper from the outside: a description goes in, a wrapped processor
 * comes out, and the tests compare what the wrapper reports with what its inner processor holds.
 * Creation and refusal come first, then channel counts, state and the editor. Two tests register
 * processor types of their own with addProcessorType before asking for them by name, which gives
 * them a state block and an editor whose contents they control.
 */
#include "HostingTestSupport.h"

#include "hosting/AmplifierPlugin.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "foundation/ValueTreeStream.h"

#include <gtest/gtest.h>

using namespace plakoris::test;
using VxLib::VLMAudioPluginFormat;
using VxLib::VLMAudioPluginWrapper;

namespace
{
// Asks the format for an instance by name and returns it as a wrapper. A refused name gives null,
// which the cast passes on, so callers check for nullptr first.
std::unique_ptr<VLMAudioPluginWrapper> createWrapper (VLMAudioPluginFormat& format, const juce::String& name,
                                                      int inputs = 2, int outputs = 2)
{
    auto description = VLMAudioPluginFormat::makeDescription (name);
    description.numInputChannels = inputs;
    description.numOutputChannels = outputs;
    auto instance = createInstance (format, description);
    return std::unique_ptr<VLMAudioPluginWrapper> (dynamic_cast<VLMAudioPluginWrapper*> (instance.release()));
}

/** A processor with one gain parameter (in dB, -48..48) whose own state block carries
    "formatVersion" when told to, standing in for a processor whose older states need a
    conversion. */
class VersionedProcessor : public juce::AudioProcessor
{
public:
    explicit VersionedProcessor (bool writesVersion) : versioned (writesVersion)
    {
        // The processor owns the parameter; gain only points to it, so that tests can set and read
        // it.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain", -48.0f, 48.0f, 0.0f));
    }

    const juce::String getName() const override { return "Versioned"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // The block holds no gain, and setStateInformation ignores what it gets, so a gain that
    // reaches another instance was carried by the wrapper's own state.
    void getStateInformation (juce::MemoryBlock& destination) override
    {
        juce::ValueTree data ("Data");

        if (versioned)
            data.setProperty ("formatVersion", 1, nullptr);

        destination = VxLib::ValueTreeStream::write (data);
    }

    void setStateInformation (const void*, int) override {}

    const bool versioned;
    juce::AudioParameterFloat* gain = nullptr;
};

// The conversion handed to addProcessorType. Halving leaves a trace that can be counted: 12 dB
// becomes 6 after one run and would become 3 after two. The reference cast throws std::bad_cast
// for a processor of another type.
void halveGain (juce::AudioProcessor& processor)
{
    auto* gain = dynamic_cast<VersionedProcessor&> (processor).gain;
    *gain = gain->get() / 2.0f;
}
} // namespace

TEST (VLMAudioPluginFormat, CreatesTheInternalProcessorsByName)
{
    struct Case
    {
        const char* name;
        int uniqueId;
    };

    VLMAudioPluginFormat format;

    // The expected ids are written out as numbers, so a change in how they are made fails here.
    for (const auto& c : { Case { "Summing", -192979712 }, Case { "Amplifier", -1019399599 } })
    {
        const auto wrapper = createWrapper (format, c.name);
        ASSERT_NE (wrapper, nullptr);
        EXPECT_EQ (wrapper->getName(), c.name);
        EXPECT_FALSE (wrapper->hasEditor());
        EXPECT_EQ (wrapper->createEditor(), nullptr);

        const auto description = wrapper->getPluginDescription();
        EXPECT_EQ (description.uniqueId, c.uniqueId);
        EXPECT_EQ (description.deprecatedUid, c.uniqueId);
        EXPECT_EQ (description.category, "Internal");
        EXPECT_EQ (description.manufacturerName, "Velmora");
        EXPECT_EQ (description.pluginFormatName, "VLMAudioPluginFormat");
    }
}

TEST (VLMAudioPluginFormat, RefusesOtherNamesAndFormats)
{
    VLMAudioPluginFormat format;

    // The plug-in name is a valid one, so only the format name can cause the refusal.
    auto otherFormat = VLMAudioPluginFormat::makeDescription ("Amplifier");
    otherFormat.pluginFormatName = "Internal";

    // "amplifier" differs from an accepted name only in its case, so names have to match exactly.
    for (const auto& description : { VLMAudioPluginFormat::makeDescription ("Reverb"),
                                     VLMAudioPluginFormat::makeDescription ("amplifier"), otherFormat })
    {
        juce::String error;
        EXPECT_EQ (createInstance (format, description, &error), nullptr) << description.name;
        EXPECT_EQ (error, "Invalid internal plugin name");
    }
}

TEST (VLMAudioPluginWrapper, TakesItsChannelCountsFromTheDescription)
{
    VLMAudioPluginFormat format;
    const auto wrapper = createWrapper (format, "Amplifier", 4, 4);
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getTotalNumInputChannels(), 4);
    EXPECT_EQ (wrapper->getTotalNumOutputChannels(), 4);

    // The inner processor is configured like the wrapper and processes all four channels.
    auto& amplifier = dynamic_cast<VxLib::AmplifierPlugin&> (wrapper->getInnerProcessor());
    // Parameter 3 belongs to channel 3, counted from 0. At 0.5 it doubles that channel, 0.1 to
    // 0.2, while channel 0, whose parameter is left alone, stays at 0.1.
    amplifier.setParameter (3, 0.5f);
    juce::AudioBuffer<float> buffer (4, 64);

    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, 64);

    processOnce (*wrapper, buffer);
    EXPECT_EQ (amplifier.getTotalNumInputChannels(), 4);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.1f);
    EXPECT_FLOAT_EQ (buffer.getSample (3, 10), 0.2f);
}

TEST (VLMAudioPluginWrapper, StoresTheInnerProcessorsState)
{
    VLMAudioPluginFormat format;
    const auto a = createWrapper (format, "Amplifier");
    const auto b = createWrapper (format, "Amplifier");
    auto& innerA = dynamic_cast<VxLib::AmplifierPlugin&> (a->getInnerProcessor());
    auto& innerB = dynamic_cast<VxLib::AmplifierPlugin&> (b->getInnerProcessor());

    // Parameters 0 and 149 are moved and parameter 1 is not, so the checks below tell restored
    // values from an untouched one, which reads 0.25.
    innerA.setParameter (0, 0.5f);
    innerA.setParameter (149, 0.0f);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (innerB.getParameter (0), 0.5f);
    EXPECT_EQ (innerB.getParameter (149), 0.0f);
    EXPECT_EQ (innerB.getParameter (1), 0.25f);

    // Bytes that are no value tree restore nothing.
    const juce::MemoryBlock garbage ("\x07\xff\xff\xff\xff\x01\x02", 7);
    // Both calls follow a good restore, so the 0.5 read afterwards shows that a refused state
    // leaves the earlier value in place.
    b->setStateInformation (garbage.getData(), (int) garbage.getSize());
    b->setStateInformation (nullptr, 0);
    EXPECT_EQ (innerB.getParameter (0), 0.5f);
}

TEST (VLMAudioPluginWrapper, ConvertsStatesWithoutFormatVersionOnly)
{
    for (const bool versioned : { false, true })
    {
        VLMAudioPluginFormat format;
        // The factory keeps a reference to this flag, so it has to live as long as instances are
        // made, here one pass of the loop. Source and target are built with the same flag.
        bool sourceVersioned = versioned;
        format.addProcessorType ({ "Versioned", [&sourceVersioned] { return std::make_unique<VersionedProcessor> (sourceVersioned); },
                                   halveGain });

        const auto source = createWrapper (format, "Versioned");
        *dynamic_cast<VersionedProcessor&> (source->getInnerProcessor()).gain = 12.0f;

        juce::MemoryBlock state;
        source->getStateInformation (state);

        const auto target = createWrapper (format, "Versioned");
        target->setStateInformation (state.getData(), (int) state.getSize());

        // With formatVersion in the block the 12 dB arrive unchanged; without it halveGain runs
        // once and leaves 6.
        EXPECT_FLOAT_EQ (dynamic_cast<VersionedProcessor&> (target->getInnerProcessor()).gain->get(), versioned ? 12.0f : 6.0f)
            << "versioned " << versioned;
    }
}

TEST (VLMAudioPluginWrapper, WrapsTheInnerEditorAndCanOpenItAgain)
{
    struct WithEditor : public VersionedProcessor
    {
        WithEditor() : VersionedProcessor (true) {}
        bool hasEditor() const override { return true; }
        juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    };

    VLMAudioPluginFormat format;
    format.addProcessorType ({ "WithEditor", [] { return std::make_unique<WithEditor>(); }, {} });
    // Declared before the editors, so it is destroyed after them: an editor keeps a reference to
    // its processor.
    const auto wrapper = createWrapper (format, "WithEditor");
    ASSERT_TRUE (wrapper->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> first (wrapper->createEditorIfNeeded());
    ASSERT_NE (first, nullptr);
    // The outer editor belongs to the wrapper, not to the inner processor.
    EXPECT_EQ (&first->processor, wrapper.get());

    auto* inner = dynamic_cast<VxLib::VLMAudioProcessorEditorWrapper&> (*first).getInnerEditor();
    ASSERT_NE (inner, nullptr);
    // The inner editor's bounds are relative to its parent, so equality means that it sits at 0, 0
    // and fills the outer one.
    EXPECT_EQ (first->getBounds().withZeroOrigin(), inner->getBounds());

    // The size is set on the inner editor and read from the outer, which has to follow.
    inner->setSize (321, 123);
    EXPECT_EQ (first->getWidth(), 321);
    EXPECT_EQ (first->getHeight(), 123);

    // Once its window deleted the editor, the wrapper makes a new one.
    first.reset();
    // createEditorIfNeeded hands back the active editor while one exists, so without the reset
    // both unique_ptrs would own the same object.
    std::unique_ptr<juce::AudioProcessorEditor> second (wrapper->createEditorIfNeeded());
    ASSERT_NE (second, nullptr);
    EXPECT_NE (dynamic_cast<VxLib::VLMAudioProcessorEditorWrapper&> (*second).getInnerEditor(), nullptr);
}
