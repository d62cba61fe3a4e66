/*
 * Checks the waveform view that lays one child view per buffer part over a scrollable range,
 * partly by the bounds of those children and partly by the pixels of painted images. The fixture
 * keeps the files, the skin colours and the container in one place; a typical test adds a
 * generated file, may load or evict its parts, and shows the buffer in the container. Changes
 * reach the view as JUCE change messages, so the message loop has to run before most results can
 * be read. The last test adds writer threads that swap sample data under the part locks while the
 * view paints.
 */
#include <gtest/gtest.h>

#include "WaveformTestSupport.h"
#include "gui/PaintTestSupport.h"
#include "views/waveform/CachedAudioBufferView.h"
#include "views/waveform/WaveformViewContainer.h"

#include <algorithm>
#include <atomic>
#include <thread>

using VxLib::CachedAudioBufferView;
using VxLib::CachedAudioPartView;
using namespace plakoris::test;

namespace
{
// Samples in one full part. The 1311 peak pairs expected further down, 1310 over 200 samples and
// one over 144, put it at 262144.
constexpr int partSize = PoolWithFiles::partSize;

struct CachedAudioBufferViewTest : public ::testing::Test
{
    // A container 401 x 223 gives views of 400 x 200.
    CachedAudioBufferView& showInContainer (int id)
    {
        // The view listens before the message is sent, because that message makes it build its
        // part views. Delivery waits for the message loop, and by then the view sits in the
        // container and has its size.
        auto& buffer = files.buffer (id);
        auto* view = new CachedAudioBufferView (id, buffer, colours.backgroundRef, colours.ramRef, colours.notInRamRef);
        buffer.addChangeListener (view);
        buffer.sendChangeMessage();
        container.setView (view, 0);
        container.setSize (401, 223);
        // An EXPECT, since the ASSERT macros of GoogleTest only work in functions that return
        // void. A view that is never built therefore shows up as a failure here and the test
        // carries on.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return view->getNumPartViews() == buffer.getNumParts(); }));
        runMessageLoopFor (20);
        return *view;
    }

    // Start and length are fractions of the whole buffer: 0.25 and 0.5 show its middle half.
    void setWindow (double start, double length)
    {
        // The synchronous notification makes the scroll bar's listeners run before this call
        // returns; the loop after it handles whatever they post.
        container.getScrollBar().setCurrentRange (start, length, juce::sendNotificationSync);
        runMessageLoopFor (20);
    }

    static bool isColour (juce::Colour c, juce::uint32 argb) { return coloursClose (c, juce::Colour (argb), 8); }

    // Members are destroyed in reverse order, so the container goes first, while the buffers and
    // colour references handed to the view still exist.
    WaveformColours colours;
    PoolWithFiles files;
    VxLib::WaveformViewContainer container;
};

// Two loud parts (0.9) and two quiet ones (0.3).
float loudThenQuiet (int, int index)
{
    // The level changes exactly on a part boundary, so one column probed in the middle of a part
    // stands for that whole part.
    return sineOf (index < 2 * partSize ? 0.9f : 0.3f, index);
}
} // namespace

// With a view 400 pixels wide, the whole buffer spans D = 400 / length pixels and the view's left
// edge lies o = start * D into it. Part p of the four starts at p * D / 4 - o. For 0.9 and 0.1, D
// is 4000 and o is 3600, so part 3 starts at 3000 - 3600 = -600 and ends at 400, the right edge.
TEST_F (CachedAudioBufferViewTest, PartsAreLaidOverTheVisibleRangeAndParkedOutsideIt)
{
    const int id = files.addFile ("four.wav", 1, 4 * partSize, 44100.0, [] (int, int) { return 0.0f; });
    auto& view = showInContainer (id);
    ASSERT_EQ (view.getNumPartViews(), 4);
    EXPECT_EQ (view.getTotalLength(), 4 * partSize);
    EXPECT_EQ (view.getPoolItemId(), id);

    // Where a part view goes when its part has no pixel in the window: one pixel, wholly beyond
    // the top left corner. Merely touching an edge counts as outside.
    const juce::Rectangle<int> parked (-5, -5, 1, 1);

    struct Case
    {
        double start, length;
        juce::Rectangle<int> parts[4];
    };

    const Case cases[] = {
        { 0.0, 1.0, { { 0, 0, 100, 200 }, { 100, 0, 100, 200 }, { 200, 0, 100, 200 }, { 300, 0, 100, 200 } } },
        // D = 800, o = 200: part 0 ends exactly at the left edge, part 3 starts at the right edge.
        { 0.25, 0.5, { parked, { 0, 0, 200, 200 }, { 200, 0, 200, 200 }, parked } },
        // D = 4000, o = 1200: part 1 starts left of the view and ends beyond it.
        { 0.3, 0.1, { parked, { -200, 0, 1000, 200 }, parked, parked } },
        { 0.9, 0.1, { parked, parked, parked, { -600, 0, 1000, 200 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.length));
        setWindow (c.start, c.length);
        // Confirms that the container took the requested range, so a mismatch below comes from the
        // layout and not from the scroll bar.
        ASSERT_NEAR (container.getVisibleLength(), c.length, 1e-12);

        for (int p = 0; p < 4; ++p)
            EXPECT_EQ (view.getPartView (p)->getBounds(), c.parts[p]) << "part " << p;
    }
}

TEST_F (CachedAudioBufferViewTest, PaintsThePeaksOfLoadedAndEvictedParts)
{
    const int id = files.addFile ("loud-quiet.wav", 1, 4 * partSize, 44100.0, loudThenQuiet);
    ASSERT_TRUE (files.loadAllOnPoolThread (id));
    auto& buffer = files.buffer (id);

    // Part 3 leaves memory; its peaks stay.
    buffer.getPart (3)->setPermanent (false);
    ASSERT_TRUE (buffer.evictPart (*buffer.getPart (3)));
    // The probes expect the in-memory colour for these three parts, so evicting part 3 must leave
    // them loaded.
    for (int p = 0; p < 3; ++p)
        ASSERT_TRUE (buffer.getPart (p)->isLoaded()) << p;

    auto& view = showInContainer (id);
    const auto image = paintComponent ("buffer-view-loud-quiet", view);

    struct Probe
    {
        int x, y;
        juce::uint32 colour;
        const char* what;
    };

    // Each part is 100 pixels wide, so x = 50, 150, 250 and 350 are the part centres. The middle
    // row is 100 and the half height 100: a 0.9 sine covers rows 10 to 190 and a 0.3 sine rows 70
    // to 130. Hence 15 and 185 lie inside the loud shape and 5 above it, while 75 lies inside the
    // quiet shape and 60 above it.
    const Probe probes[] = {
        { 50, 100, WaveformColours::ram, "loud part, middle" },
        { 50, 15, WaveformColours::ram, "loud part reaches 0.9 of the half height" },
        { 50, 5, WaveformColours::background, "above the loud peaks" },
        { 150, 185, WaveformColours::ram, "second loud part" },
        { 250, 100, WaveformColours::ram, "quiet part, middle" },
        { 250, 75, WaveformColours::ram, "quiet part reaches 0.3" },
        { 250, 60, WaveformColours::background, "above the quiet peaks" },
        { 350, 100, WaveformColours::notInRam, "evicted part drawn from its stored peaks" },
        { 350, 75, WaveformColours::notInRam, "evicted part keeps its shape" },
        { 350, 60, WaveformColours::background, "above the evicted part" },
    };

    for (const auto& probe : probes)
        EXPECT_TRUE (isColour (image.getPixelAt (probe.x, probe.y), probe.colour))
            << probe.what << ": " << image.getPixelAt (probe.x, probe.y).toString();

    // Loading reaches the view as the part's change message.
    auto& part = *buffer.getPart (3);
    buffer.loadParts (nullptr, -1, VxLib::peaksWanted);
    part.setWanted (true);
    buffer.loadParts (nullptr, -1, VxLib::audioNeeded);
    ASSERT_TRUE (part.isLoaded());
    // Change messages are delivered asynchronously, so the colour can only change once the loop
    // has run.
    runMessageLoopFor (30);
    EXPECT_TRUE (isColour (paintComponent ("buffer-view-reloaded", view).getPixelAt (350, 100), WaveformColours::ram));
}

// The stored peaks are drawn while twice their number exceeds the width in pixels, or whenever the
// samples are not in memory. Otherwise the paint computes finer peaks from the samples.
TEST_F (CachedAudioBufferViewTest, FinerPeaksFromTheSamplesOnlyWhenDenserThanTheStoredOnesAndLoaded)
{
    const int id = files.addFile ("one-part.wav", 1, partSize, 44100.0, [] (int, int) { return 0.0f; });
    auto& buffer = files.buffer (id);
    auto& part = *buffer.getPart (0);

    // Stored peaks of a full-scale sine, samples of silence: the stored peaks draw a tall
    // band, finer peaks from the samples a flat line, so the image tells which was drawn.
    auto installMismatched = [&]
    {
        juce::AudioBuffer<float> sine (1, partSize);
        for (int i = 0; i < partSize; ++i)
            sine.setSample (0, i, sineOf (1.0f, i));
        auto peaks = std::make_unique<PartPeakData> (sine, 200, &files.status);
        auto silence = std::make_unique<VxLib::AudioSampleBufferVx> (1, partSize, 44100.0);
        silence->clear();
        // Both objects are built before the lock is taken, so it covers no more than the exchange
        // itself.
        const VxLib::ScopedPartWriteLock lock (part.getLock());
        auto replaced = part.install (std::move (silence), std::move (peaks));
    };

    installMismatched();
    {
        const VxLib::ScopedPartReadLock lock (part.getLock());
        // 1310 pairs cover 262000 of the part's 262144 samples, which leaves 144 for the last
        // pair. The cases below turn on this number: 2 x 1311 = 2622.
        ASSERT_EQ (part.getPeakData()->getNumPeaks (0), 1311) << "200 samples per pair, the last over 144";
    }

    struct Case
    {
        int width;
        bool loaded;
        bool storedPeaks;
    };

    const Case cases[] = {
        { 400, true, true },
        { 2621, true, true },   // 2 x 1311 > 2621
        { 2622, true, false },  // from here on the samples give finer peaks
        { 5000, true, false },
        { 5000, false, true },  // not in memory: the stored peaks however dense the view
        { 2622, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + (c.loaded ? " loaded" : " evicted"));

        // The part keeps its state from one case to the next, so each case first brings it into
        // the state it names. That lets the cases stand in any order.
        if (c.loaded && ! part.isLoaded())
            installMismatched();

        if (! c.loaded && part.isLoaded())
        {
            part.setPermanent (false);
            // Eviction takes the samples but leaves the sine's peaks, which the evicted cases must
            // then show.
            ASSERT_TRUE (buffer.evictPart (part));
        }

        CachedAudioPartView view (juce::Colours::white, juce::Colours::blue, 1.0f, part);
        view.setSize (c.width, 100);
        // Peak data is accounted for in this status object, so a count that is the same after the
        // paint shows that nothing made for it was kept.
        const auto peakBytes = files.status.peakBytes.load();
        const auto image = paintImage ("part-" + juce::String (c.width), c.width, 100,
                                       [&] (juce::Graphics& g) { g.fillAll (juce::Colours::black); view.paintEntireComponent (g, true); });
        EXPECT_EQ (files.status.peakBytes.load(), peakBytes) << "finer peaks are discarded after the paint";

        const int column = c.width / 2 + 1;
        // Both colours given to the view have a JUCE brightness of 1, which is the largest
        // channel, so one threshold serves loaded and evicted parts on the black ground.
        const int tall = countPixels (image, { column, 0, 1, 100 }, [] (juce::Colour p) { return p.getBrightness() > 0.3f; });

        if (c.storedPeaks)
            EXPECT_GT (tall, 90) << "stored peaks: a full-height band";
        else
            EXPECT_LE (tall, 2) << "finer peaks of silence: a flat line";
    }
}

TEST_F (CachedAudioBufferViewTest, PartsWithoutPeaksShowOneLensPerChannel)
{
    const int mono = files.addFile ("mono.wav", 1, 1000, 44100.0, [] (int, int) { return 0.5f; });
    const int stereo = files.addFile ("stereo.wav", 2, 1000, 44100.0, [] (int, int) { return 0.5f; });

    // Lens of a channel: at column x of 200, k = min(t, 1 - t)^2 x row height around the row centre.
    struct Probe
    {
        int x, y;
        bool inside;
    };

    struct Case
    {
        int id;
        const char* name;
        std::vector<Probe> probes;
    };

    // In mono the row is 100 high with its centre at 50. At x = 100, t is 0.5 and k = 0.25 x 100 =
    // 25, so rows 25 to 75 are filled: 26 is in, 24 is out. At x = 50, k = 0.0625 x 100 = 6.25,
    // and at x = 180 it is 1. In stereo each row is 50 high with centres at 25 and 75, so k at x =
    // 100 is 12.5 and row 50 between the lenses stays empty.
    const Case cases[] = {
        { mono, "lens-mono", { { 100, 26, true }, { 100, 74, true }, { 100, 24, false }, { 100, 76, false },
                               { 50, 44, true }, { 50, 42, false }, { 0, 50, false }, { 180, 50, true }, { 180, 52, false } } },
        { stereo, "lens-stereo", { { 100, 13, true }, { 100, 36, true }, { 100, 11, false }, { 100, 50, false },
                                   { 100, 63, true }, { 100, 86, true }, { 100, 88, false }, { 50, 25, true }, { 50, 20, false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& part = *files.buffer (c.id).getPart (0);
        // The files were added but never loaded, so no peaks exist yet; with peaks the view would
        // draw those instead of a lens.
        ASSERT_FALSE (part.hasPeakData());
        CachedAudioPartView view (juce::Colours::white, juce::Colour (WaveformColours::notInRam), 1.0f, part);
        view.setSize (200, 100);
        const auto image = paintComponent (c.name, view);

        for (const auto& probe : c.probes)
            EXPECT_EQ (isColour (image.getPixelAt (probe.x, probe.y), WaveformColours::notInRam), probe.inside)
                << probe.x << "," << probe.y;
    }
}

TEST_F (CachedAudioBufferViewTest, AVanishedPartPaintsYellowAndAVanishedBufferLeavesTheBackground)
{
    const int id = files.addFile ("gone.wav", 1, 2 * partSize, 44100.0, [] (int, int) { return 0.0f; });
    auto& view = showInContainer (id);
    ASSERT_EQ (view.getNumPartViews(), 2);
    // A SafePointer turns null when its component is deleted, so the check after the removal can
    // tell whether the part view really outlived its part.
    juce::Component::SafePointer<CachedAudioPartView> partView (view.getPartView (0));

    // The buffer's last change message does not reach the view: its part views outlive the parts.
    files.buffer (id).removeChangeListener (&view);
    files.pool->removeUnusedItems ({});
    ASSERT_EQ (files.pool->getNumItems(), 0);
    ASSERT_NE (partView.getComponent(), nullptr);
    EXPECT_EQ (partView->getPart(), nullptr);

    const auto image = paintComponent ("part-vanished", *partView);
    EXPECT_TRUE (isColour (image.getPixelAt (10, 10), CachedAudioPartView::vanishedPartColour));

    // The next rebuild finds no buffer: background only.
    view.changeListenerCallback (nullptr);
    EXPECT_EQ (view.getNumPartViews(), 0);
    const auto empty = paintComponent ("buffer-vanished", view);
    EXPECT_EQ (countPixels (empty, empty.getBounds(), [] (juce::Colour c) { return ! isColour (c, WaveformColours::background); }), 0);
}

TEST_F (CachedAudioBufferViewTest, ARemovedFileEmptiesTheViewThroughTheBuffersLastMessage)
{
    const int id = files.addFile ("removed.wav", 2, partSize + 10, 44100.0, [] (int, int) { return 0.0f; });
    auto& view = showInContainer (id);
    // The 10 samples beyond the first full part make a second, short one.
    ASSERT_EQ (view.getNumPartViews(), 2);
    files.pool->removeUnusedItems ({});
    // No message loop runs since the removal, so the buffer's last message must have reached the
    // view synchronously, before the buffer was gone.
    EXPECT_EQ (view.getNumPartViews(), 0);
    // No pixel is checked: the paint only has to get through without the removed buffer.
    paintComponent ("buffer-removed", view);
}

TEST_F (CachedAudioBufferViewTest, ABufferWithoutPartsShowsTheBackgroundOnly)
{
    // This buffer stands outside the pool. The status comes first and the container after the
    // buffer, so the container is destroyed before the buffer its view was given.
    PoolMemoryStatus status;
    VxLib::CachedAudioBuffer missing (status, 0, 7, true, 200, false);
    EXPECT_EQ (missing.open (files.folder.getChildFile ("nothing-here.wav").getFullPathName()), VxLib::CachedAudioBuffer::fileNotFound);

    VxLib::WaveformViewContainer own;
    auto* view = new CachedAudioBufferView (7, missing, colours.backgroundRef, colours.ramRef, colours.notInRamRef);
    missing.addChangeListener (view);
    missing.sendChangeMessage();
    own.setView (view, 0);
    own.setSize (201, 123);
    // A fixed wait, because zero part views is also the state before the message arrives and so
    // gives nothing to wait for.
    runMessageLoopFor (30);

    EXPECT_EQ (view->getNumPartViews(), 0);
    const auto image = paintComponent ("buffer-without-parts", *view);
    EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return ! isColour (c, WaveformColours::background); }), 0);
}

TEST_F (CachedAudioBufferViewTest, ASkinChangeReachesTheBackgroundAtOnceAndThePartsAtTheNextRebuild)
{
    const int id = files.addFile ("skin.wav", 1, partSize, 44100.0, [] (int, int index) { return sineOf (0.9f, index); });
    ASSERT_TRUE (files.loadAllOnPoolThread (id));
    auto& view = showInContainer (id);
    ASSERT_TRUE (isColour (paintComponent ("skin-before", view).getPixelAt (200, 100), WaveformColours::ram));

    constexpr juce::uint32 newBackground = 0xff204020, newRam = 0xffff8000;
    colours.setUserColour (VxLib::SkinColourIds::Waveform_Background_Colour, juce::Colour (newBackground));
    colours.setUserColour (VxLib::SkinColourIds::Waveform_Colour_RAM, juce::Colour (newRam));

    // The background colour is read at each paint, while a part view keeps the colour it was built
    // with. Row 3 lies above the 0.9 sine, whose peaks begin at row 10, and so shows pure
    // background.
    auto image = paintComponent ("skin-changed", view);
    EXPECT_TRUE (isColour (image.getPixelAt (200, 3), newBackground)) << "the background follows at once";
    EXPECT_TRUE (isColour (image.getPixelAt (200, 100), WaveformColours::ram)) << "the parts keep their colours";

    files.buffer (id).sendChangeMessage();
    runMessageLoopFor (30);
    image = paintComponent ("skin-rebuilt", view);
    EXPECT_TRUE (isColour (image.getPixelAt (200, 100), newRam)) << "the rebuilt parts take the new colour";
}

TEST_F (CachedAudioBufferViewTest, APaintWaitsForAWritersSwapAndThenGoesOn)
{
    const int id = files.addFile ("race.wav", 2, 3 * partSize, 44100.0, [] (int ch, int index) { return sineOf (ch == 0 ? 0.8f : 0.4f, index); });
    ASSERT_TRUE (files.loadAllOnPoolThread (id));
    auto& buffer = files.buffer (id);
    auto& view = showInContainer (id);

    // A writer that loads and evicts the parts over and over while the view paints.
    std::atomic<bool> stop { false };
    // Counts finished exchanges, to prove that the writer really ran beside the paints.
    std::atomic<int> swaps { 0 };
    std::thread writer ([&]
    {
        while (! stop.load())
        {
            for (int p = 0; p < buffer.getNumParts(); ++p)
            {
                auto& part = *buffer.getPart (p);
                // Declared outside the locked block, so the old samples are freed after the lock
                // is released and a waiting paint is not held up by it.
                std::unique_ptr<VxLib::AudioSampleBufferVx> old;
                {
                    const VxLib::ScopedPartWriteLock lock (part.getLock());
                    old = part.takeData();
                }
                // Allocated and cleared between the two locked blocks. A paint that gets in at
                // this point meets the part after its data was taken.
                auto fresh = std::make_unique<VxLib::AudioSampleBufferVx> (2, part.numSamples, 44100.0);
                fresh->clear();
                {
                    const VxLib::ScopedPartWriteLock lock (part.getLock());
                    auto replaced = part.install (std::move (fresh), nullptr);
                }
                swaps.fetch_add (1);
            }
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        // Alternates between two ways of drawing. At length 1.0 a part is about 133 pixels wide.
        // At 0.05 the buffer spans 8000 pixels and a part about 2667, beyond the 2622 from which
        // loaded parts are drawn from their samples.
        setWindow (i % 2 == 0 ? 0.0 : 0.3, i % 2 == 0 ? 1.0 : 0.05);
        paintComponent ("race", view);
    }

    stop.store (true);
    // Joined before the second half, where the holder must be the only writer. No ASSERT may stand
    // between a thread's start and its join: returning early would destroy a joinable std::thread,
    // which ends the program.
    writer.join();
    EXPECT_GT (swaps.load(), 0);

    // A writer that holds the lock for a while once the paint has begun: the paint waits for
    // it and then goes on (how soon it wakes is measured by bench_engine_part_lock).
    setWindow (0.0, 1.0);
    auto& part = *buffer.getPart (0);
    auto& partView = *view.getPartView (0);
    // The handshake in order: held says the lock is taken, painting says the paint is about to
    // start, released says the holder has finished waiting.
    std::atomic<bool> held { false }, painting { false }, released { false };
    std::thread holder ([&]
    {
        const VxLib::ScopedPartWriteLock lock (part.getLock());
        held.store (true);

        while (! painting.load())
            std::this_thread::yield();

        // Gives the paint time to arrive at the lock while it is still held.
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        // Set while the lock is still held; the lock ends with the scope. A paint that did not
        // wait would normally return during the sleep and find this false.
        released.store (true);
    });

    // Without this wait the paint could take the lock before the holder does, and nothing would be
    // tested.
    while (! held.load())
        std::this_thread::yield();

    juce::Image image (juce::Image::ARGB, partView.getWidth(), partView.getHeight(), true);
    {
        juce::Graphics g (image);
        painting.store (true);
        partView.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (released.load()) << "the paint waited for the writer";
    holder.join();
}
