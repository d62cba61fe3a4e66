// The audio of a part as playback reads it: a writer's swap is seen by the reads that begin
// after it, and the writer learns when no read that began before it is left.

#include <gtest/gtest.h>

#include "engine/pool/PublishedPartAudio.h"

using VxLib::AudioSampleBufferVx;
using VxLib::PublishedPartAudio;

TEST (PublishedPartAudio, TheEarlierAudioIsFreeOnlyOnceTheReadsThatHoldItAreDone)
{
    const AudioSampleBufferVx first (1, 16, 44100.0), second (1, 16, 44100.0);
    PublishedPartAudio audio;
    audio.publish (&first);

    auto early = std::make_unique<PublishedPartAudio::Reading> (audio);
    ASSERT_EQ (early->get(), &first);

    audio.swap (&second);
    EXPECT_EQ (early->get(), &first) << "a read keeps what it began with";
    EXPECT_FALSE (audio.earlierReadsLeft());

    {
        const PublishedPartAudio::Reading late (audio);
        EXPECT_EQ (late.get(), &second);
    }

    EXPECT_FALSE (audio.earlierReadsLeft()) << "the read that holds the earlier audio is still in";
    early.reset();
    EXPECT_TRUE (audio.earlierReadsLeft());
    EXPECT_TRUE (audio.earlierReadsLeft()) << "asked again, the answer stays";

    audio.publish (nullptr);
    const PublishedPartAudio::Reading afterTakingOut (audio);
    EXPECT_EQ (afterTakingOut.get(), nullptr);
}

// Reads that follow one another with no moment between them (one always in) still let the
// writer through: reads that begin while it waits for one slot enter the other.
TEST (PublishedPartAudio, OverlappingReadsDoNotKeepTheWriterWaiting)
{
    const AudioSampleBufferVx first (1, 16, 44100.0), second (1, 16, 44100.0);
    PublishedPartAudio audio;
    audio.publish (&first);

    auto current = std::make_unique<PublishedPartAudio::Reading> (audio);
    audio.swap (&second);
    bool writerThrough = false;

    for (int step = 0; step < 8 && ! writerThrough; ++step)
    {
        writerThrough = audio.earlierReadsLeft();
        auto next = std::make_unique<PublishedPartAudio::Reading> (audio);
        EXPECT_EQ (next->get(), &second);
        current = std::move (next);
    }

    EXPECT_TRUE (writerThrough || audio.earlierReadsLeft());
}
