// One 50 ms tick of the main window's level meter as the device feed drives it: the channel
// count, then setLevel on every channel, then painting the bars that asked for a repaint into
// an image the size of the meter (what the message thread does between two timer calls).
// Args: number of channels; the meter is as wide as the main window's (160 px) or 10 px per
// channel, whichever is wider, 300 px high, in the striped look of the application's meter.
// "changing" feeds new levels each tick, "steady" the same ones.
// Counters: "tick_us" (CPU time per tick), "share_percent" (of the 50 ms between ticks,
// information: nothing of the same run to hold it against) and "bars_painted" per tick.
// Before timing, each run checks that changing levels repaint every bar and steady ones none.

#include "gui/LevelMeterFeed.h"
#include "gui/VuMeterArrayComponent.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
struct MeterTick
{
    explicit MeterTick (int channels)
        : meter (false, 0, 0, juce::Colours::white, false, false, nullptr, false, true),
          image (juce::Image::ARGB, juce::jmax (160, 10 * channels), 300, true),
          levels ((size_t) channels),
          peaks ((size_t) channels),
          lastCounts ((size_t) channels, 0)
    {
        meter.setSize (image.getWidth(), image.getHeight());
    }

    /** Feeds one tick and paints the bars that changed; returns how many were painted. */
    int run (bool changing)
    {
        if (changing)
            ++tick;

        for (size_t i = 0; i < levels.size(); ++i)
        {
            levels[i] = 0.5f + 0.4f * (float) std::sin (0.37 * (double) (tick + (int) i));
            peaks[i] = juce::jmin (1.0f, levels[i] + 0.05f);
        }

        VxLib::feedLevelMeter (meter, (int) levels.size(), levels.data(), peaks.data());

        int painted = 0;
        juce::Graphics g (image);

        for (int i = 0; i < meter.getNumberOfChannels(); ++i)
        {
            auto* bar = meter.getBar (i);
            if (bar->getRepaintRequestCount() == lastCounts[(size_t) i])
                continue;

            lastCounts[(size_t) i] = bar->getRepaintRequestCount();
            const juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (bar->getPosition());
            g.reduceClipRegion (bar->getLocalBounds());
            bar->paintEntireComponent (g, false);
            ++painted;
        }

        return painted;
    }

    VxLib::VuMeterArrayComponent meter;
    juce::Image image;
    std::vector<float> levels, peaks;
    std::vector<int> lastCounts;
    int tick = 0;
};

void BM_MeterTick (benchmark::State& state, bool changing)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int channels = (int) state.range (0);
    MeterTick meterTick (channels);

    // The first tick makes the bars; after it, changing levels repaint all, steady ones none.
    meterTick.run (true);
    if (meterTick.run (true) != channels || meterTick.run (false) != 0)
    {
        state.SkipWithError ("the meter repaints the wrong bars");
        return;
    }

    double cpu = 0.0;
    int painted = 0, ticks = 0;

    for (auto _ : state)
    {
        const double start = PlakorisBench::threadCpuSeconds();
        painted += meterTick.run (changing);
        cpu += PlakorisBench::threadCpuSeconds() - start;
        ++ticks;
    }

    const double perTick = cpu / juce::jmax (1, ticks);
    state.counters["tick_us"] = perTick * 1.0e6;
    state.counters["share_percent"] = perTick / 0.05 * 100.0;
    state.counters["bars_painted"] = (double) painted / juce::jmax (1, ticks);
}
} // namespace

BENCHMARK_CAPTURE (BM_MeterTick, changing, true)->Arg (8)->Arg (200);
BENCHMARK_CAPTURE (BM_MeterTick, steady, false)->Arg (8)->Arg (200);
