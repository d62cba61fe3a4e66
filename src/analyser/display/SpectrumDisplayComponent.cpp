/*
 * Runs the message-thread and background-thread sides of the spectrum display. A new result enters
 * through dataArrived, which either posts handleAsyncUpdate or wakes run; the first decides
 * whether to repaint, the second draws an image and hands it over for paint or the OpenGL frame to
 * pick up. renderMode selects the path and is read afresh at each step. Visibility checks start
 * and stop the analysis, and mouse input drives the range arrows, the peak clicks and the peak
 * span.
 */
#include "analyser/display/SpectrumDisplayComponent.h"
#include "analyser/display/SpectrumDisplayProgram.h"

#include "foundation/ThreadStop.h"

#include <cmath>

namespace VxLib
{
namespace
{
constexpr int visibilityCheckMs = 1000;
constexpr int rangeAdjusterTickMs = 75;
constexpr int backgroundWaitMs = 100;
constexpr float maxPhysicalScale = 2.0f;
constexpr float drawingShareLimit = 0.6f;
// Applied once per consumed result, so going from a ratio of 1.0 down to 0.1 takes about 900
// results.
constexpr float repaintRatioStep = 0.001f;
constexpr float minRepaintRatio = 0.1f;

bool isBackgroundMode (int mode) noexcept { return mode == 2 || mode == 4; }
} // namespace

SpectrumDisplayComponent::SpectrumDisplayComponent (SpectrumAnalyzerThread& thread, int autoStart, int borderWidth, int mode)
    : juce::Thread ("Background Repaint"),
      analyzerThread (thread),
      renderer (&thread),
      autoStartStop (autoStart != 0),
      border (borderWidth)
{
    setOpaque (true);
    // Results can arrive from here on. renderMode is still -1, so dataArrived ignores them until
    // setRenderMode runs below.
    analyzerThread.addReceiver (this);

    analyzerThread.getConfiguration().addChangeListener (this);
    copySkinColours();
    skinStore->addChangeListener (this);
    startTimer (visibilityCheckMs);

    rangeAdjuster = std::make_unique<DbRangeAdjuster> (analyzerThread.getConfiguration(), analyzerThread, renderer);
    rangeAdjuster->startTimer (rangeAdjusterTickMs);

    // Any real mode differs from the initial -1, so this call is not skipped as unchanged and
    // starts the thread for modes 2 and 4.
    setRenderMode (mode);
    visibilityChanged();
}

SpectrumDisplayComponent::~SpectrumDisplayComponent()
{
    stopTimer();

    if (autoStartStop)
        analyzerThread.stopAnalysis();

    skinStore->removeChangeListener (this);
    analyzerThread.removeReceiver (this);
    analyzerThread.getConfiguration().removeChangeListener (this);

    openGLContext = nullptr;

    if (renderMode.load() != 1)
    {
        // A mode other than 2 or 4 makes the loop condition in run fail, in addition to the exit
        // request.
        renderMode = 1;
        stopBackgroundThread();
    }

    // Both dataArrived and the background thread post async updates, so this comes after the
    // receiver is removed and the thread has been stopped; earlier, a new update could still be
    // posted.
    cancelPendingUpdate();
    rangeAdjuster.reset();

    // openGLContextClosing normally released these with the context active. A program
    // outliving its context can no longer be deleted through it: let it go with the context.
    if (backgroundProgram != nullptr && juce::OpenGLContext::getCurrentContext() == nullptr)
        (void) backgroundProgram.release();
}

void SpectrumDisplayComponent::stopBackgroundThread()
{
    // The loop ends within one wait or hand-over (about 100 ms); never killed with the
    // renderer's lock held.
    stopThreadPromptly (*this, 1000, IfStillRunning::waitOn);
}

bool SpectrumDisplayComponent::letBackgroundThreadLeave()
{
    if (! isThreadRunning())
        return true;

    // The wake-up ends a wait in run at once. The answer is false even if the thread leaves
    // immediately; a later call reports it.
    signalThreadShouldExit();
    notify();
    return false;
}

void SpectrumDisplayComponent::setRenderMode (int mode)
{
    if (mode == renderMode.load())
        return;

    // Stored before the stop so that the running loop sees the new mode. The thread is stopped and
    // started again even when changing between 2 and 4.
    renderMode = mode;
    stopBackgroundThread();

    if (isBackgroundMode (mode))
        startThread();
}

void SpectrumDisplayComponent::setBackgroundShaderSources (const juce::String& vertexSource, const juce::String& fragmentSource)
{
    vertexShaderSource = vertexSource;
    fragmentShaderSource = fragmentSource;
}

void SpectrumDisplayComponent::copySkinColours()
{
    // Straight from the store: the references may hear of a change after this display does.
    const auto top = skinStore->getColour (SkinColourIds::Spectrum_Display_Background_Top, backgroundTop.getColour(), false);
    const auto bottom = skinStore->getColour (SkinColourIds::Spectrum_Display_Background_Bottom, backgroundBottom.getColour(), false);
    renderer.setBackgroundColours (top, bottom);
    // Halfway between the two background colours; the OpenGL thread clears with it while mode 4
    // has no image yet, hence the atomic.
    clearColour = top.interpolatedWith (bottom, 0.5f).getARGB();
}

void SpectrumDisplayComponent::setFrequencyRange (double minimumHz, double maximumHz)
{
    if (! renderer.setFrequencyRange (minimumHz, maximumHz))
        return;

    updateTransformer();

    // Only modes 1 and 2 show the spectrum through paint; in modes 3 and 4 the OpenGL frame draws
    // it.
    if (renderMode.load() == 1 || renderMode.load() == 2)
        repaintInner();
}

void SpectrumDisplayComponent::updateTransformer()
{
    const auto [minHz, maxHz] = renderer.getFrequencyRange();
    // The range is passed as natural logarithms, the scale on which peaks are placed, so both ends
    // must be above 0 Hz.
    analyzerThread.setDisplayTransformer (DisplayTransformer (getWidth(), getHeight(), (float) std::log (minHz), (float) std::log (maxHz)));
}

void SpectrumDisplayComponent::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void SpectrumDisplayComponent::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

void SpectrumDisplayComponent::setExtraScaleFactor (double factor)
{
    extraScaleFactor = factor;
}

void SpectrumDisplayComponent::repaintInner()
{
    if (border == 0)
    {
        repaint();
        return;
    }

    const int b = juce::jmax (border, 0);
    const int w = getWidth(), h = getHeight();
    // With a border of 5 and a width of 200 this starts at 5 and is 190 wide. A negative border
    // behaves like 0, and a component smaller than its borders gives an empty area and no repaint.
    const juce::Rectangle<int> inner (b, b, juce::jmin (w, w - border) - b, juce::jmin (h, h - border) - b);

    if (! inner.isEmpty())
        repaint (inner);
}

void SpectrumDisplayComponent::dataArrived()
{
    switch (renderMode.load())
    {
        case 1:
            triggerAsyncUpdate();
            break;

        case 2:
        case 4:
            if (analyzerThread.isDataFlowing())
                notify();
            else
                triggerAsyncUpdate();
            break;

        default:
            break;
    }
}

// In mode 1 this consumes the result and limits how often it is painted; in mode 2 the background
// thread has already consumed it, so a repaint is enough. Mode 4 needs none, as its OpenGL frame
// fetches the image itself.
void SpectrumDisplayComponent::handleAsyncUpdate()
{
    const int mode = renderMode.load();

    if (! analyzerThread.isAnalysing())
    {
        // A stopped analysis shows no labels, so none may be clicked. Never waits for a
        // picture in progress: a drawing thread asks again after each of its passes.
        if (const juce::ScopedTryLock ml (renderer.mainLock); ml.isLocked())
            renderer.markers.peaks.clear();
    }

    if (analyzerThread.isDataFlowing())
    {
        if (mode == 1)
        {
            if (renderer.consumeNewestOutput (*this, {}))
            {
                // The sum covers every renderer in the process, so several open displays slow each
                // other down: 12 ms of drawing against a 16 ms frame period is 0.75, above the
                // limit of 0.6, and lowers the ratio by one step.
                const float drawing = RenderTimeTable::sum();
                const float period = renderer.getAverageFramePeriodMs();
                float ratio = renderer.getRepaintRatio();

                if (drawing / juce::jmax (period, 0.0001f) > drawingShareLimit)
                    ratio = juce::jmax (minRepaintRatio, ratio - repaintRatioStep);
                else
                    ratio = juce::jmin (1.0f, ratio + repaintRatioStep);

                renderer.setRepaintRatio (ratio);
                // Each consumed result adds the ratio and a repaint follows when the total reaches
                // 1: at 0.5 every second result is painted, at 1.0 every one.
                repaintAccumulator += ratio;

                if (repaintAccumulator >= 1.0f)
                {
                    repaintInner();
                    // Keeps the fraction, so 1.25 leaves 0.25 and the average rate matches the
                    // ratio.
                    repaintAccumulator -= std::floor (repaintAccumulator);
                }
            }
        }
        else if (mode == 2)
        {
            repaintInner();
        }
    }
    else if (mode == 1 || mode == 2)
    {
        repaintInner();
    }
}

void SpectrumDisplayComponent::timerCallback()
{
    checkVisibility();
}

void SpectrumDisplayComponent::visibilityChanged()
{
    checkVisibility();
}

// Called by the timer as well as by visibilityChanged, because isShowing also depends on the
// parents and the window, whose changes need not trigger that callback. Without autoStartStop the
// analysis is left alone.
void SpectrumDisplayComponent::checkVisibility()
{
    if (! autoStartStop)
        return;

    if (isShowing())
    {
        if (! analyzerThread.isAnalysing())
            analyzerThread.rebuildAnalyzer();

        return;
    }

    analyzerThread.stopAnalysis();
    renderer.resetCurrentOutput();
}

void SpectrumDisplayComponent::paint (juce::Graphics& g)
{
    const int mode = renderMode.load();

    if (mode == 1)
    {
        renderer.setScale (1.0f);
        renderer.renderSpectrum (g, getWidth(), getHeight());
        return;
    }

    if (mode == 2 || mode == 4)
    {
        // Records the screen's pixel scale, at most 2, for the background thread, which reads it
        // when sizing its next image. In mode 4 this is all that paint does.
        renderer.setScale (juce::jmin (maxPhysicalScale, g.getInternalContext().getPhysicalPixelScaleFactor()));

        if (mode == 4)
            return;

        if (analyzerThread.isDataFlowing())
        {
            backgroundRendering.takeNewestImage();

            if (auto* image = backgroundRendering.getCurrentImage())
            {
                const int sourceWidth = image->isValid() ? image->getWidth() : 0;
                const int sourceHeight = image->isValid() ? image->getHeight() : 0;
                // Stretches the whole image over the component, so an image drawn at another
                // scale, or before a resize, still fills it.
                g.drawImage (*image, 0, 0, getWidth(), getHeight(), 0, 0, sourceWidth, sourceHeight);
                return;
            }
        }

        // Reached in mode 2 when no data flows or no image has been handed over yet: the spectrum
        // is drawn directly, in logical pixels.
        renderer.setScale (1.0f);
        renderer.renderSpectrum (g, getWidth(), getHeight());
    }
}

void SpectrumDisplayComponent::mouseDown (const juce::MouseEvent& e)
{
    const int x = e.x, y = e.y, w = getWidth(), h = getHeight();

    // The arrows' hit areas are 13 pixels square near the right edge: for a width of 300, x from
    // 283 to 295. A hit sets the direction that the range adjuster follows until mouseUp clears
    // it.
    if (arrowsEnabled && x >= w - 17 && x < w - 4)
    {
        if (y >= 5 && y <= 17)
        {
            rangeAdjuster->direction = 1;
            return;
        }

        if (y >= h - 17 && y < h - 4)
        {
            rangeAdjuster->direction = -1;
            return;
        }
    }

    float lnFrequency = 0.0f, levelDb = 0.0f;

    if (! renderer.markers.findMarkerAt (w, h, e, lnFrequency, levelDb))
    {
        // A press beside the labels passes a negative span, replacing the one set by an earlier
        // drag.
        analyzerThread.setPeakSpan (-1.0f, -1.0f);
        return;
    }

    // A listener may delete this display from its callback; the safe pointer then turns null and
    // the loop leaves without touching members.
    const juce::Component::SafePointer<SpectrumDisplayComponent> alive (this);
    const float frequency = std::exp (lnFrequency);

    for (int i = listeners.size(); --i >= 0;)
    {
        listeners.getUnchecked (i)->peakFrequencyClicked (this, frequency, levelDb);

        if (alive == nullptr)
            return;

        // A callback may also remove listeners. If the list shrinks to 1 while i is 3, i becomes 1
        // and the next pass uses index 0.
        i = juce::jmin (i, listeners.size());
    }
}

void SpectrumDisplayComponent::mouseDrag (const juce::MouseEvent& e)
{
    const int w = getWidth();

    if (w <= 0 || ! peakFocusDragEnabled)
        return;

    const int pressX = juce::roundToInt (e.getMouseDownPosition().x);
    // Both ends are fractions of the width, press position first. The second may be the smaller
    // one, or lie outside 0..1 when the mouse leaves the component.
    analyzerThread.setPeakSpan ((float) pressX / (float) w, (float) e.x / (float) w);

    if (renderMode.load() == 1 || renderMode.load() == 2)
        repaintInner();
}

void SpectrumDisplayComponent::mouseUp (const juce::MouseEvent&)
{
    rangeAdjuster->direction = 0;
}

void SpectrumDisplayComponent::resized()
{
    updateTransformer();
}

void SpectrumDisplayComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &analyzerThread.getConfiguration())
    {
        renderer.markColoursDirty();
        return;
    }

    if (source == static_cast<juce::ChangeBroadcaster*> (&*skinStore))
    {
        copySkinColours();
        renderer.markColoursDirty();
    }
}

void SpectrumDisplayComponent::run()
{
    while (! threadShouldExit() && isBackgroundMode (renderMode.load()))
    {
        // dataArrived ends the wait early; otherwise a pass is made after 100 ms anyway. An exit
        // request also wakes it, hence the check that follows.
        wait (backgroundWaitMs);

        if (threadShouldExit())
            break;

        renderBackgroundFrame();
        // Posted even when no new picture was made, which gives handleAsyncUpdate another try at
        // clearing the labels.
        triggerAsyncUpdate();
    }
}

void SpectrumDisplayComponent::renderBackgroundFrame()
{
    // Taken before any drawing, so that a reset during the pass shows up as a changed count and
    // the picture is dropped.
    const int resetsBefore = renderer.getNumResetRequests();
    juce::String extraText;
    extraText << " ImgR: " << backgroundRendering.imagesCreated.load() << " " << backgroundRendering.imagesLost.load() << " "
              << backgroundRendering.imagesRecreated.load() << " " << backgroundRendering.imagesSkipped.load() << "P"
              << juce::String (renderer.getScale(), 2);

    if (! renderer.consumeNewestOutput (*this, extraText))
        return;

    const auto header = renderer.getHeader();

    if (header.width <= 0 || header.height <= 0)
        return;

    const float scale = renderer.getScale();
    // The image is sized in physical pixels: 400 x 200 at a scale of 1.5 gives 600 x 300.
    // renderSpectrum still gets the logical size, as the renderer applies the scale itself.
    const int imageWidth = (int) ((float) header.width * scale);
    const int imageHeight = (int) ((float) header.height * scale);

    if (imageWidth <= 0 || imageHeight <= 0)
        return;

    auto image = backgroundRendering.obtainImage (imageWidth, imageHeight);

    {
        juce::Graphics g (*image);
        renderer.renderSpectrum (g, header.width, header.height);
    }

    // Hidden while this picture was drawn: it shows a result the display has let go of.
    if (renderer.getNumResetRequests() != resetsBefore)
        return;

    const double now = juce::Time::getMillisecondCounterHiRes();

    // lastFrameMs starts negative, so the first picture only records its time and the rate stays
    // at its default.
    if (lastFrameMs > 0.0)
    {
        // Moves 1 % towards the newest period: an average of 16.67 ms and a gap of 26.67 ms give
        // 16.77 ms. The lower bound keeps the division below away from zero.
        averageFramePeriodMs = juce::jmax ((now - lastFrameMs - averageFramePeriodMs) * 0.01 + averageFramePeriodMs, 0.0001);
        framesPerSecond = 1.0 / (averageFramePeriodMs / 1000.0);
    }

    lastFrameMs = now;

    float shineThrough;

    {
        auto& configuration = analyzerThread.getConfiguration();
        const juce::ScopedLock cl (configuration.lock);
        shineThrough = configuration.getShineTrough();
    }

    double alpha = 0.0;

    // Chosen so that an old picture fades to a tenth of its strength after shineThrough seconds:
    // at 60 frames per second and 0.5 s, that is 30 frames, and alpha is 0.1^(1/30), about 0.93.
    if (shineThrough > 0.0001f)
        alpha = juce::jlimit (0.0, 1.0, std::pow (0.1, 1.0 / (juce::jmax (framesPerSecond.load(), 1.0) * (double) shineThrough)));

    if (alpha > 0.000001)
    {
        // The previous image already holds the blend of those before it, so drawing it over the
        // new one builds a fading trail. It is scaled to the new size in case the display or the
        // scale changed.
        if (previousImage != nullptr && previousImage->isValid())
        {
            juce::Graphics g (*image);
            g.setOpacity ((float) alpha);
            const int oldWidth = previousImage->getWidth(), oldHeight = previousImage->getHeight();

            if (oldWidth >= 1 && oldHeight >= 1)
                g.drawImageTransformed (*previousImage, juce::AffineTransform::scale ((float) imageWidth / (float) oldWidth,
                                                                                     (float) imageHeight / (float) oldHeight));
            else
                g.drawImageAt (*previousImage, 0, 0);
        }

        // Shares the pixels: the showing side only reads them, and the image comes back for
        // reuse only after a newer one replaced it here.
        previousImage = std::make_unique<juce::Image> (*image);
    }
    else
    {
        // Dropped so that a trail switched on later does not begin with an outdated picture.
        previousImage.reset();
    }

    // Ownership of the image passes on here. The predicate lets the hand-over see a request for
    // this thread to exit.
    backgroundRendering.handOver (std::move (image), [this] { return threadShouldExit(); });
}
} // namespace VxLib
