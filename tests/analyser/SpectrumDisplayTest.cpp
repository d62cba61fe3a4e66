#include "AnalyserTestSupport.h"
#include "DisplayTestSupport.h"

#include "analyser/display/SpectrumDisplayComponent.h"
#include "support/TestHelpers.h"

using namespace VxLib;
using namespace plakoris::test;
namespace Keys = VxLib::Keys;

namespace
{
constexpr int displayWidth = 400, displayHeight = 200;
constexpr double sineHz = 85 * 48000.0 / 4096.0;  // on an FFT bin

/** The top of the drawn spectrum: per column, the first row that is not the white background. */
std::vector<int> spectrumTops (const juce::Image& image)
{
    std::vector<int> tops ((size_t) image.getWidth(), image.getHeight());

    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBlue() < 250 || image.getPixelAt (x, y).getRed() < 250)
            {
                tops[(size_t) x] = y;
                break;
            }

    return tops;
}

/** The display in a window of its own on the virtual screen. */
struct DisplayFixture : ::testing::Test
{
    DisplayFixture()
    {
        config.setProperty (Keys::NumInputChannels, 1);
        config.setProperty (Keys::FFTSizePowerOfTwo, 12);
        config.setProperty (Keys::ShowPinkNoiseAsFlatFrequencyResponse, false);
        config.setProperty (Keys::ReleaseSpeed, 0);
        config.setProperty (Keys::NumberOfPeakFrequenciesToDetect, 0);
        config.setProperty (Keys::AutoAdjustMinMaxDbID, false);
        config.setProperty (Keys::DisplayMinDb, -60.0f);
        config.setProperty (Keys::DisplayMaxDb, 0.0f);
        config.setProperty (Keys::Brightness, 3.0f);
        config.setChannelColours ({ juce::Colour (0xff2050b0) });
        thread.setSampleRate (48000.0);
        window.setOpaque (true);
        window.setBounds (20, 20, displayWidth + 20, displayHeight + 20);
    }

    ~DisplayFixture() override
    {
        display.reset();
        window.removeFromDesktop();
        thread.stopAnalysis();
    }

    void makeDisplay (int autoStartStop, int mode)
    {
        display = std::make_unique<SpectrumDisplayComponent> (thread, autoStartStop, 1, mode);
        display->setFrequencyRange (20.0, 20000.0);
        display->setBounds (10, 10, displayWidth, displayHeight);
        window.addAndMakeVisible (*display);
    }

    void putOnScreen()
    {
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return display->isShowing(); }));
    }

    /** Presses at the point, keeps the button down until the condition holds (or a generous
        time-out passes), then releases there. */
    bool pressUntil (juce::Point<float> at, const std::function<bool()>& condition)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return false;

        const auto offset = display->getPosition().toFloat();
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at + offset, left, 1.0f, 0.0f,
                                juce::Time::currentTimeMillis());
        const bool held = runMessageLoopUntil (condition, 30000);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at + offset, juce::ModifierKeys(), 0.0f, 0.0f,
                                juce::Time::currentTimeMillis());
        runMessageLoopFor (10);
        return held;
    }

    /** A press (and release) as the windowing system delivers it, in display coordinates. */
    void press (juce::Point<float> at, int holdMs = 0, juce::Point<float> releaseAt = { -1.0f, -1.0f })
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto offset = display->getPosition().toFloat();
        const auto now = juce::Time::currentTimeMillis();
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at + offset, left, 1.0f, 0.0f, now);

        if (releaseAt.x >= 0.0f)
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, releaseAt + offset, left, 1.0f, 0.0f, now + 5);

        if (holdMs > 0)
            runMessageLoopFor (holdMs);

        const auto end = releaseAt.x >= 0.0f ? releaseAt : at;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, end + offset, juce::ModifierKeys(), 0.0f, 0.0f,
                                now + holdMs + 10);
        runMessageLoopFor (10);
    }

    /** Feeds a sine at the given frequency through the ring until the display holds a result
        of that level (within 1 dB). */
    bool feedSineUntilShown (double frequency, float amplitude)
    {
        juce::AudioBuffer<float> block (2, 1024);
        return runMessageLoopUntil ([&]
        {
            fillSine (block, 0, frequency, 48000.0, amplitude, position);
            fillSine (block, 1, frequency, 48000.0, amplitude, position);
            position += block.getNumSamples();
            thread.writeFromAudioThread (juce::dsp::AudioBlock<const float> (block));
            juce::Thread::sleep (5);
            const auto header = display->getRenderer().getHeader();
            return header.width == displayWidth && std::abs (header.maxLevelDb - toDb (amplitude)) < 1.0f;
        });
    }

    /** Keeps the sine coming a little longer, then until the picture's highest point is at
        the given row (in mode 2 the image of a result follows its header, drawn on another
        thread). */
    void settle (int expectedTop)
    {
        const auto end = juce::Time::getMillisecondCounter() + 300;
        runMessageLoopUntil ([&]
        {
            feedSineUntilShown (sineHz, 0.5f);
            return juce::Time::getMillisecondCounter() > end;
        }, 3000);
        runMessageLoopUntil ([&]
        {
            feedSineUntilShown (sineHz, 0.5f);
            const auto tops = spectrumTops (paintComponent ("display-settling", *display));
            return std::abs (*std::min_element (tops.begin(), tops.end()) - expectedTop) <= 2;
        });
    }

    SpectrumAnalyzerConfiguration config;
    SpectrumAnalyzerThread thread { config, 2, 1 << 16 };
    juce::Component window;
    std::unique_ptr<SpectrumDisplayComponent> display;
    long long position = 0;
};

struct Recorder : SpectrumDisplayComponent::Listener
{
    void peakFrequencyClicked (SpectrumDisplayComponent* d, float hz, float db) override
    {
        calls.push_back ({ name, hz, db });

        if (deleteDisplay)
            owner->reset();

        (void) d;
    }

    struct Call
    {
        int who;
        float hz, db;
    };

    std::vector<Call>& calls;
    explicit Recorder (std::vector<Call>& log) : calls (log) {}
    int name = 0;
    bool deleteDisplay = false;
    std::unique_ptr<SpectrumDisplayComponent>* owner = nullptr;
};

} // namespace

TEST_F (DisplayFixture, ShowingStartsTheAnalysisHidingStopsIt)
{
    makeDisplay (1, 1);
    EXPECT_FALSE (thread.isAnalysing()) << "not showing yet";
    putOnScreen();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return thread.isAnalysing(); })) << "the window opening is noticed by the next check";
    ASSERT_TRUE (feedSineUntilShown (sineHz, 0.5f));
    ASSERT_NE (display->getRenderer().getCurrentOutput(), nullptr);

    // Hiding the display itself stops at once and forgets the result.
    display->setVisible (false);
    EXPECT_FALSE (thread.isAnalysing());
    EXPECT_EQ (display->getRenderer().getCurrentOutput(), nullptr);
    EXPECT_EQ (display->getRenderer().getHeader().width, 0);
    EXPECT_EQ (display->getRenderer().getHeader().minDb, -120.0f);

    display->setVisible (true);
    EXPECT_TRUE (thread.isAnalysing());

    // A hidden parent is noticed by the next check, within a second.
    juce::Component parent;
    window.addAndMakeVisible (parent);
    parent.setBounds (window.getLocalBounds());
    parent.addAndMakeVisible (*display);
    ASSERT_TRUE (display->isShowing());
    parent.setVisible (false);
    EXPECT_TRUE (thread.isAnalysing());
    EXPECT_TRUE (display->isTimerRunning());
    EXPECT_EQ (display->getTimerInterval(), 1000) << "one check a second";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! thread.isAnalysing(); }));

    parent.setVisible (true);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return thread.isAnalysing(); }));
    window.addAndMakeVisible (*display);
}

TEST_F (DisplayFixture, ArrowPressesMoveTheRangeAndOtherPressesReachTheLabels)
{
    makeDisplay (0, 1);
    putOnScreen();
    thread.rebuildAnalyzer();
    const float w = (float) displayWidth, h = (float) displayHeight;

    // Held, the arrow keeps stepping (one step per 75 ms) until it is let go.
    EXPECT_TRUE (pressUntil ({ w - 10.0f, 10.0f }, [&] { return config.getDisplayMaxDb() >= 2.0f; }));
    const float raised = config.getDisplayMaxDb();
    EXPECT_GE (raised, 2.0f);
    EXPECT_EQ (config.getDisplayMaxDb() - config.getDisplayMinDb(), 60.0f);
    ASSERT_TRUE (runMessageLoopForTimerTicks (200));  // the arrow steps more often than that
    EXPECT_EQ (config.getDisplayMaxDb(), raised) << "the release stops it";
    EXPECT_EQ (display->getRangeAdjuster().direction, 0);

    EXPECT_TRUE (pressUntil ({ w - 10.0f, h - 10.0f }, [&] { return config.getDisplayMaxDb() < raised; }));
    EXPECT_LT (config.getDisplayMaxDb(), raised);

    // Just outside the arrow areas the press goes to the labels (and clears the peak span).
    struct Outside
    {
        float x, y;
    };

    for (auto at : { Outside { w - 10.0f, 4.0f }, Outside { w - 4.0f, 10.0f }, Outside { w - 18.0f, 10.0f }, Outside { w - 10.0f, h - 4.0f } })
    {
        SCOPED_TRACE (juce::String (at.x) + ", " + juce::String (at.y));
        thread.setPeakSpan (0.2f, 0.5f);
        const float before = config.getDisplayMaxDb();
        press ({ at.x, at.y }, 200);  // held over a few steps' time: a step that does not come is no event
        EXPECT_EQ (config.getDisplayMaxDb(), before);
        EXPECT_EQ (thread.getPeakSpanFrom(), -1.0f) << "a miss clears the peak span";
    }

    // A drag sets the peak span from the press to the pointer; a narrow one leaves none.
    press ({ 100.0f, 100.0f }, 0, { 300.0f, 100.0f });
    EXPECT_FLOAT_EQ (thread.getPeakSpanFrom(), 100.0f / w);
    EXPECT_FLOAT_EQ (thread.getPeakSpanTo(), 300.0f / w);
    press ({ 100.0f, 100.0f }, 0, { 110.0f, 100.0f });
    EXPECT_EQ (thread.getPeakSpanFrom(), -1.0f);
}

TEST_F (DisplayFixture, ALabelPressReachesTheListenersUntilOneDeletesTheDisplay)
{
    makeDisplay (0, 1);
    putOnScreen();
    thread.rebuildAnalyzer();

    auto& renderer = display->getRenderer();
    {
        HeldResults ring;
        ring.results.push (makeOutput (displayWidth, displayHeight, 1, -60.0f, 0.0f).release());
        ASSERT_TRUE (renderer.consumeNewestOutput (ring, {}));
        const juce::ScopedLock ml (renderer.mainLock);
        renderer.markers.peaks = { Peak { -20.0f, std::log (1000.0f), 1.0f, 0 } };
    }

    const auto label = renderer.markers.getMarkerLabelBounds (displayWidth, displayHeight, renderer.markers.peaks[0],
                                                              thread.getDisplayTransformer());
    ASSERT_EQ (thread.getDisplayTransformer(), DisplayTransformer (displayWidth, displayHeight, std::log (20.0f), std::log (20000.0f)));

    std::vector<Recorder::Call> calls;
    Recorder first (calls), second (calls), third (calls);
    first.name = 1;
    second.name = 2;
    third.name = 3;
    display->addListener (&first);
    display->addListener (&second);
    display->addListener (&third);
    display->addListener (&second);  // already there

    press (label.getCentre().toFloat());
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].who, 3) << "the last added first";
    EXPECT_EQ (calls[2].who, 1);
    EXPECT_NEAR (calls[0].hz, 1000.0f, 0.05f);
    EXPECT_EQ (calls[0].db, -20.0f);

    // The middle listener deletes the display: the first is not called any more.
    calls.clear();
    second.deleteDisplay = true;
    second.owner = &display;
    press (label.getCentre().toFloat());
    EXPECT_EQ (display, nullptr);
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[1].who, 2);
}

TEST_F (DisplayFixture, BothSoftwareModesDrawTheAnalysedSineAtItsFrequencyAndLevel)
{
    for (int mode : { 1, 2 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        makeDisplay (1, mode);
        putOnScreen();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return thread.isAnalysing(); }));

        // -6 dB at 1 kHz on a display from 20 Hz to 20 kHz and -60 dB to 0 dB.
        const int expectedY = displayHeight - (int) (displayHeight * (-6.02 + 60.0) / 60.0);
        ASSERT_TRUE (feedSineUntilShown (sineHz, 0.5f));
        settle (expectedY);

        if (mode == 2)
            ASSERT_TRUE (runMessageLoopUntil ([&] { return display->getBackgroundRendering().getCurrentImage() != nullptr; }));

        const auto image = paintComponent ("display-mode" + juce::String (mode), *display);
        const auto tops = spectrumTops (image);
        const auto highest = std::min_element (tops.begin(), tops.end());
        const int peakX = (int) (highest - tops.begin());
        const int expectedX = (int) (displayWidth * (std::log (sineHz) - std::log (20.0)) / (std::log (20000.0) - std::log (20.0)));
        EXPECT_NEAR (peakX, expectedX, 2);
        EXPECT_NEAR (*highest, expectedY, 2);
        EXPECT_GT (tops[(size_t) expectedX / 2], expectedY + 100) << "far from the sine the spectrum is low";

        // The range adjuster's new range moves the same level down the picture.
        config.setProperty (Keys::DisplayMinDb, -80.0f);
        config.setProperty (Keys::DisplayMaxDb, 20.0f);
        ASSERT_TRUE (runMessageLoopUntil ([&]
        {
            feedSineUntilShown (sineHz, 0.5f);
            return display->getRenderer().getHeader().maxDb == 20.0f;
        }));

        const int expectedMovedY = displayHeight - (int) (displayHeight * (-6.02 + 80.0) / 100.0);
        settle (expectedMovedY);

        const auto moved = spectrumTops (paintComponent ("display-mode" + juce::String (mode) + "-range", *display));
        EXPECT_NEAR (*std::min_element (moved.begin(), moved.end()), expectedMovedY, 2);

        config.setProperty (Keys::DisplayMinDb, -60.0f);
        config.setProperty (Keys::DisplayMaxDb, 0.0f);
        display.reset();
        window.removeFromDesktop();
        thread.stopAnalysis();
    }
}

TEST_F (DisplayFixture, AnUnchangedFrequencyRangeLeavesTheTransformerAlone)
{
    makeDisplay (0, 1);
    const DisplayTransformer marker (1, 1, 1.0f, 2.0f);
    thread.setDisplayTransformer (marker);
    display->setFrequencyRange (20.0, 20000.0);
    EXPECT_EQ (thread.getDisplayTransformer(), marker);

    display->setFrequencyRange (30.0, 20000.0);
    EXPECT_EQ (thread.getDisplayTransformer(), DisplayTransformer (displayWidth, displayHeight, std::log (30.0f), std::log (20000.0f)));
}

TEST_F (DisplayFixture, ModeTwoDrawsTheIdlePictureDirectlyOnceTheInputStops)
{
    makeDisplay (0, 2);
    thread.rebuildAnalyzer();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! thread.isDataFlowing(); })) << "about 2 s without input";

    display->getRenderer().setScale (2.0f);
    const auto image = paintComponent ("display-mode2-idle", *display);
    EXPECT_EQ (display->getRenderer().getScale(), 1.0f) << "drawn directly at scale 1";
    EXPECT_EQ (display->getBackgroundRendering().getCurrentImage(), nullptr);
    EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c != juce::Colours::white; }), 0)
        << "the skin's white background and nothing else";
}

TEST_F (DisplayFixture, HidingReturnsWhileThePainterIsInsideAFrameWhichThenForgetsTheResult)
{
    makeDisplay (1, 2);
    putOnScreen();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return thread.isAnalysing(); }));
    ASSERT_TRUE (feedSineUntilShown (sineHz, 0.5f));

    auto& renderer = display->getRenderer();
    auto& rendering = display->getBackgroundRendering();
    const auto painterHoldsTheRenderer = [&] {
        const juce::ScopedTryLock ml (renderer.mainLock);
        return ! ml.isLocked();
    };

    juce::AudioBuffer<float> block (2, 1024);
    const auto feedSine = [&] {
        fillSine (block, 0, sineHz, 48000.0, 0.5f, position);
        fillSine (block, 1, sineHz, 48000.0, 0.5f, position);
        position += block.getNumSamples();
        thread.writeFromAudioThread (juce::dsp::AudioBlock<const float> (block));
        juce::Thread::sleep (5);
    };

    // A frame held up: the painter reads the settings inside it, and another thread holds
    // their lock. The painter also reads them after a frame, outside the renderer, so the
    // lock is taken while the painter waits for the renderer, which the test holds: then
    // it is in no frame's tail. More sine keeps results coming until the painter is stuck
    // in a frame: it holds the renderer while a thread sleeps waiting for the settings'
    // lock. Stuck after a frame instead (the settings' lock waited for, the renderer free),
    // it is let through and the hold is taken again.
    std::unique_ptr<LockHeldElsewhere> frameHeld;
    ASSERT_TRUE (waitUntil ([&] {
        if (frameHeld == nullptr)
        {
            const juce::ScopedLock ml (renderer.mainLock);

            if (! waitUntil ([&] { feedSine(); return isAThreadWaitingFor (renderer.mainLock); }))
                return false;

            frameHeld = std::make_unique<LockHeldElsewhere> (config.lock);

            if (! waitUntil ([&] { return frameHeld->held.load(); }))
                return false;
        }

        feedSine();

        if (! isAThreadWaitingFor (config.lock))
            return false;

        if (painterHoldsTheRenderer())
            return true;

        frameHeld.reset();
        return false;
    }));

    // Every finished picture taken, as paint takes them: none can follow while it is stuck.
    while (rendering.takeNewestImage() != nullptr)
    {
    }

    const auto* shownBefore = rendering.getCurrentImage();

    display->setVisible (false);
    const bool hiddenInsideTheFrame = painterHoldsTheRenderer() && ! frameHeld->released;
    EXPECT_FALSE (thread.isAnalysing());
    EXPECT_EQ (renderer.getHeader().width, 0) << "the result is gone for every reader at once";
    EXPECT_EQ (renderer.getCurrentOutput(), nullptr);
    frameHeld->release();
    EXPECT_TRUE (hiddenInsideTheFrame) << "hiding waited for the frame in progress";
    EXPECT_FALSE (frameHeld->heldToTheBound) << "hiding waited for the frame in progress";

    // Shown again without new input: the painter drops the old result before its next
    // frame, and the picture of the held frame never reaches the screen.
    display->setVisible (true);
    EXPECT_TRUE (thread.isAnalysing());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! renderer.isResetPending(); }));
    {
        const juce::ScopedLock ml (renderer.mainLock);
        EXPECT_EQ (renderer.getCurrentOutput(), nullptr);
        EXPECT_TRUE (renderer.markers.peaks.empty());
    }
    EXPECT_EQ (rendering.takeNewestImage(), nullptr);
    EXPECT_EQ (rendering.getCurrentImage(), shownBefore);

    const auto picture = render (renderer, "display-shown-again", displayWidth, displayHeight);
    EXPECT_EQ (countPixels (picture, picture.getBounds(), [] (juce::Colour c) { return c != juce::Colours::white; }), 0)
        << "no trace of the result from before hiding";
}
