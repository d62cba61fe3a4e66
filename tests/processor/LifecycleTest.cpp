/*
 * Checks what a processor keeps, restores and releases over its life: A/B and default states,
 * preset files, objects shared between processors, queued jobs and an aux send. States travel as
 * bytes from writeState, and the tests tell data that a switch replaces, such as the gain, from
 * permanent data that it leaves alone. Processors hold shared objects together, so several tests
 * create two and destroy them one after the other. Where fresh shared objects are expected, no
 * other processor may be alive.
 */
#include "TestProcessor.h"
#include "foundation/IppLayer.h"
#include "foundation/ValueTreeStream.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using plakoris::test::TestProcessor;

struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }

    int deliveredCalls()
    {
        // Change messages are delivered asynchronously, so the loop has to run before the total is
        // read. The total covers the whole life of the counter and is not reset by reading.
        plakoris::test::runMessageLoopFor (30);
        return calls;
    }

    juce::ChangeBroadcaster& broadcaster;
    int calls = 0;
};

/** A processor as the concrete processors leave their constructor: the default state
    and the other A/B slot hold the freshly constructed state. */
std::unique_ptr<TestProcessor> makeInitialisedProcessor()
{
    auto processor = std::make_unique<TestProcessor>();
    processor->prepareToPlay (48000.0, 256);
    // Takes the snapshot at gain 0.5 with empty content; it must come before the changes a test
    // makes, or those would become the default.
    processor->initialiseDefaultAndABState();
    return processor;
}

TEST (ProcessorSwitching, TwoABSwitchesBringBackTheOriginal)
{
    auto processor = makeInitialisedProcessor();
    processor->gain->setValue (0.9f);
    processor->content = "B content";
    processor->setActivePresetName ("Kept");

    // The switch puts the changed state into the slot being left and loads the other one, so the
    // second switch can bring back 0.9 and "B content".
    processor->toggleABState();
    EXPECT_FALSE (processor->isABStateA());
    EXPECT_FLOAT_EQ (processor->gain->getValue(), 0.5f) << "the other slot holds the initial state";
    EXPECT_EQ (processor->content, "");
    EXPECT_EQ (processor->getActivePresetName(), "Kept") << "A/B leaves the permanent data alone";

    processor->toggleABState();
    EXPECT_TRUE (processor->isABStateA());
    EXPECT_FLOAT_EQ (processor->gain->getValue(), 0.9f);
    EXPECT_EQ (processor->content, "B content");
    EXPECT_FALSE (processor->isSuspended());
}

TEST (ProcessorSwitching, TheFirstSwitchWithAnEmptySlotKeepsTheState)
{
    // Without initialiseDefaultAndABState the other slot is empty; the switch then changes the
    // active letter but has nothing to load.
    TestProcessor processor;
    processor.gain->setValue (0.7f);
    processor.toggleABState();
    EXPECT_FALSE (processor.isABStateA());
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.7f);
}

TEST (ProcessorSwitching, TheDefaultStateRestoresTheFreshParametersAndClearsTheName)
{
    auto processor = makeInitialisedProcessor();
    ChangeCounter names (processor->presetStateBroadcaster);

    processor->gain->setValue (0.1f);
    processor->setActivePresetName ("Something");
    processor->setActivePresetName ("Something");
    EXPECT_EQ (names.deliveredCalls(), 1) << "the same name twice announces once";

    processor->loadDefaultState();
    EXPECT_FLOAT_EQ (processor->gain->getValue(), 0.5f);
    EXPECT_EQ (processor->getActivePresetName(), "");
    EXPECT_EQ (names.deliveredCalls(), 2);

    processor->loadDefaultState();
    EXPECT_EQ (names.deliveredCalls(), 2) << "an empty name stays empty without a message";
}

TEST (ProcessorSwitching, StateFilesLoadAsPresets)
{
    plakoris::test::TemporaryFolder folder;
    auto processor = makeInitialisedProcessor();
    processor->gain->setValue (0.3f);
    processor->plain->setValue (0.9f);

    const auto file = folder.getChildFile ("Preset.TestPreset");
    juce::MemoryBlock bytes;
    processor->writeState (bytes);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    // Both parameters now differ from the file, so each check shows whether a value was loaded or
    // left: gain returns from 0.6 to 0.3, while plain stays at 0.1 although the file holds 0.9.
    processor->gain->setValue (0.6f);
    processor->plain->setValue (0.1f);

    // An empty path, a file that does not exist and a folder must each leave the state as it is.
    for (const auto& ignored : { juce::File(), folder.getChildFile ("missing"), folder.get() })
    {
        processor->loadStateFromFile (ignored, true);
        EXPECT_FLOAT_EQ (processor->gain->getValue(), 0.6f);
    }

    processor->loadStateFromFile (file, true);
    EXPECT_FLOAT_EQ (processor->gain->getValue(), 0.3f);
    EXPECT_EQ (processor->plain->getValue(), 0.1f) << "a preset load leaves the protected parameter";
}

//==============================================================================
TEST (ProcessorLifecycle, TheLastProcessorDeletesTheSharedObjects)
{
    auto first = std::make_unique<TestProcessor>();
    auto second = std::make_unique<TestProcessor>();

    ASSERT_EQ (&first->getShared(), &second->getShared());
    EXPECT_TRUE (VxLib::isIppInitialised()) << "the first processor initialised the signal-processing layer";
    first->getShared().flag = true;
    first->getShared().openEditorCount = 3;

    // A send that only the registry and this test hold.
    VxLib::AuxSend<float>::Ptr send = new VxLib::AuxSend<float> (4711, "Send", 2, 512, {});
    auto registered = first->getAuxManager()->addSend (send);
    ASSERT_NE (registered, nullptr);
    // One reference is the registry's and the other the test's, so the count shows whether the
    // registry is alive: it drops to 1 when the last processor releases it.
    EXPECT_EQ (registered->getReferenceCount(), 2);

    first.reset();
    EXPECT_TRUE (second->getShared().flag) << "a processor that is not the last deletes nothing";
    EXPECT_EQ (registered->getReferenceCount(), 2);

    second.reset();
    EXPECT_EQ (registered->getReferenceCount(), 1) << "the registry went with the last processor";

    TestProcessor third;
    EXPECT_FALSE (third.getShared().flag);
    EXPECT_EQ (third.getShared().openEditorCount.load(), 0);
    EXPECT_TRUE (third.getAuxManager()->getSends().isEmpty());

    int providers = 0;
    third.getDiagnostics().forEachProvider ([&] (const auto&, const auto&) { ++providers; });
    EXPECT_EQ (providers, 1) << "a new, empty diagnostics table with this processor's entry";
}

TEST (ProcessorLifecycle, DeletionListenersAreToldBeforeTheProcessorGoes)
{
    auto processor = std::make_unique<TestProcessor>();
    // The checker outlives the processor here, so it has to learn of the deletion from the
    // processor's notice and cannot ask the processor itself.
    VxLib::DeletionChecker checker (*processor);
    EXPECT_FALSE (checker.isGone());
    processor.reset();
    EXPECT_TRUE (checker.isGone());
}

TEST (ProcessorLifecycle, QueuedJobsAreDeletedUnexecutedWithTheProcessor)
{
    struct Job : VxLib::VXAudioProcessor::Job
    {
        Job (int& e, int& d) : executed (e), deleted (d) {}
        ~Job() override { ++deleted; }
        void execute() override { ++executed; }
        int &executed, &deleted;
    };

    // The counters stand outside the processor's scope because the jobs' destructors write to them
    // while it is being destroyed.
    int executed = 0, deleted = 0;

    {
        TestProcessor processor;
        processor.prepareToPlay (48000.0, 64);

        for (int i = 0; i < 3; ++i)
        {
            auto job = std::make_unique<Job> (executed, deleted);
            // 1000 samples are more than the one block of 64 processed below, so no job comes due.
            // The destructor then has to delete the job that is counting down as well as the two
            // still in the queue.
            job->countdown = 1000;
            processor.addJob (std::move (job));
        }

        // The first job becomes the current one and waits for its countdown.
        juce::AudioBuffer<float> buffer (2, 64);
        processor.processLocked (buffer);
    }

    EXPECT_EQ (executed, 0);
    EXPECT_EQ (deleted, 3);
}

//==============================================================================
juce::MemoryBlock stateWithAuxSend (juce::int64 id, const juce::String& name, bool active)
{
    TestProcessor source;
    juce::MemoryBlock bytes;
    source.writeState (bytes);
    auto root = VxLib::ValueTreeStream::read (bytes.getData(), bytes.getSize());
    // A ValueTree is a handle to shared data, so setting properties on aux also changes root,
    // which is written out below.
    auto aux = root.getChildWithName ("VXAudioProcessorData").getChildWithName ("PermanentData").getChildWithName ("AuxSendState");
    aux.setProperty ("id", id, nullptr);
    aux.setProperty ("displayName", name, nullptr);
    aux.setProperty ("AuxSendIsActive", active, nullptr);
    return VxLib::ValueTreeStream::write (root);
}

TEST (ProcessorAuxSend, TheHostStateBringsBackTheSendAndItTravelsOnlyWithPermanentData)
{
    auto processor = makeInitialisedProcessor();
    const auto state = stateWithAuxSend (987654321012LL, "Drums", true);
    processor->setStateInformation (state.getData(), (int) state.getSize());

    const auto send = processor->getActiveAuxSend();
    ASSERT_NE (send, nullptr);
    EXPECT_EQ (send->id, 987654321012LL);
    EXPECT_EQ (send->getDisplayName(), "Drums");
    EXPECT_EQ (send->getNumChannels(), 2);
    EXPECT_EQ (send->getBufferSize(), 768);
    EXPECT_EQ (processor->getRememberedAuxSend(), nullptr);

    // The send belongs to the permanent data, like the preset name, and an A/B switch does not
    // load that part, so the same send object stays active.
    processor->toggleABState();
    EXPECT_EQ (processor->getActiveAuxSend(), send) << "A/B leaves the send as it is";

    // A second processor given a state with the same id cannot register the send again.
    TestProcessor other;
    // The first processor still has this id registered, so the registration fails and the send is
    // neither active nor remembered.
    other.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (other.getActiveAuxSend(), nullptr);
    EXPECT_EQ (other.getRememberedAuxSend(), nullptr);
}

TEST (ProcessorAuxSend, AnInactiveSendIsRememberedAndNotFed)
{
    TestProcessor processor;
    const auto state = stateWithAuxSend (55, "Later", false);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor.getActiveAuxSend(), nullptr);
    ASSERT_NE (processor.getRememberedAuxSend(), nullptr);

    juce::MemoryBlock bytes;
    // A remembered send is written back with its id and its inactive flag, so saving the state
    // does not lose it.
    processor.writeState (bytes);
    const auto aux = VxLib::ValueTreeStream::read (bytes.getData(), bytes.getSize())
                         .getChildWithName ("VXAudioProcessorData").getChildWithName ("PermanentData").getChildWithName ("AuxSendState");
    EXPECT_EQ ((juce::int64) aux["id"], 55);
    EXPECT_FALSE ((bool) aux["AuxSendIsActive"]);
}
} // namespace

TEST (ProcessorSkinStore, ProcessorsShareOneStoreAndTheLastOneDeletesIt)
{
    auto first = std::make_unique<plakoris::test::TestProcessor>();
    auto second = std::make_unique<plakoris::test::TestProcessor>();
    EXPECT_EQ (&first->getSkinStore(), &second->getSkinStore());
    EXPECT_TRUE (first->getSkinClientDescription().clientName.isNull());
    EXPECT_TRUE (first->getSkinClientDescription().colourGroups.isEmpty());

    first->getSkinStore().registerColour ("Only_In_This_Store", "DiagramColourGroup", juce::Colours::red);
    first.reset();
    EXPECT_NE (second->getSkinStore().findColourEntry ("Only_In_This_Store"), nullptr);
    second.reset();

    // No processor is left, so this pointer creates a new store: it holds the sole reference, and
    // the colour registered earlier is gone.
    VxLib::SkinDb::SharedSkinStore fresh;
    EXPECT_EQ (fresh.getReferenceCount(), 1);
    EXPECT_EQ (fresh->findColourEntry ("Only_In_This_Store"), nullptr);
}
