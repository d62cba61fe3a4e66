/*
 * Checks what the processor writes as its state and what it takes back from one. Most tests follow
 * the same path: change a processor, write it with stateOf, then either inspect the tree from
 * treeOf or load the bytes into another processor and compare. Others call restoreParameterState
 * with a hand-made tree, or build damaged streams byte by byte and expect the processor to keep
 * its values. Listeners are notified through the message loop, so tests that wait for them have to
 * run it.
 */
#include "TestProcessor.h"
#include "foundation/ValueTreeStream.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using plakoris::test::TestProcessor;

juce::MemoryBlock stateOf (VxLib::VXAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    // A refused stream gives an invalid tree, whose properties read as empty values, so a bad
    // state shows up as failed expectations.
    return VxLib::ValueTreeStream::read (block.getData(), block.getSize());
}

/** Parameters, own data and permanent data set to something other than the defaults. */
void changeEverything (TestProcessor& processor)
{
    // The gain goes through the host notification, which also marks the preset as modified. The
    // other two parameters are set directly.
    processor.gain->setValueNotifyingHost (0.8f);
    processor.outputGain->setValue (0.25f);
    processor.plain->setValue (0.75f);
    processor.content = "changed";
    processor.setActivePresetName ("My Preset");
    processor.settings.setInt ("GuiWidth2", 640);
    processor.setPermanentDataProperty ("topBarVisible", false);
}

TEST (ProcessorState, WritingTwiceGivesTheSameBytes)
{
    TestProcessor processor;
    changeEverything (processor);
    const auto first = stateOf (processor);
    const auto second = stateOf (processor);
    // The comparison is byte for byte, so the order of properties and children has to be stable,
    // not just their values.
    EXPECT_EQ (first, second);
}

TEST (ProcessorState, TheStreamHasTheDocumentedFrame)
{
    TestProcessor processor;
    changeEverything (processor);
    const auto root = treeOf (stateOf (processor));

    ASSERT_EQ (root.getType().toString(), "Data");
    EXPECT_TRUE ((bool) root["StateIsFresh"]);
    EXPECT_EQ ((int) root["VLMVersionNumber"], 16026);

    // Children are fetched by position here and below because their order is part of the format:
    // processor data, parameters, then the subclass's data.
    const auto processorData = root.getChild (0);
    EXPECT_EQ (processorData.getType().toString(), "VXAudioProcessorData");
    // -1 stands for a channel limit that has not been set.
    EXPECT_EQ ((int) processorData["activeAudioChannels"], -1);
    EXPECT_EQ ((int) processorData["OverSamplingFactor"], 2);

    const auto permanent = processorData.getChildWithName ("PermanentData");
    EXPECT_EQ (permanent["activePreset"].toString(), "My Preset");
    // changeEverything does not set this flag itself. The gain change does, and naming the preset
    // afterwards must not clear it.
    EXPECT_TRUE ((bool) permanent["activePresetModified"]);
    EXPECT_TRUE ((bool) permanent["forceAudioUnitHighResolution"]);
    EXPECT_EQ (permanent.getChild (0).getType().toString(), "AuxSendState");
    EXPECT_EQ (permanent.getChild (0).getNumProperties(), 0) << "written even without a send";
    EXPECT_EQ ((int) permanent.getChild (1)["GuiWidth2"], 640);

    const auto parameters = root.getChild (1);
    EXPECT_EQ (parameters.getType().toString(), "Parameters");
    EXPECT_EQ ((int) parameters["parametersAreIDs"], 1);
    // Values are read as double and narrowed to float before comparing, because parameters hold
    // floats.
    EXPECT_FLOAT_EQ ((float) (double) parameters["id_gain"], 0.8f);
    EXPECT_FLOAT_EQ ((float) (double) parameters["id_Output Gain"], 0.25f);
    EXPECT_FLOAT_EQ ((float) (double) parameters["p2"], 0.75f) << "a parameter without an ID goes by its index";

    EXPECT_EQ (root.getChild (2).getType().toString(), "TestData") << "the subclass's data comes last";
}

TEST (ProcessorState, VersionNumberIsTheDigitsOfTheVersionText)
{
    // All digits are joined and read as one number: "1.6.026" gives 16026, where the zero counts
    // as a digit. A text without digits gives 0, and letters are skipped, so "v2" gives 2.
    const std::pair<const char*, int> cases[] = { { "1.6.026", 16026 }, { "beta", 0 }, { "v2", 2 } };

    for (const auto& [text, number] : cases)
    {
        TestProcessor processor;
        processor.version = text;
        EXPECT_EQ ((int) treeOf (stateOf (processor))["VLMVersionNumber"], number) << text;
    }
}

TEST (ProcessorState, AStateRestoresExactlyIntoAnotherProcessor)
{
    TestProcessor source;
    changeEverything (source);
    const auto state = stateOf (source);

    TestProcessor target;
    target.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (target.gain->getValue(), source.gain->getValue());
    EXPECT_EQ (target.outputGain->getDecibels(), source.outputGain->getDecibels());
    EXPECT_EQ (target.plain->getValue(), 0.75f);
    EXPECT_EQ (target.content, "changed");
    EXPECT_EQ (target.getActivePresetName(), "My Preset");
    EXPECT_EQ (target.settings.getInt ("GuiWidth2", 0), 640);

    // The restored processor writes the same state, plus the version it first restored from.
    auto expected = treeOf (state);
    // Permanent data gains this one property on the first restore, so it is added to the expected
    // tree. StateIsFresh is left alone: after a good restore it must be written as true, just as
    // the source wrote it.
    expected.getChildWithName ("VXAudioProcessorData").getChildWithName ("PermanentData").setProperty ("firstReconstructedVersionNumberID", 16026, nullptr);
    EXPECT_TRUE (treeOf (stateOf (target)).isEquivalentTo (expected));
}

TEST (ProcessorState, PermanentDataIsTakenFromTheFirstHostStateOnly)
{
    TestProcessor source;
    source.setActivePresetName ("First");
    const auto first = stateOf (source);
    source.setActivePresetName ("Second");
    source.content = "second content";
    const auto second = stateOf (source);

    // Both states go into the same target. The preset name must stay with the first, while the
    // content follows the second.
    TestProcessor target;
    target.setStateInformation (first.getData(), (int) first.getSize());
    target.setStateInformation (second.getData(), (int) second.getSize());

    EXPECT_EQ (target.getActivePresetName(), "First");
    EXPECT_EQ (target.content, "second content") << "the rest is restored every time";
    EXPECT_EQ ((int) target.getPermanentData()["firstReconstructedVersionNumberID"], 16026);
}

TEST (ProcessorState, ParametersMissingFromTheStateGoBackToTheirDefaults)
{
    TestProcessor processor;
    // Moves the parameters away from their defaults first, so that going back to them can be seen.
    changeEverything (processor);

    juce::ValueTree parameters ("Parameters");
    parameters.setProperty ("p0", 0.1, nullptr); // without "parametersAreIDs" only indexes count
    // Has to be ignored although the name matches a parameter: if it were used, the output gain
    // would become 0.9 instead of its default.
    parameters.setProperty ("id_Output Gain", 0.9, nullptr);
    VxLib::restoreParameterState (processor, parameters, false, false);

    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.1f);
    EXPECT_FLOAT_EQ (processor.outputGain->getValue(), processor.outputGain->getDefaultValue());
    // The tree has no "p2" entry, so this parameter drops from 0.75 to its default of 0.25.
    EXPECT_EQ (processor.plain->getValue(), 0.25f);

    // A preset load leaves the parameter the processor protects.
    processor.plain->setValue (0.75f);
    // The last argument marks a preset load. The same tree that reset the parameter to 0.25 above
    // now leaves it at 0.75.
    VxLib::restoreParameterState (processor, parameters, false, true);
    EXPECT_EQ (processor.plain->getValue(), 0.75f);
}

TEST (ProcessorState, StoredParameterValuesAreClamped)
{
    TestProcessor processor;
    juce::ValueTree parameters ("Parameters");
    parameters.setProperty ("parametersAreIDs", 1, nullptr);
    parameters.setProperty ("id_gain", 7.5, nullptr);
    parameters.setProperty ("id_Output Gain", "not a number", nullptr);
    // Index keys still count when IDs are in use, for a parameter that has no ID.
    parameters.setProperty ("p2", -3.0, nullptr);
    VxLib::restoreParameterState (processor, parameters, false, false);

    // Out-of-range numbers go to the nearest end of 0 to 1, so 7.5 becomes 1 and -3 becomes 0.
    // Text that is no number is treated like a missing value and gives the default.
    EXPECT_EQ (processor.gain->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (processor.outputGain->getValue(), processor.outputGain->getDefaultValue());
    EXPECT_EQ (processor.plain->getValue(), 0.0f);
}

TEST (ProcessorState, TheActiveChannelLimitIsTakenOnlyWhileUnset)
{
    const auto stateWithLimit = [] (int limit)
    {
        TestProcessor source;
        auto root = treeOf (stateOf (source));
        // Editing a state the processor wrote keeps everything else valid, so only the limit can
        // decide the outcome.
        root.getChildWithName ("VXAudioProcessorData").setProperty ("activeAudioChannels", limit, nullptr);
        return VxLib::ValueTreeStream::write (root);
    };

    TestProcessor processor;
    const auto invalid = stateWithLimit (-7);
    processor.setStateInformation (invalid.getData(), (int) invalid.getSize());
    EXPECT_EQ (processor.getActiveChannelLimit(), -1) << "a limit that is no channel count is ignored";

    TestProcessor other;
    const auto two = stateWithLimit (2);
    other.setStateInformation (two.getData(), (int) two.getSize());
    EXPECT_EQ (other.getActiveChannelLimit(), 2);

    const auto one = stateWithLimit (1);
    // The limit is already 2 from the state before, so the 1 is not taken. Only a processor still
    // at -1 accepts one.
    other.setStateInformation (one.getData(), (int) one.getSize());
    EXPECT_EQ (other.getActiveChannelLimit(), 2);
}

TEST (ProcessorState, AnEmptyStateRestoresNothingButStillAnnouncesItself)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    };

    TestProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    changeEverything (processor);
    const auto before = stateOf (processor);
    // Counted after prepareToPlay and the changes, so the increase of one below belongs to the
    // load alone.
    const auto changes = processor.configurationChanges;

    Counter counter;
    processor.stateLoadedBroadcaster.addChangeListener (&counter);
    processor.setStateInformation (nullptr, 0);

    EXPECT_FALSE (processor.isStateFresh());
    EXPECT_EQ (processor.configurationChanges, changes + 1);
    // The broadcaster delivers its change from the message loop, so the callback has not
    // necessarily run when setStateInformation returns.
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return counter.calls == 1; }));
    processor.stateLoadedBroadcaster.removeChangeListener (&counter);

    auto after = treeOf (stateOf (processor));
    auto expected = treeOf (before);
    // The empty load turns StateIsFresh off, while the earlier state had it on. Setting it alike
    // in both trees leaves the comparison to the remaining content.
    after.setProperty ("StateIsFresh", false, nullptr);
    expected.setProperty ("StateIsFresh", false, nullptr);
    EXPECT_TRUE (after.isEquivalentTo (expected));
}

//==============================================================================
struct DamageCase
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock&)> damage;
};

juce::MemoryBlock truncated (const juce::MemoryBlock& good, size_t keep)
{
    // Keeping more bytes than there are returns the whole block instead of reading past its end.
    return { good.getData(), juce::jmin (keep, good.getSize()) };
}

/** A stream of a root "Data" whose children count is the given value. */
juce::MemoryBlock rootWithChildCount (int count)
{
    juce::MemoryOutputStream out;
    // A tree is its type name, a property count, the properties, a child count and the children.
    // Nothing follows the count here, so any count above zero claims children that are not there.
    out.writeString ("Data");
    out.writeCompressedInt (0);
    out.writeCompressedInt (count);
    return out.getMemoryBlock();
}

/** A root "Data" with one property holding binary data that claims the given size. */
juce::MemoryBlock binaryPropertyClaiming (int size)
{
    juce::MemoryOutputStream out;
    out.writeString ("Data");
    out.writeCompressedInt (1);
    out.writeString ("StateIsFresh");
    // The size stands before the type byte and the data. No data is written, so a reader that
    // reserves memory by this number would ask for almost 2 GiB for a stream of a few bytes.
    out.writeCompressedInt (size);
    out.writeByte (8);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock nestedTrees (int depth)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < depth; ++i)
    {
        out.writeString (i == 0 ? "Data" : "X");
        out.writeCompressedInt (0);
        // Each level announces one child, which is the next level. The innermost one announces a
        // child too, so the stream also ends too early.
        out.writeCompressedInt (1);
    }

    return out.getMemoryBlock();
}

juce::MemoryBlock withInvalidUtf8 (const juce::MemoryBlock& good)
{
    // Replace the "Data" of the root type by bytes that are no UTF-8.
    auto copy = good;
    // The stream starts with the root's type name as plain characters, so bytes 0 and 1 are its
    // first two letters. 0xc3 opens a two-byte sequence, but 0x28 is no continuation byte. The
    // length stays the same, so only the encoding is wrong.
    auto* bytes = static_cast<char*> (copy.getData());
    bytes[0] = (char) 0xc3;
    bytes[1] = (char) 0x28;
    return copy;
}

TEST (ProcessorState, DamagedStatesLeaveTheProcessorAsItWas)
{
    TestProcessor source;
    // The good state differs from a new processor's, so even a partial restore from a damaged copy
    // would be noticed, for example as a gain of 0.8.
    changeEverything (source);
    const auto good = stateOf (source);

    const DamageCase cases[] = {
        { "truncated to half", [] (const auto& g) { return truncated (g, g.getSize() / 2); } },
        { "truncated by one byte", [] (const auto& g) { return truncated (g, g.getSize() - 1); } },
        { "absurd child count", [] (const auto&) { return rootWithChildCount (0x7fffffff); } },
        { "negative child count", [] (const auto&) { return rootWithChildCount (-5); } },
        { "binary larger than the stream", [] (const auto&) { return binaryPropertyClaiming (0x7ffffff0); } },
        { "nested beyond any state", [] (const auto&) { return nestedTrees (100000); } },
        { "invalid UTF-8 in a name", [] (const auto& g) { return withInvalidUtf8 (g); } },
    };

    for (const auto& c : cases)
    {
        // Every case gets a new processor, so damage let through by one cannot hide or cause a
        // failure in the next.
        TestProcessor processor;
        const auto before = stateOf (processor);
        const auto damaged = c.damage (good);
        processor.setStateInformation (damaged.getData(), (int) damaged.getSize());

        auto after = treeOf (stateOf (processor));
        auto expected = treeOf (before);
        // A refused load may change the freshness flag, so it is made equal on both sides before
        // comparing.
        after.setProperty ("StateIsFresh", false, nullptr);
        expected.setProperty ("StateIsFresh", false, nullptr);
        EXPECT_TRUE (after.isEquivalentTo (expected)) << c.name;
        EXPECT_EQ (processor.gain->getValue(), 0.5f) << c.name;
    }
}

TEST (ProcessorState, TheReaderReadsWhatJuceWrites)
{
    juce::ValueTree tree ("Root");
    tree.setProperty ("int", 42, nullptr);
    // 1 << 40 does not fit in 32 bits, so a reader that narrows it to int would lose the value.
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", 0.125, nullptr);
    tree.setProperty ("bool", true, nullptr);
    // Two characters outside ASCII take two bytes each, which shows whether text is read by bytes
    // or by characters.
    tree.setProperty ("text", juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f"), nullptr);
    tree.setProperty ("binary", juce::MemoryBlock ("abc", 3), nullptr);
    // Mixes types and nests a second array, so the reader has to handle array elements
    // recursively.
    tree.setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    // ValueTree is a counted reference to shared data, so the child outlives the temporary it is
    // built from.
    tree.appendChild (juce::ValueTree ("Child").setProperty ("x", 1, nullptr), nullptr);
    tree.appendChild (juce::ValueTree ("Empty"), nullptr);

    const auto bytes = VxLib::ValueTreeStream::write (tree);
    const auto read = VxLib::ValueTreeStream::read (bytes.getData(), bytes.getSize());
    EXPECT_TRUE (read.isEquivalentTo (tree));
}

TEST (ProcessorState, CustomStateReplacesTheStream)
{
    struct Custom : TestProcessor
    {
        bool usesStandardState() const override { return false; }
        void writeCustomState (juce::MemoryBlock& destination) override { destination = juce::MemoryBlock ("custom", 6); }
        // Copies the bytes, so the test does not depend on how long the caller's pointer stays
        // valid.
        void readCustomState (const void* data, int size) override { received = juce::MemoryBlock (data, (size_t) size); }
        juce::MemoryBlock received;
    };

    Custom processor;
    // With usesStandardState returning false, the custom bytes are the whole state, with no frame
    // around them.
    EXPECT_EQ (stateOf (processor), juce::MemoryBlock ("custom", 6));
    processor.setStateInformation ("xyz", 3);
    EXPECT_EQ (processor.received, juce::MemoryBlock ("xyz", 3));
}

TEST (ProcessorState, RestoredParametersAreAnnouncedShortlyAfterwards)
{
    struct Log : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++calls; }
        void parameterGestureChanged (int, bool) override {}
        std::atomic<int> calls { 0 };
    };

    TestProcessor source;
    const auto state = stateOf (source);

    TestProcessor processor;
    Log log;
    processor.gain->addListener (&log);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // Still zero directly after the load: the values are restored at once, but listeners hear of
    // it only when the message loop runs. Both processors have default values, so the announcement
    // comes even though the gain is unchanged.
    EXPECT_EQ (log.calls.load(), 0);
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return log.calls.load() > 0; }));
    processor.gain->removeListener (&log);
}
} // namespace
