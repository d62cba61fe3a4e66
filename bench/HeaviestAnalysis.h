#pragma once

// The heaviest analysis the spectrum analyser offers, as the benchmarks that measure what it
// costs the rest of the program run it: its settings, and the display's background repaint
// at scale 2 drawing every result the analyser thread delivers.

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "analyser/SpectrumAnalyzerThread.h"
#include "analyser/display/SpectrumDisplayRenderer.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace PlakorisBench
{
/** "Analog Band Analyzer", 32 bands per octave, "High - Slow Response", the first
    `channels` input channels analysed plainly (no mid or side). */
inline void applyHeaviestAnalysis (VxLib::SpectrumAnalyzerConfiguration& config, int channels)
{
    namespace Keys = VxLib::Keys;
    config.setProperty (Keys::AnalzerMode, 2);
    config.setProperty (Keys::BandsPerOctave, 32);
    config.setProperty (Keys::FilterSteepness, 3);
    config.setProperty (Keys::NumInputChannels, channels);
    juce::Array<juce::var> inputs, plain;

    for (int c = 0; c < channels; ++c)
    {
        inputs.add (c);
        plain.add (1);
    }

    config.setProperty (Keys::WhichInputChannelsToUse, inputs);
    config.setProperty (Keys::IsMidOrSideProcessing, plain);
}

/** The display's background repaint: a thread of normal priority, as the display starts
    its own, that draws each new result of the analyser thread into an image at scale 2.
    It is the analyser thread's receiver while it lives. Construct and destroy on the
    message thread (the renderer builds its glyphs there); the analyser thread outlives it. */
class BackgroundSpectrumPainter
{
public:
    struct Receiver : VxLib::SpectrumReciever
    {
        void dataArrived() override {}
    };

    BackgroundSpectrumPainter (VxLib::SpectrumAnalyzerThread& analyserThread, const VxLib::DisplayTransformer& display)
        : thread (analyserThread)
    {
        thread.addReceiver (&receiver);
        renderer.setScale (2.0f);

        painter = std::thread ([this, display] {
            juce::Image image (juce::Image::ARGB, 2 * display.width, 2 * display.height, true);

            while (! stop)
            {
                if (! renderer.consumeNewestOutput (receiver, {}))
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                    continue;
                }

                juce::Graphics g (image);
                renderer.renderSpectrum (g, display.width, display.height);
                ++frames;
            }
        });
    }

    ~BackgroundSpectrumPainter()
    {
        stop = true;
        painter.join();
        thread.removeReceiver (&receiver);
    }

    VxLib::SpectrumDisplayRenderer& getRenderer() noexcept { return renderer; }

    /** Frames drawn so far; any thread. */
    long getFramesDrawn() const noexcept { return frames.load(); }

private:
    VxLib::SpectrumAnalyzerThread& thread;
    Receiver receiver;
    VxLib::SpectrumDisplayRenderer renderer { &thread };
    std::atomic<bool> stop { false };
    std::atomic<long> frames { 0 };
    std::thread painter;

    JUCE_DECLARE_NON_COPYABLE (BackgroundSpectrumPainter)
};
} // namespace PlakorisBench
