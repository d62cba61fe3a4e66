/*
 * Checks how the playing voices of one pool file show up as extra cue points on a waveform view.
 * The fixture loads two sine files and shows the first; its tick hands the pool's voice snapshot
 * to the view and then runs the message loop, so that layout and change messages get through. The
 * tests either start voices in the pool or pass made-up voice records straight to the view, and
 * read the markers back from the cue layer, behind the six cue points that are there without
 * voices.
 */
#include <gtest/gtest.h>

#include "WaveformTestSupport.h"
#include "gui/MouseTestSupport.h"
#include "views/waveform/PlayPlanActionAssociatedWaveformViewContainerAndLocaters.h"

using VxLib::PlayPlanAction;
using ItemView = VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters;
using Voices = std::vector<VxLib::AudioPool::PlayingVoiceInfo>;
using namespace plakoris::test;

namespace
{
// Keeps the senders in order of arrival, so a test can check both that nothing was sent and which
// marker sent a message.
struct RecordingLayerCommands : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override { sources.add (source); }
    juce::Array<juce::ChangeBroadcaster*> sources;
};

struct PlayPositionMarkersTest : public ::testing::Test
{
    PlayPositionMarkersTest()
    {
        // At this width position 0.5 falls on column 200 and 0.25 on column 100, which the tests
        // below count on.
        view.setSize (401, 223);
        file = files.addFile ("voices.wav", 1, 441000, 44100.0, [] (int, int i) { return sineOf (0.5f, i); });
        other = files.addFile ("other.wav", 1, 44100, 44100.0, [] (int, int i) { return sineOf (0.5f, i); });
        item.codeNum = file;
        item.playMode = PlayPlanAction::PlayOnce;
        view.showItem (*files.pool, item, colours.backgroundRef, colours.ramRef, colours.notInRamRef, nullptr);
        runMessageLoopFor (20);
    }

    void start (int poolId, int key)
    {
        PlayPlanAction action (PlayPlanAction::PlaySampleAction);
        action.codeNum = poolId;
        action.playMode = PlayPlanAction::PlayOnce;
        files.pool->startVoice (0, VxLib::Trigger::forKey (key), action, 44100.0);
    }

    // One refresh tick: the snapshot, then the markers.
    Voices tick (int selected)
    {
        // The caller gets the very list the view was given, so serials and markers can be compared
        // without a second snapshot.
        auto voices = files.pool->getPlayingVoicesInfo();
        view.showPlayPositions ({ selected, voices, &listener });
        runMessageLoopFor (20);
        return voices;
    }

    VxLib::CuePointsAndFadesContainer& layer() { return *view.getCueLayer(); }
    // Marker 0 is cue point 6. The pointer is dereferenced untested, so check the number of cue
    // points before calling this.
    VxLib::CuePoint& markerAt (int i) { return *layer().getCuePoint (6 + i); }

    WaveformColours colours;
    PoolWithFiles files;
    int file = -1, other = -1;
    PlayPlanAction item { PlayPlanAction::PlaySampleAction };
    RecordingLayerCommands listener;
    // Declared last and so destroyed first, while the pool, the colours and the listener it was
    // given still exist.
    ItemView view;
};
} // namespace

TEST_F (PlayPositionMarkersTest, OneWhiteMarkerPerVoiceOfTheSelectedFileFollowingThePositions)
{
    start (file, 1);
    // The other file's voice sits between the two, so marker and voice indices differ: marker 1
    // belongs to voices[2].
    start (other, 2);
    start (file, 3);
    auto voices = tick (file);
    ASSERT_EQ (voices.size(), 3u);

    ASSERT_EQ (layer().getNumCuePoints(), 8) << "two markers after the six cue points";
    for (int i = 0; i < 2; ++i)
    {
        auto& marker = markerAt (i);
        EXPECT_EQ (marker.getCueName(), "");
        EXPECT_EQ (marker.getColour(), juce::Colour (0xffffffff));
        EXPECT_TRUE (marker.isTriangleMarker());
        EXPECT_TRUE (marker.hasOutlinedLine());
        EXPECT_EQ (marker.getHandleWidth(), 11);
        EXPECT_EQ (marker.getHandleHeight(), 7);
        EXPECT_EQ (marker.getLabelPlacement(), 1);
        EXPECT_TRUE (marker.isVisible());
    }

    EXPECT_EQ (markerAt (0).getTag(), voices[0].serial);
    EXPECT_EQ (markerAt (1).getTag(), voices[2].serial);

    // The voices move: the markers follow, laid out on their columns.
    files.pool->setVoicePlayPosition (voices[0].serial, 0.5);
    files.pool->setVoicePlayPosition (voices[2].serial, 0.25);
    voices = tick (file);
    EXPECT_NEAR (markerAt (0).getCuePosition(), 0.5, 1e-6);
    EXPECT_NEAR (markerAt (1).getCuePosition(), 0.25, 1e-6);
    // getX is the left edge of the component and getLineX the line's offset in it; their sum is
    // the line's column in the layer.
    EXPECT_EQ (markerAt (0).getX() + markerAt (0).getLineX(), 200);
    EXPECT_EQ (markerAt (1).getX() + markerAt (1).getLineX(), 100);
    EXPECT_TRUE (listener.sources.isEmpty()) << "markers moved by the tick send no change message";

    // The first voice ends: its marker is taken by the second, the last marker goes.
    files.pool->removeVoicesOfTrigger (VxLib::Trigger::forKey (1));
    voices = tick (file);
    ASSERT_EQ (layer().getNumCuePoints(), 7);
    // The snapshot now holds the other file's voice at index 0 and the remaining one at index 1.
    EXPECT_EQ (markerAt (0).getTag(), voices[1].serial);
    EXPECT_NEAR (markerAt (0).getCuePosition(), 0.25, 1e-6);

    // The selection is no longer one sample item: every marker goes at the next tick.
    tick (-1);
    // The voices are still in the pool here; the markers go because -1 matches no voice's file.
    EXPECT_EQ (layer().getNumCuePoints(), 6);

    // No voices at all: nothing to show.
    files.pool->deleteAllVoices();
    tick (file);
    EXPECT_EQ (layer().getNumCuePoints(), 6);
}

TEST_F (PlayPositionMarkersTest, PositionsBeyondTheEndAreLimitedOnlyOnceTheMarkerExists)
{
    VxLib::AudioPool::PlayingVoiceInfo voice;
    voice.itemId = file;
    voice.serial = 77;
    voice.progress = 1.02f;
    const Voices voices { voice };

    view.showPlayPositions ({ file, voices, &listener });
    ASSERT_EQ (layer().getNumCuePoints(), 7);
    EXPECT_NEAR (markerAt (0).getCuePosition(), 1.02, 1e-6) << "a new marker takes the position as reported";
    EXPECT_EQ (markerAt (0).getX(), -100 - 5) << "beyond the file: parked";

    // The serial is still 77, so this call updates the existing marker, and 1.02 becomes exactly
    // 1.0. Its place on screen follows only after the message loop has run.
    view.showPlayPositions ({ file, voices, &listener });
    EXPECT_EQ (markerAt (0).getCuePosition(), 1.0);
    runMessageLoopFor (20);
    EXPECT_EQ (markerAt (0).getX() + markerAt (0).getLineX(), 399) << "the end of the file on the last column";
}

TEST_F (PlayPositionMarkersTest, DraggingAMarkerReportsToTheTicksListener)
{
    VxLib::AudioPool::PlayingVoiceInfo voice;
    voice.itemId = file;
    voice.serial = 9;
    voice.progress = 0.5f;
    view.showPlayPositions ({ file, Voices { voice }, &listener });
    runMessageLoopFor (20);

    auto& cueLayer = layer();
    // The drag starts on the marker's line at column 200 and covers 100 columns, a quarter of the
    // file, so 0.5 becomes 0.75.
    const juce::Point<float> from (200.0f, 100.0f), to (300.0f, 100.0f);
    cueLayer.mouseDown (mouseEvent (cueLayer, from));
    cueLayer.mouseDrag (mouseEvent (cueLayer, to, juce::ModifierKeys::leftButtonModifier, from));
    runMessageLoopFor (20);

    EXPECT_EQ (markerAt (0).getCuePosition(), 0.75);
    // Must hold before the first element is read. The tick that made the marker sent nothing, so
    // the one message comes from the drag.
    ASSERT_EQ (listener.sources.size(), 1);
    EXPECT_EQ (listener.sources[0], &markerAt (0));
}
