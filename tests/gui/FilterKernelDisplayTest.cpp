/*
 * Checks a display that draws a filter kernel either as a magnitude curve over frequency or as two
 * level curves over time. The first tests call the worker's static functions directly with small
 * kernels whose points can be worked out by hand. The others send requests through
 * startComputation, as a ready kernel or as a provider that makes one, and run the message loop
 * until a change message announces the result. Both kinds of curve use unit coordinates, with y =
 * 0 at the top and y = 1 at the bottom. The last tests stop or delete a display while its worker
 * is busy, paint it, and check the labels around it.
 */
#include <gtest/gtest.h>

#include "dsp/IppFft.h"
#include "dsp/analysis/Recycler.h"
#include "gui/DiagramWithAxes.h"
#include "gui/FilterKernelDisplay.h"
#include "support/TestArtefacts.h"
#include "support/TestHelpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

using namespace plakoris::test;
using Display = VxLib::FilterKernelDisplay;
using Worker = Display::CalcFreqResponseThread;
using Kernel = Display::Kernel;

namespace
{
// One corner of a path. startsSubPath tells a pen-up move from a drawn line, which is how the
// tests see where a curve is interrupted.
struct PathPoint
{
    bool startsSubPath;
    float x, y;
};

// Flattens a path into its move and line points in drawing order; other element types are skipped,
// so the counts below cover those two kinds alone.
std::vector<PathPoint> pointsOf (const juce::Path& path)
{
    std::vector<PathPoint> points;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            points.push_back ({ true, it.x1, it.y1 });
        else if (it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ false, it.x1, it.y1 });
    }
    return points;
}

// Builds a one-channel kernel, padded with zeros up to length. The length can only extend it: one
// sample with length 0 still gives a kernel of one sample.
std::unique_ptr<Kernel> makeKernel (std::vector<float> samples, int length = 0)
{
    auto k = std::make_unique<Kernel> (1, juce::jmax ((int) samples.size(), length));
    // A new AudioBuffer's contents are not initialised, so the padding has to be zeroed here.
    k->clear();
    for (size_t i = 0; i < samples.size(); ++i)
        k->setSample (0, (int) i, samples[i]);
    return k;
}

// Serves as the stop check of the worker's functions; as it returns false, they run to their end.
const auto never = [] { return false; };
// The scale spans 78 dB, from +6 at the top to -72 at the bottom, so 0 dB lies 6/78, about 0.077,
// below the top edge.
const float flatY = 1.0f - 72.0f / 78.0f;   // 0 dB

// A kernel with a response known in closed form. The FFT size expected is the length rounded up to
// a power of two, so 1000 samples need 1024 points while 64 stay at 64.
struct ResponseCase
{
    const char* name;
    std::vector<float> samples;
    int length;
    int expectedFftSize;
    std::function<double (int bin, int n)> magnitude;   // the analytic |H| at a bin
};

// A delay changes the phase alone, so the delayed impulse keeps a magnitude of 1. The two-tap
// average follows |cos(pi k / n)|: with n = 256, bin 64 gives about 0.707, or -3 dB, and bin 128
// gives zero.
const std::vector<ResponseCase> responseCases {
    { "Impulse", { 1.0f }, 64, 64, [] (int, int) { return 1.0; } },
    { "DelayedImpulse", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f }, 64, 64, [] (int, int) { return 1.0; } },
    { "HalvedImpulseZeroPadded", { 0.0f, 0.5f }, 1000, 1024, [] (int, int) { return 0.5; } },
    { "TwoTapAverage", { 0.5f, 0.5f }, 256, 256,
      [] (int k, int n) { return std::abs (std::cos (juce::MathConstants<double>::pi * k / n)); } },
};

class KernelResponse : public ::testing::TestWithParam<ResponseCase> {};
} // namespace

TEST_P (KernelResponse, MagnitudeCurveMatchesTheAnalyticResponse)
{
    const auto& c = GetParam();
    auto kernel = makeKernel (c.samples, c.length);
    juce::Path path;
    int fftSize = 0;
    ASSERT_TRUE (Worker::computeFrequencyResponse (*kernel, path, fftSize, never));
    EXPECT_EQ (fftSize, c.expectedFftSize);

    const auto points = pointsOf (path);
    const int half = fftSize / 2;
    // Bin 0 has no place on a logarithmic axis, so the point at index 0 belongs to bin 1. A
    // 64-point FFT gives 32 points.
    ASSERT_EQ ((int) points.size(), half) << "bins 1 to N/2";
    EXPECT_TRUE (points[0].startsSubPath);

    for (int bin = 1; bin <= half; ++bin)
    {
        const auto& p = points[(size_t) bin - 1];
        // Bin 1 falls on x = 0 and bin N/2 on x = 1. With N = 64, bin 2 lies at ln 2 / ln 32 =
        // 0.2.
        EXPECT_NEAR (p.x, std::log ((double) bin) / std::log ((double) half), 1e-5) << bin;
        const double m = c.magnitude (bin, fftSize);
        // The other branch serves the last bin of the two-tap average, where the cosine is zero up
        // to rounding and the level in dB has no stable value. Its neighbour, bin 127, still has
        // about 0.012 and is compared exactly.
        if (m > 1e-3)
            EXPECT_NEAR (p.y, 1.0 - (20.0 * std::log10 (m) + 72.0) / 78.0, 1e-4) << bin;
        else
            EXPECT_GT (p.y, 1.0f) << "below the bottom edge at bin " << bin;
    }
    EXPECT_FLOAT_EQ (points.back().x, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Kernels, KernelResponse, ::testing::ValuesIn (responseCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (FilterKernelDisplay, LevelMappingPutsPlusSixOnTopMinusSeventyTwoAtTheBottomAndZeroFarBelow)
{
    EXPECT_NEAR (Display::levelToY (std::pow (10.0f, 6.0f / 20.0f)), 0.0f, 1e-6);
    EXPECT_NEAR (Display::levelToY (std::pow (10.0f, -72.0f / 20.0f)), 1.0f, 1e-6);
    EXPECT_NEAR (Display::levelToY (1.0f), flatY, 1e-6);
    // Zero and negative levels have no logarithm. They get the fixed value 10, ten diagram heights
    // below the top, so the comparison can be exact.
    EXPECT_EQ (Display::levelToY (0.0f), 10.0f);
    EXPECT_EQ (Display::levelToY (-1.0f), 10.0f);
}

TEST (FilterKernelDisplay, KernelsShorterThanTwoSamplesGiveNoResultInEitherMode)
{
    for (int length : { 0, 1 })
    {
        auto kernel = makeKernel ({}, length);
        if (length == 1)
            kernel->setSample (0, 0, 1.0f);
        juce::Path a, b;
        int fftSize = 0;
        EXPECT_FALSE (Worker::computeFrequencyResponse (*kernel, a, fftSize, never)) << length;
        EXPECT_FALSE (Worker::computeTimeCurves (*kernel, a, b, never)) << length;
        EXPECT_TRUE (a.isEmpty());
        EXPECT_TRUE (b.isEmpty());
    }
}

// Each sample is drawn at v with its absolute level, and a curve meets the bottom edge at w, half
// a sample before the sample that changes the sign. At i = 1 the positive curve ends at x = 0.125,
// exactly where the negative one begins.
TEST (FilterKernelDisplay, TimeCurvesSplitPositiveAndNegativeSamplesAtHalfSamples)
{
    // n = 4: v = i / 4, w = (i - 0.5) / 4
    auto kernel = makeKernel ({ 0.5f, -0.25f, 0.0f, 1.0f });
    juce::Path positive, negative;
    ASSERT_TRUE (Worker::computeTimeCurves (*kernel, positive, negative, never));
    const auto y = [] (float m) { return Display::levelToY (m); };

    const auto pos = pointsOf (positive);
    ASSERT_EQ (pos.size(), 4u);
    EXPECT_TRUE (pos[0].startsSubPath);
    EXPECT_FLOAT_EQ (pos[0].x, 0.0f);
    EXPECT_FLOAT_EQ (pos[0].y, y (0.5f));
    EXPECT_FALSE (pos[1].startsSubPath);   // leaves at the next sign change
    EXPECT_FLOAT_EQ (pos[1].x, 0.125f);
    EXPECT_FLOAT_EQ (pos[1].y, 1.0f);
    EXPECT_TRUE (pos[2].startsSubPath);    // rejoins from the bottom half a sample early
    EXPECT_FLOAT_EQ (pos[2].x, 0.625f);
    EXPECT_FLOAT_EQ (pos[2].y, 1.0f);
    EXPECT_FLOAT_EQ (pos[3].x, 0.75f);
    EXPECT_FLOAT_EQ (pos[3].y, y (1.0f));

    const auto neg = pointsOf (negative);
    ASSERT_EQ (neg.size(), 3u);
    EXPECT_TRUE (neg[0].startsSubPath);
    EXPECT_FLOAT_EQ (neg[0].x, 0.125f);
    EXPECT_FLOAT_EQ (neg[0].y, 1.0f);
    EXPECT_FLOAT_EQ (neg[1].x, 0.25f);
    EXPECT_FLOAT_EQ (neg[1].y, y (0.25f));
    EXPECT_FLOAT_EQ (neg[2].x, 0.375f);    // a zero sample closes the open curve
    EXPECT_FLOAT_EQ (neg[2].y, 1.0f);
}

TEST (FilterKernelDisplay, TimeCurvesStartingWithANegativeOrZeroSample)
{
    // The first sample opens its curve at x = 0 without a point on the bottom edge, as nothing
    // precedes it. The first zero closes the curve at 0.125, the second adds nothing, and the last
    // sample reopens it at 0.625, which makes four points.
    auto kernel = makeKernel ({ -1.0f, 0.0f, 0.0f, -0.5f });
    juce::Path positive, negative;
    ASSERT_TRUE (Worker::computeTimeCurves (*kernel, positive, negative, never));
    EXPECT_TRUE (positive.isEmpty());
    const auto neg = pointsOf (negative);
    ASSERT_EQ (neg.size(), 4u);
    EXPECT_FLOAT_EQ (neg[0].x, 0.0f);
    EXPECT_FLOAT_EQ (neg[0].y, Display::levelToY (1.0f));
    EXPECT_FLOAT_EQ (neg[1].x, 0.125f);
    EXPECT_TRUE (neg[2].startsSubPath);
    EXPECT_FLOAT_EQ (neg[2].x, 0.625f);
    EXPECT_FLOAT_EQ (neg[3].y, Display::levelToY (0.5f));
}

namespace
{
// Holds a display and a counter of its change messages. The counter is declared after the display
// and so is destroyed first, which is why tests that add it as a listener also remove it.
struct KernelDisplayFixture : public ::testing::Test
{
    KernelDisplayFixture() { display.setBounds (0, 0, 300, 150); }

    // Hands over a finished kernel in place of a provider. A Nyquist frequency of -1 means that no
    // marker is drawn.
    void start (std::vector<float> samples, bool frequency, double rate = 48000.0, double nyquist = -1.0)
    {
        auto kernel = makeKernel (std::move (samples));
        display.startComputation (rate, nyquist, frequency, nullptr, std::move (kernel));
    }

    // Returns once more results have come than before says. A test that waits a second time must
    // set before to results first, or the wait ends at once with the old result.
    bool waitForResult()
    {
        return runMessageLoopUntil ([this] { return results > before; });
    }

    struct ResultCounter : public juce::ChangeListener
    {
        explicit ResultCounter (int& n) : count (n) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    };

    Display display;
    int results = 0, before = 0;
    ResultCounter counter { results };
    juce::SharedResourcePointer<VxLib::Recycler<VxLib::IPP::FFT_R_32>> pool;   // keeps pooled FFTs for the checks
};
} // namespace

TEST_F (KernelDisplayFixture, StartsClearedWithAnEmptyGridForOneBin)
{
    EXPECT_TRUE (display.getResponsePath().isEmpty());
    EXPECT_TRUE (display.getNegativePath().isEmpty());
    EXPECT_EQ (display.getYAxis().visibleStart, 6.0);
    EXPECT_EQ (display.getYAxis().visibleEnd, -72.0);
    for (auto* line : display.getLines())
        EXPECT_NE (line->colour, juce::Colour (0xffff0000)) << "no marker while the frequency is -1";
}

TEST_F (KernelDisplayFixture, AFrequencyResultArrivesWithItsAxisAndNyquistMarker)
{
    display.addChangeListener (&counter);
    start ({ 1.0f, 0.0f, 0.0f }, true, 48000.0, 22050.0);
    ASSERT_TRUE (waitForResult());
    EXPECT_EQ (display.getCurrentComputation()->getFftSize(), 4);
    // Three samples are padded to an FFT of 4 points, which leaves bins 1 and 2.
    EXPECT_EQ (pointsOf (display.getResponsePath()).size(), 2u);
    EXPECT_TRUE (display.getNegativePath().isEmpty());

    const VxLib::DiagramDisplay::CoordinateLine* marker = nullptr;
    // The marker is recognised by its red colour, which the test relies on the grid lines not
    // sharing.
    for (auto* line : display.getLines())
        if (line->colour == juce::Colour (0xffff0000))
            marker = line;
    ASSERT_NE (marker, nullptr);
    EXPECT_EQ (marker->text, "Nyquist 22.05kHz");
    // The position is a share of the axis and not a frequency: 22050 Hz is bin 1.8375 of this
    // 4-point FFT, and ln 1.8375 / ln 2 is about 0.878.
    EXPECT_TRUE (marker->positionIsFraction);
    // ln(22050/48000 * 4) / ln(2)
    EXPECT_NEAR (marker->getValue(), std::log (22050.0 / 48000.0 * 4.0) / std::log (2.0), 1e-9);
    EXPECT_EQ (Display::nyquistLabel (500.0), "Nyquist 500.00Hz");
    display.removeChangeListener (&counter);
}

TEST_F (KernelDisplayFixture, ATimeResultSetsASampleAxisWithPowerOfTwoDivisions)
{
    // There is one line more than divisions: 300 pixels hold eight divisions of 37.5, 60 pixels
    // hold two of 30, and at 29 no line is drawn.
    for (auto [width, expectedLines] : { std::pair { 300, 9 }, std::pair { 29, 0 }, std::pair { 60, 3 } })
    {
        display.setSize (width, 150);
        display.addChangeListener (&counter);
        // Makes each pass wait for its own result, as the count carries on from the pass before.
        before = results;
        start ({ 0.5f, -0.5f, 0.25f, 0.0f, 1.0f, 0.1f, -0.1f, 0.3f }, false);
        ASSERT_TRUE (waitForResult());
        display.removeChangeListener (&counter);

        EXPECT_EQ (display.getXAxis().visibleEnd, 8.0);
        int vertical = 0;
        for (auto* line : display.getLines())
            if (line->axis == 0)
            {
                EXPECT_EQ (line->text, juce::String (juce::roundToInt (line->getValue())));
                ++vertical;
            }
        EXPECT_EQ (vertical, expectedLines) << width;
        EXPECT_FALSE (display.getResponsePath().isEmpty());
        EXPECT_FALSE (display.getNegativePath().isEmpty());
    }
}

TEST_F (KernelDisplayFixture, TheNewestRequestWinsAndAShortKernelKeepsWhatIsShown)
{
    display.addChangeListener (&counter);
    start ({ 1.0f, 0.0f, 0.0f, 0.0f }, true);
    ASSERT_TRUE (waitForResult());
    const auto shown = pointsOf (display.getResponsePath()).size();
    EXPECT_EQ (shown, 2u);

    std::atomic<int> firstCalls { 0 };
    // Kernels of 64 and 16 samples give different FFT sizes, so the size shown later tells which
    // request was carried out.
    display.startComputation (48000.0, -1.0, true, [&] { ++firstCalls; return makeKernel ({ 1.0f }, 64); });
    display.startComputation (48000.0, -1.0, true, [] { return makeKernel ({ 1.0f }, 16); });
    // Setting this after the requests misses nothing, since change messages arrive through the
    // message loop, which has not run since.
    before = results;
    ASSERT_TRUE (waitForResult());
    EXPECT_EQ (firstCalls.load(), 0) << "the replaced request never ran";
    EXPECT_EQ (display.getCurrentComputation()->getFftSize(), 16);

    for (int length : { 0, 1 })
    {
        // Both passes send a single sample, as makeKernel does not go below the samples given;
        // length picks the mode, frequency for 0 and time for 1.
        display.startComputation (48000.0, -1.0, length == 0, nullptr, makeKernel ({ 1.0f }, length));
        // No change message will come for such a kernel, so the end of the thread is awaited
        // instead, with no request left pending.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return display.getCurrentComputation() != nullptr
                                                       && ! display.hasPendingComputation()
                                                       && ! display.getCurrentComputation()->isThreadRunning(); }));
        // Gives a message that was sent by mistake the time to arrive before the checks.
        runMessageLoopFor (20);
        EXPECT_FALSE (display.getCurrentComputation()->isFinished());
        // Eight points are half of the 16-point FFT from the request before.
        EXPECT_EQ (pointsOf (display.getResponsePath()).size(), 8u) << "what was shown stays";
    }
    display.removeChangeListener (&counter);
}

TEST_F (KernelDisplayFixture, AProviderGivingNothingLeavesTheDisplayCleared)
{
    display.addChangeListener (&counter);
    display.startComputation (0.0, -1.0, true, [] { return std::unique_ptr<Kernel>(); });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display.getCurrentComputation() != nullptr
                                                   && ! display.getCurrentComputation()->isThreadRunning(); }));
    runMessageLoopFor (20);
    EXPECT_EQ (results, 0);
    EXPECT_TRUE (display.getResponsePath().isEmpty());
    display.removeChangeListener (&counter);
}

namespace
{
/** A kernel long enough that the worker is still at work when the test stops it. */
constexpr int longOrder = 20;

// Makes a provider for a kernel of 2^20 = 1048576 samples. It holds a reference to the flag, so
// the flag must outlive any display that may still call the provider.
Display::KernelProvider longKernel (std::atomic<bool>& provided)
{
    return [&provided] {
        auto k = std::make_unique<Kernel> (1, 1 << longOrder);
        auto* d = k->getWritePointer (0);
        for (int i = 0; i < k->getNumSamples(); ++i)
            d[i] = std::sin (0.001f * (float) i) / (1.0f + (float) i);
        // Set last, so a test that sees the flag knows the kernel is built and the computation
        // itself still lies ahead.
        provided = true;
        return k;
    };
}

// Runs a whole computation of the same order as the stopped ones, which needs an FFT of the same
// size. The listener is removed before returning because the counter lives on this function's
// stack.
void expectPoolUsable (Display& fresh)
{
    int results = 0;
    KernelDisplayFixture::ResultCounter counter { results };
    fresh.addChangeListener (&counter);
    fresh.startComputation (48000.0, -1.0, true, nullptr, makeKernel ({ 1.0f }, 1 << longOrder));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return results > 0; })) << "a later computation of the same order completes";
    fresh.removeChangeListener (&counter);
}
} // namespace

TEST_F (KernelDisplayFixture, ClearingWhileTheWorkerComputesStopsItWithoutAResult)
{
    display.addChangeListener (&counter);
    std::atomic<bool> provided { false };
    display.startComputation (48000.0, -1.0, true, longKernel (provided));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return provided.load(); }));
    // clear() returns with the thread already stopped but keeps the computation object, so its
    // state can be checked straight away without running the message loop.
    display.clear();
    ASSERT_NE (display.getCurrentComputation(), nullptr);
    EXPECT_FALSE (display.getCurrentComputation()->isThreadRunning());
    EXPECT_FALSE (display.getCurrentComputation()->isFinished()) << "stopped between its steps";
    runMessageLoopFor (20);
    EXPECT_EQ (results, 0);
    EXPECT_TRUE (display.getResponsePath().isEmpty());
    display.removeChangeListener (&counter);

    expectPoolUsable (display);
}

TEST_F (KernelDisplayFixture, DeletingWhileTheWorkerComputesLeavesThePoolUsable)
{
    std::atomic<bool> provided { false };
    {
        auto doomed = std::make_unique<Display>();
        // The display is deleted once while computing time curves and, in the block below, once
        // while computing a frequency response, which is the mode that uses an FFT.
        doomed->startComputation (48000.0, -1.0, false, longKernel (provided));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return provided.load(); }));
    }
    // A second flag is needed: the first is already true and would end the next wait before the
    // new worker has made its kernel.
    std::atomic<bool> provided2 { false };
    {
        auto doomed = std::make_unique<Display>();
        doomed->startComputation (48000.0, -1.0, true, longKernel (provided2));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return provided2.load(); }));
    }
    runMessageLoopFor (20);
    expectPoolUsable (display);
    EXPECT_GE (pool->count (longOrder), 1) << "the borrowed FFT went back to the pool";
}

TEST_F (KernelDisplayFixture, PaintsBothCurvesScaledToTheComponent)
{
    display.setSize (200, 100);
    display.addChangeListener (&counter);
    start ({ 1.0f, -1.0f, 1.0f, -1.0f }, false);
    ASSERT_TRUE (waitForResult());
    display.removeChangeListener (&counter);

    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, true);
    }
    juce::PNGImageFormat png;
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("FilterKernelDisplayTime.png");
    // A FileOutputStream continues at the end of an existing file, so an image left by an earlier
    // run has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    png.writeImageToStream (image, out);

    // 0 dB sits at y = 6/78 of the height; curves are drawn there around the samples.
    const int row = juce::roundToInt (flatY * 100.0f);
    int lit = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = row - 1; y <= row + 1; ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.0f && image.getPixelAt (x, y) != display.findColour (0))
                ++lit;
    EXPECT_GT (lit, 0);
}

// The oversampling window's frame: labels below the diagram, none on the right. At twice
// 48 kHz the Nyquist marker of the source rate sits near the right end among the grid labels.
TEST (FilterKernelDisplay, AxisLabelsStayApartAndInsideTheFrame)
{
    for (int width : { 300, 420, 640 })
    {
        SCOPED_TRACE (width);
        auto* display = new Display();
        display->clear();
        VxLib::DiagramWithAxes frame (display, nullptr, 30, 10, true, true, true, false);
        frame.setSize (width, 200);

        int results = 0;
        struct Counter : public juce::ChangeListener
        {
            explicit Counter (int& n) : count (n) {}
            void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
            int& count;
        } counter { results };
        display->addChangeListener (&counter);
        std::vector<float> impulse (256, 0.0f);
        impulse[0] = 1.0f;
        // The marker's 24000 Hz is bin 64 of 256 at this rate, with 128 as the last bin, so it
        // sits at ln 64 / ln 128 = 6/7 of the width.
        display->startComputation (96000.0, 24000.0, true, nullptr, makeKernel (impulse));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return results > 0; }));
        display->removeChangeListener (&counter);

        const auto labels = frame.getPlacedXAxisLabels (false);
        EXPECT_TRUE (frame.getPlacedXAxisLabels (true).empty());
        ASSERT_FALSE (labels.empty());
        EXPECT_TRUE (std::any_of (labels.begin(), labels.end(), [] (const auto& l) { return l.text == "Nyquist 24.00kHz"; }));

        juce::StringArray texts;
        for (size_t i = 0; i < labels.size(); ++i)
        {
            texts.add (labels[i].text);
            EXPECT_TRUE (frame.getLocalBounds().contains (labels[i].area)) << labels[i].text;
            // Starting at i + 1 compares each pair once and no label with itself.
            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE (labels[i].area.intersects (labels[j].area)) << labels[i].text << " / " << labels[j].text;
        }
        // Labels could also be kept apart by leaving nearly all of them out, so a minimum number
        // must remain.
        EXPECT_GE (texts.size(), 3) << texts.joinIntoString (", ");

        juce::Image image (juce::Image::ARGB, width, 200, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            frame.paintEntireComponent (g, false);
        }
        // The width is part of the name, which keeps the three images apart.
        keepTestArtefact (image, "OversamplingAxisLabels" + juce::String (width));
    }
}
