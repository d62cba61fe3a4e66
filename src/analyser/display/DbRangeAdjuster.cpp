/*
 * Shifts the displayed dB range by 1 dB at a time and keeps its span. Each timer tick turns a set
 * direction or, with auto-adjustment on, the measured level into signed pending steps, then uses
 * up at most one of them under the configuration's lock. Listeners hear only of changes between
 * active and idle, after the lock is released.
 */
#include "analyser/display/SpectrumDisplayComponent.h"

namespace VxLib
{
namespace
{
constexpr int maxTickMs = 500;
constexpr int lowerAfterMs = 2000;
constexpr int holdAfterAutoStepMs = 500;
constexpr float quietInputDb = -80.0f;
} // namespace

SpectrumDisplayComponent::DbRangeAdjuster::DbRangeAdjuster (SpectrumAnalyzerConfiguration& c, SpectrumAnalyzerThread& t,
                                                            SpectrumDisplayRenderer& r)
    : configuration (c), analyzerThread (t), renderer (r)
{
}

void SpectrumDisplayComponent::DbRangeAdjuster::timerCallback()
{
    const bool wasActive = movingUp || movingDown || holdMs > 0;
    const auto now = clock();
    // A late tick counts as 500 ms at most and a clock set back as 0, so one long pause cannot use
    // up the 2000 ms delay before lowering.
    const int elapsed = (int) juce::jlimit ((juce::int64) 0, (juce::int64) maxTickMs, now - lastTickMs);
    lastTickMs = now;
    autoMoved = false;

    if (direction != 0)
    {
        steps += direction;
    }
    else if (analyzerThread.isAnalysing() && configuration.getAutoAdjustMinMaxDbID() && analyzerThread.isDataFlowing())
    {
        const auto header = renderer.getHeader();

        if (header.inputPeakDb > quietInputDb && ! header.isFadingIn && header.maxLevelDb > noLevelDb)
        {
            float minDb, maxDb;

            {
                const juce::ScopedLock cl (configuration.lock);
                minDb = configuration.getDisplayMinDb();
                maxDb = configuration.getDisplayMaxDb();
            }

            if (maxDb < header.maxLevelDb)
            {
                steps += 1;
                autoMoved = true;
            }

            // With a range of -90 to 0 dB the middle is -45: a peak level of -50 lowers the range
            // once it has stayed below for more than 2000 ms, then again on each such tick until
            // the middle no longer exceeds the level.
            if (minDb + juce::jmax (maxDb - minDb, 0.0f) * 0.5f > header.maxLevelDb)
            {
                belowMiddleMs += elapsed;

                if (belowMiddleMs > lowerAfterMs)
                {
                    steps -= 1;
                    autoMoved = true;
                }
            }
            else
            {
                belowMiddleMs = 0;
            }
        }
    }

    // Counted down before a new hold is set, so an automatic step gets its full 500 ms.
    if (holdMs > 0)
        holdMs = juce::jmax (0, holdMs - elapsed);

    if (autoMoved)
        holdMs = holdAfterAutoStepMs;

    bool stepped = false;

    {
        const juce::ScopedLock cl (configuration.lock);
        const float minDb = configuration.getDisplayMinDb();
        const float span = juce::jmax (configuration.getDisplayMaxDb() - minDb, 0.0f);

        const auto setRange = [&] (float newMin)
        {
            configuration.setProperty (Keys::DisplayMinDb, newMin);
            configuration.setProperty (Keys::DisplayMaxDb, span + newMin);
        };

        if (steps == 0)
        {
            movingUp = movingDown = false;
        }
        else if (steps < 0)
        {
            movingUp = false;
            const float m = minDb - 1.0f;

            if (m >= configuration.minimumDisplayDb)
                setRange (m);

            movingDown = true;
            steps += 1;
            stepped = true;
        }
        else
        {
            const float m = minDb + 1.0f;

            // With -90 to 0 dB and a maximum of 0, m is -89 and the new top would be 1, so the
            // range stays; the step is still used up, or it would remain pending.
            if (span + m <= configuration.maximumDisplayDb)
            {
                setRange (m);
                movingUp = true;
                movingDown = false;
                steps -= 1;
                stepped = true;
            }
            else
            {
                movingDown = false;
                steps -= 1;
                stepped = movingUp;
            }
        }
    }

    if (onActivityChange == nullptr)
        return;

    // Without a step both moving flags are false here, so the hold time alone tells whether the
    // adjuster is still active.
    if (stepped ? ! wasActive : wasActive != (holdMs > 0))
        onActivityChange();
}
} // namespace VxLib
