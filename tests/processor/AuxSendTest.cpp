/*
 * The tests register sends in an aux registry, connect receivers to them by id, and feed audio
 * blocks that arrive in each connected receiver's ring. They check which sends the registry
 * accepts and keeps, how names and ids are given out, and when a receiver's ring is replaced.
 * Reference counts matter throughout: a send lives on in the registry only while something else
 * holds it too, so the tests keep the returned pointers on purpose. The last test goes through a
 * whole processor to see which of its sends gets the audio.
 */
#include "TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Send = VxLib::AuxSend<float>;
using Receiver = VxLib::AuxReceiver<float>;

Send::Ptr makeSend (juce::int64 id, const juce::String& name = "Send")
{
    // The raw pointer turns into a counted reference on return, so the caller is the send's first
    // owner.
    return new Send (id, name, 2, 512, { "L", "R" });
}

TEST (AuxRegistry, RefusesASecondSendWithTheSameId)
{
    VxLib::AuxManager<float> registry;
    auto first = makeSend (1);
    // The pointer is passed by reference and emptied on success, so the result must be kept:
    // without it the registry would be the only owner.
    auto kept = registry->addSend (first);
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (first, nullptr) << "the caller's reference moved into the result";

    auto duplicate = makeSend (1, "Other");
    EXPECT_EQ (registry->addSend (duplicate), nullptr);
    EXPECT_NE (duplicate, nullptr) << "a refused send stays the caller's";
    EXPECT_EQ (registry->getSends().size(), 1);
    EXPECT_EQ (registry->getSends()[0]->getDisplayName(), "Send");
}

TEST (AuxRegistry, SendsOnlyTheRegistryHoldsAreRemoved)
{
    VxLib::AuxManager<float> registry;
    auto first = makeSend (1);
    auto held = registry->addSend (first);
    auto second = makeSend (2);
    // The result is dropped at the end of the statement, which leaves the registry as the only
    // holder. The send is still listed afterwards, so adding does not remove the send just added.
    registry->addSend (second); // nobody keeps it

    EXPECT_EQ (registry->getSends().size(), 2);
    registry->removeUnusedSends();
    ASSERT_EQ (registry->getSends().size(), 1);
    EXPECT_EQ (registry->getSends()[0], held);

    // Send 1 now belongs to the registry alone. Adding send 3 drops it, which is why one send is
    // left and not two.
    held = nullptr;
    auto third = makeSend (3);
    auto keptThird = registry->addSend (third);
    EXPECT_EQ (registry->getSends().size(), 1) << "adding a send also drops the unused ones";
}

TEST (AuxRegistry, ReceiversAreRoutedToTheSendTheyNameAndFedFloatBlocks)
{
    VxLib::AuxManager<float> registry;
    auto candidate = makeSend (7, "Drums");
    auto send = registry->addSend (candidate);

    Receiver::Ptr listening = new Receiver (7);
    // No send has id 8, so this receiver is accepted but stays unconnected.
    Receiver::Ptr elsewhere = new Receiver (8);
    registry->addReceiver (listening);
    registry->addReceiver (elsewhere);

    EXPECT_TRUE (listening->connected);
    EXPECT_EQ (listening->sendName, "Drums");
    ASSERT_NE (listening->ring, nullptr);
    EXPECT_EQ (listening->ring->getCapacity(), 512);
    EXPECT_FALSE (elsewhere->connected);

    juce::AudioBuffer<float> block (2, 100);
    block.clear();
    block.setSample (1, 99, 0.5f);
    send->feedFromAudioThread (block, 100);
    EXPECT_EQ (listening->ring->getNumReady(), 100);

    // A receiver without room for the whole block skips it.
    for (int i = 0; i < 4; ++i)
        send->feedFromAudioThread (block, 100);

    EXPECT_EQ (listening->ring->getNumReady(), 500);
    // The ring holds at most 511 of its 512 samples. With 500 ready only 11 more fit, so the block
    // of 100 is dropped whole and the count stays at 500.
    send->feedFromAudioThread (block, 100);
    EXPECT_EQ (listening->ring->getNumReady(), 500);
}

// Sends named by the user: fresh ids, names made unique among the registered sends, and a
// rename that reaches the receivers connected to the send.
TEST (AuxRegistry, NamedSendsGetFreshIdsUniqueNamesAndRenamesReachTheirReceivers)
{
    VxLib::AuxManager<float> registry;
    // The random part makes a clash with an already registered name unlikely, so the first send
    // should get the name unchanged and the suffixes start at (1).
    const auto base = "Named " + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());

    // A braced list is evaluated from left to right, so the suffixes and the rising ids follow the
    // order written here. The array also holds a reference to each send, so they all stay in use.
    Send::Ptr sends[] = { registry->addNamedSend (base, 2, 512, { "L", "R" }), registry->addNamedSend (base, 2, 512, { "L", "R" }),
                          registry->addNamedSend (base, 2, 512, { "L", "R" }), registry->addNamedSend ({}, 1, 600, { "M" }) };
    for (auto& send : sends)
        ASSERT_NE (send, nullptr);

    EXPECT_EQ (sends[0]->getDisplayName(), base);
    EXPECT_EQ (sends[1]->getDisplayName(), base + " (1)");
    EXPECT_EQ (sends[2]->getDisplayName(), base + " (2)");
    EXPECT_TRUE (sends[3]->getDisplayName().startsWith ("no name"));
    EXPECT_EQ (sends[3]->getNumChannels(), 1);
    EXPECT_EQ (sends[3]->getBufferSize(), 600);
    for (int i = 1; i < 4; ++i)
        EXPECT_GT (sends[i]->id, sends[i - 1]->id);
    EXPECT_EQ (registry->lastId, sends[3]->id);

    // Connecting to the second send shows that the receiver takes over the name made unique, not
    // the one asked for.
    Receiver::Ptr listening = new Receiver (sends[1]->id);
    registry->addReceiver (listening);
    EXPECT_EQ (listening->sendName, base + " (1)");

    registry->renameSend (*sends[1], "Renamed");
    EXPECT_EQ (sends[1]->getDisplayName(), "Renamed");
    EXPECT_EQ (listening->sendName, "Renamed");

    // An empty name is kept as typed when renaming.
    registry->renameSend (*sends[1], {});
    EXPECT_EQ (listening->sendName, "");
}

TEST (AuxRegistry, PreparingKeepsAFittingRingAndReplacesOthers)
{
    VxLib::AuxManager<float> registry;
    auto candidate = makeSend (9);
    auto send = registry->addSend (candidate);
    Receiver::Ptr receiver = new Receiver (9);
    registry->addReceiver (receiver);

    juce::AudioBuffer<float> block (2, 10);
    block.clear();
    send->feedFromAudioThread (block, 10);

    send->prepare (2, 512, { "L", "R" });
    EXPECT_EQ (receiver->ring->getNumReady(), 10) << "same channels and size: same ring, same content";

    // A new buffer size gives the receiver an empty ring and a scratch buffer of 1024 samples; the
    // 10 waiting samples are lost.
    send->prepare (2, 1024, { "L", "R" });
    EXPECT_EQ (receiver->ring->getNumReady(), 0);
    EXPECT_EQ (receiver->ring->getCapacity(), 1024);
    EXPECT_EQ (receiver->scratch.getNumSamples(), 1024);
}

TEST (AuxRegistry, TheProcessorFeedsOnlyItsActiveSendAndOnlyInSinglePrecision)
{
    plakoris::test::TestProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    auto candidate = makeSend (31);
    auto send = processor.getAuxManager()->addSend (candidate);
    Receiver::Ptr receiver = new Receiver (31);
    processor.getAuxManager()->addReceiver (receiver);

    juce::AudioBuffer<float> floats (2, 128);
    floats.clear();
    processor.processLocked (floats);
    EXPECT_EQ (receiver->ring->getNumReady(), 0) << "a registered send that is not the processor's";

    // The first argument is the send the processor feeds, the second one it only remembers.
    // Registering a send is not enough to get it fed.
    processor.setAuxSends (send, nullptr);
    processor.processLocked (floats);
    EXPECT_EQ (receiver->ring->getNumReady(), 128);

    // The ring could still take another 128 samples, so an unchanged count means that nothing was
    // fed, not that the ring was full.
    juce::AudioBuffer<double> doubles (2, 128);
    doubles.clear();
    processor.processLocked (doubles);
    EXPECT_EQ (receiver->ring->getNumReady(), 128);

    processor.setAuxSends (nullptr, send);
    processor.processLocked (floats);
    EXPECT_EQ (receiver->ring->getNumReady(), 128) << "a remembered send is not fed";
}
} // namespace
