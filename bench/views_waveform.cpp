// Painting a cached audio file the way the item editor's waveform view does, against
// juce::AudioThumbnail drawing the same file into an image of the same size in the same run.
// The file: 10 minutes of stereo audio at 44.1 kHz (30 s in a token run), its parts loaded
// by the pool's loading pass, the peaks stored 200 samples per pair.
// - "whole": the whole file across 1920 x 200 pixels, drawn from the stored peaks; the
//   thumbnail keeps 512 samples per pair (both resolve below a pixel, 13781 samples).
// - "zoomed": a quarter of one part across 1920 pixels, so the part is 7680 pixels wide and
//   finer peaks are made from its samples (34 per pair); the thumbnail keeps 32 per pair.
// Counters: "ours_us" and "peer_us" (thread CPU time per paint) and "ratio" (ours / peer).
// Before timing, the runs check that the two images agree: in at least 95 % of the
// columns, the top of channel 0's envelope lies within 3 pixels.

#include "engine/pool/AudioPool.h"
#include "views/waveform/CachedAudioBufferView.h"
#include "views/waveform/WaveformViewContainer.h"

#include "BenchMain.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int width = 1920, height = 200;
constexpr double rate = 44100.0;

// A 4410 Hz sine (several periods in every pair of both resolutions) whose loudness swells
// and fades over 20 and 13 seconds on the two channels.
float signal (int channel, int index)
{
    const double t = (double) index / rate;
    const double envelope = 0.15 + 0.8 * std::abs (std::sin (juce::MathConstants<double>::pi * t / (channel == 0 ? 20.0 : 13.0)));
    return (float) (envelope * std::sin (juce::MathConstants<double>::twoPi * 4410.0 * t));
}

struct Fixture
{
    explicit Fixture (int seconds)
        : folder (juce::File::createTempFile ("plakoris-bench-waveform")),
          length ((int) (seconds * rate))
    {
        folder.createDirectory();
        file = folder.getChildFile ("long.wav");
        writeFile();

        pool = std::make_unique<VxLib::AudioPool> (status, true, 200, false, VxLib::AudioPool::projectCacheBudget,
                                                   VxLib::AudioPool::projectKeepSize);
        int openStatus = 0;
        id = pool->registerFile (file.getFullPathName(), openStatus);
        auto& buffer = pool->getItem (id)->getBuffer();
        buffer.loadParts (nullptr, -1, VxLib::peaksWanted);
        buffer.releaseLoadedAudio();

        // The zoomed view's part stays in memory.
        zoomPart = buffer.getNumParts() / 2;
        buffer.getPart (zoomPart)->setWanted (true);
        buffer.loadParts (nullptr, -1, VxLib::audioNeeded);

        view = new VxLib::CachedAudioBufferView (id, buffer, background, ram, notInRam);
        buffer.addChangeListener (view);
        container.setView (view, 0);
        container.setSize (width + 1, height + 23);
        view->changeListenerCallback (&buffer);

        formats.registerBasicFormats();
    }

    ~Fixture()
    {
        container.clearViews();
        pool.reset();
        folder.deleteRecursively();
    }

    void writeFile()
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
        juce::AudioBuffer<float> block (2, 65536);

        for (int start = 0; start < length; start += block.getNumSamples())
        {
            const int n = juce::jmin (block.getNumSamples(), length - start);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, signal (ch, start + i));
            writer->writeFromAudioSampleBuffer (block, 0, n);
        }
    }

    /** The thumbnail of the file at a resolution, fully built. */
    std::unique_ptr<juce::AudioThumbnail> makeThumbnail (int samplesPerPair)
    {
        auto thumbnail = std::make_unique<juce::AudioThumbnail> (samplesPerPair, formats, thumbnailCache);
        thumbnail->setSource (new juce::FileInputSource (file));

        while (! thumbnail->isFullyLoaded())
            juce::Thread::sleep (5);

        return thumbnail;
    }

    double partStart() const { return (double) zoomPart * VxLib::CachedAudioBuffer::defaultPartSize / (double) length; }
    double quarterPart() const { return 0.25 * VxLib::CachedAudioBuffer::defaultPartSize / (double) length; }

    juce::File folder, file;
    const int length;
    PoolMemoryStatus status;
    std::unique_ptr<VxLib::AudioPool> pool;
    int id = -1, zoomPart = 0;
    VxLib::SkinColourReference background { "Waveform_Background_Colour", juce::Colours::black };
    VxLib::SkinColourReference ram { "Waveform_Colour_RAM", juce::Colours::white };
    VxLib::SkinColourReference notInRam { "Waveform_Colour_Not_In_RAM", juce::Colour (0xfff7f7f7) };
    VxLib::WaveformViewContainer container;
    VxLib::CachedAudioBufferView* view = nullptr;
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache thumbnailCache { 1 };
};

// The top of channel 0's envelope (the upper half) in a column: the first bright row.
int envelopeTop (const juce::Image& image, int x)
{
    for (int y = 0; y < height / 2; ++y)
        if (image.getPixelAt (x, y).getBrightness() > 0.5f)
            return y;
    return height / 2;
}

bool imagesAgree (const juce::Image& a, const juce::Image& b)
{
    int agreeing = 0;
    for (int x = 0; x < width; ++x)
        if (std::abs (envelopeTop (a, x) - envelopeTop (b, x)) <= 3)
            ++agreeing;
    return agreeing >= width * 95 / 100;
}

void BM_PaintWaveform (benchmark::State& state, bool zoomed)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Fixture fixture (PlakorisBench::tokenRun() ? 30 : 600);
    auto thumbnail = fixture.makeThumbnail (zoomed ? 32 : 512);

    const double seconds = fixture.length / rate;
    double startTime = 0.0, endTime = seconds;

    if (zoomed)
    {
        fixture.container.setVisibleRange (fixture.partStart(), fixture.quarterPart());
        startTime = fixture.container.getVisibleStart() * seconds;
        endTime = startTime + fixture.container.getVisibleLength() * seconds;
    }

    juce::Image ours (juce::Image::ARGB, width, height, true), peer (juce::Image::ARGB, width, height, true);

    auto paintOurs = [&]
    {
        juce::Graphics g (ours);
        fixture.view->paintEntireComponent (g, true);
    };

    auto paintPeer = [&]
    {
        juce::Graphics g (peer);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        thumbnail->drawChannels (g, { 0, 0, width, height }, startTime, endTime, 1.0f);
    };

    paintOurs();
    paintPeer();

    if (! imagesAgree (ours, peer))
    {
        state.SkipWithError ("the view and the thumbnail draw different envelopes");
        return;
    }

    const auto times = PlakorisBench::timeWorkAndPeer (state, paintOurs, paintPeer);
    state.counters["ours_us"] = times.workMicroseconds();
    state.counters["peer_us"] = times.peerMicroseconds();
    state.counters["ratio"] = times.ratio();
}
} // namespace

BENCHMARK_CAPTURE (BM_PaintWaveform, whole, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PaintWaveform, zoomed, true)->Unit (benchmark::kMillisecond);
