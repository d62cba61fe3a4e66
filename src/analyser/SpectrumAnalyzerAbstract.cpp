/*
 * Turns audio blocks into spectrum traces ready to draw, leaving the split into frequency bins to
 * a subclass. process is the spine: it takes waiting settings, fades the input in, lets analyse
 * fill the magnitudes, merges channels, updates the hold trace, maps bins to columns through
 * mapRows and calls buildGeometry. Later stages read what earlier ones left in member buffers, so
 * their order matters. Setup has an order too: the constructor applies the settings and may
 * restore a frozen trace, which prepareBinBuffers then checks against the subclass's bin count.
 * Where both locks are held, pendingLock is taken inside lock, not the other way round.
 */
#include "analyser/SpectrumAnalyzerAbstract.h"

#include "analyser/AnalyserStructure.h"
#include "analyser/AnalyzerLimits.h"
#include "dsp/analysis/ChannelMerge.h"

#include <cmath>

namespace VxLib
{
namespace
{
// Doubling f adds ln 2 = 0.6931 to ln f, and 0.6931 x 4.328085 = 3 dB.
constexpr float threeOverLn2 = 4.328085f;  // 3 dB per octave as a slope over ln f
constexpr float ln1000 = 6.9077554f;

int fadeInSamples (double sampleRate) noexcept
{
    // At 48 kHz the ramp is 48000 x 0.125 = 6000 samples. The minimum of 50 also keeps applyFadeIn
    // from dividing by zero.
    return juce::jmax (50, AnalyzerLimits::samples (sampleRate * 0.125, 1 << 24));
}

/** Sizes a buffer, keeping its content and storage when the size is unchanged. */
void setSizeKeeping (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    // The three flags keep the overlapping content, clear what is added and avoid a new allocation
    // where the old one is large enough.
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
        buffer.setSize (channels, samples, true, true, true);
}

bool fits (const juce::AudioBuffer<float>* buffer, int channels, int samples) noexcept
{
    return buffer != nullptr && buffer->getNumChannels() == channels && buffer->getNumSamples() == samples;
}
} // namespace

// A zero, negative or non-finite rate becomes 44100, so the logarithm stays defined. lnNyquist
// reads the checked member, not the argument, which works because sampleRate is declared before
// it.
SpectrumAnalyzerAbstract::SpectrumAnalyzerAbstract (SpectrumAnalyzerConfiguration& configuration, const DisplayTransformer& transformer,
                                                    double rate)
    : sampleRate (rate > 0.0 && std::isfinite (rate) ? rate : 44100.0),
      lnNyquist ((float) std::log (sampleRate * 0.5))
{
    candidatePeaks.setMinDistanceHalfTones (1.0f);
    applySettings (SpectrumAnalyzerSettings::read (configuration));
    // Both copies start equal, so setDisplayTransformer reports no change when it is given this
    // same mapping again.
    displayTransformer = givenTransformer = transformer;
    fadeInLength = fadeInRemaining = fadeInSamples (sampleRate);

    // Held over the check and the copies, so the frozen buffers cannot change in between.
    // hasMatchingFrozenState takes the same lock again, which a CriticalSection allows on one
    // thread.
    const juce::ScopedLock sl (configuration.lock);

    if (configuration.isFrozen() && hasMatchingFrozenState (configuration))
    {
        magnitudes.makeCopyOf (*configuration.getFrozenMagnitudeBuffer());
        holdMagnitudes.makeCopyOf (*configuration.getFrozenHoldBuffer());
        rmsPowers.makeCopyOf (*configuration.getFrozenRMSBuffer());
        dataPresent = true;
    }
}

// During construction, dataPresent being true here means that the base constructor restored a
// frozen trace. The channel count comes from the settings applied there.
void SpectrumAnalyzerAbstract::prepareBinBuffers (int numBins, bool withRms)
{
    const int channels = numInputChannels;

    if (dataPresent)
    {
        // A restored trace is outside input: keep it only when it fits this analyser.
        const bool holdFits = holdMagnitudes.getNumChannels() == 0 || fits (&holdMagnitudes, 1, numBins);
        // An empty hold or RMS buffer counts as fitting: the trace may have been frozen without
        // one, and the magnitudes are still worth keeping.
        const bool rmsFits = rmsPowers.getNumChannels() == 0 || rmsPowers.getNumSamples() == 0 || fits (&rmsPowers, channels, numBins);

        if (fits (&magnitudes, channels, numBins) && holdFits && rmsFits)
        {
            if (withRms && rmsPowers.getNumSamples() == 0)
                rmsPowers.setSize (channels, numBins);

            return;
        }

        dataPresent = false;
        // With no channels left, updateHold sizes the hold anew and starts it from zero.
        holdMagnitudes.setSize (0, 0);
    }

    magnitudes.setSize (channels, numBins);
    magnitudes.clear();

    if (withRms)
    {
        rmsPowers.setSize (channels, numBins);
        rmsPowers.clear();
    }
    else
    {
        // An empty buffer stands for "no RMS data"; process answers it with cleared RMS columns.
        rmsPowers.setSize (0, 0);
    }
}

SpectrumAnalyzerSettings SpectrumAnalyzerSettings::read (const SpectrumAnalyzerConfiguration& c)
{
    using namespace AnalyzerLimits;
    // One hold of the lock over all the getters, so the values belong to one state of the
    // configuration. The fallbacks passed to finite equal the member defaults of
    // SpectrumAnalyzerSettings; keep the two in step.
    const juce::ScopedLock cl (c.lock);
    SpectrumAnalyzerSettings s;

    s.frozen = c.isFrozen();
    s.smoothing = finite (c.getSmoothing(), 0.0f);
    s.smoothingAvg = finite (c.getSmoothingAvg(), 0.0f);
    s.minDb = finite (c.getDisplayMinDb(), -72.0f);
    s.maxDb = finite (c.getDisplayMaxDb(), -12.0f);
    s.gapSize = AnalyzerLimits::gapSize (c.getGapSize());
    s.showContour = c.getShowContour();
    s.attackSpeed = finite (c.getAttackSpeed(), 0.0f);
    s.releaseSpeed = finite (c.getReleaseSpeed(), 0.0f);
    s.holdOn = c.getHoldOn();
    s.holdSpeed = AnalyzerLimits::holdSpeed (finite (c.getHoldSpeed(), 2.0f));
    s.holdTime = finite (c.getHoldTime(), 3.0f);
    s.rmsActive = c.getRMSOn() && c.getAnalzerMode() == 2;
    s.rmsIntegration = AnalyzerLimits::rmsIntegration (finite (c.getRMSIntegration(), 6.0f));
    s.rmsSineWeighted = c.getRMSSinusWeighted();
    // Only the bit of value 2 counts: IDs 2, 3 and 6 switch the shading on, 1 and 4 do not.
    s.threeDShading = (c.getThreeDEffectID() & 2) != 0;
    s.pinkNoiseFlat = c.getShowPinkNoiseAsFlatFrequencyResponse();
    s.compensationPerOctave = AnalyzerLimits::tilt (finite (c.getFrequencyResponseCompensationPerOctave(), 0.0f));
    s.minPitchDistance = finite (c.getMinimunPitchDistancesInHalftonesOfDetectedFrequencies(), 5.0f);
    s.numPeaks = AnalyzerLimits::numPeaks (c.getNumberOfPeakFrequenciesToDetect());
    s.combinerMode = AnalyzerLimits::combinerMode (c.getChannelCombinerMode());
    s.peakHoldTime = finite (c.getFrequencyPeakHold(), 3.0f);
    s.numInputChannels = AnalyzerLimits::channels (c.getNumInputChannels());
    return s;
}

// Runs in the constructor and, later, under lock from takePendingSettings. Besides copying, it
// derives the values that depend on several settings or on the sample rate, so a setting changed
// elsewhere would leave those stale.
void SpectrumAnalyzerAbstract::applySettings (const SpectrumAnalyzerSettings& s)
{
    frozen = s.frozen;
    smoothing = s.smoothing;
    smoothingAvg = s.smoothingAvg;
    minDb = s.minDb;
    maxDb = s.maxDb;
    // The range stays positive even for equal or reversed limits: -72 to -12 gives 60, -12 to -72
    // gives 0.1.
    dbRange = maxDb - minDb > 0.1f ? maxDb - minDb : 0.1f;
    gapSize = s.gapSize;
    showContour = s.showContour;
    attackSpeed = s.attackSpeed;
    releaseSpeed = s.releaseSpeed;
    attackOn = attackSpeed > 0.0f;
    releaseOn = releaseSpeed > 0.0f;
    attackOrReleaseOn = attackOn || releaseOn;
    holdOn = s.holdOn;
    holdSpeed = s.holdSpeed;
    holdTime = s.holdTime;
    rmsActive = s.rmsActive;
    rmsIntegration = s.rmsIntegration;
    rmsSineWeighted = s.rmsSineWeighted;
    // The power factor per sample that adds up to rmsIntegration dB of decay in one second. For 6
    // dB, 10^(-6/20) = 0.501 is squared to the power ratio 0.251, and the root over sampleRate
    // spreads that across one second of samples.
    rmsDecayPerSample = (float) std::pow (std::pow (std::pow (10.0, -rmsIntegration / 20.0), 2.0), 1.0 / sampleRate);
    threeDShading = s.threeDShading;
    pinkNoiseFlat = s.pinkNoiseFlat;
    compensationPerOctave = s.compensationPerOctave;
    minPitchDistance = s.minPitchDistance;
    numPeaksConfigured = s.numPeaks;
    numPeaks = numPeaksConfigured;
    combinerMode = s.combinerMode;
    peakHoldTime = s.peakHoldTime;
    numInputChannels = s.numInputChannels;
}

void SpectrumAnalyzerAbstract::loadSettings (const SpectrumAnalyzerConfiguration& c)
{
    // Read with no lock of ours held: the block in progress keeps running meanwhile.
    const auto settings = SpectrumAnalyzerSettings::read (c);

    const juce::SpinLock::ScopedLockType pl (pendingLock);
    pendingSettings = settings;
    settingsWaiting = true;
    // Set while the spin lock is held, so a reader that sees the flag and then takes the lock
    // finds the complete settings.
    pendingFlag = true;
}

bool SpectrumAnalyzerAbstract::setDisplayTransformer (const DisplayTransformer& transformer)
{
    const juce::SpinLock::ScopedLockType pl (pendingLock);

    // Compared with the newest mapping given, which may still be waiting. displayTransformer is
    // the one in use and belongs to lock, which this method must not wait for.
    if (transformer == givenTransformer)
        return false;

    givenTransformer = transformer;
    transformerWaiting = true;
    pendingFlag = true;
    return true;
}

DisplayTransformer SpectrumAnalyzerAbstract::getDisplayTransformer() const
{
    const juce::SpinLock::ScopedLockType pl (pendingLock);
    return givenTransformer;
}

bool SpectrumAnalyzerAbstract::takePendingSettings()
{
    // Spares a block without news the spin lock. A change posted just after this test keeps its
    // flag and is taken by the next block.
    if (! pendingFlag.load())
        return false;

    SpectrumAnalyzerSettings settings;
    DisplayTransformer transformer;
    bool newSettings = false, newTransformer = false;

    {
        const juce::SpinLock::ScopedLockType pl (pendingLock);
        // Swapping with false reads and clears each flag in one step. Both values are copied below
        // either way; the flags decide which are used.
        std::swap (newSettings, settingsWaiting);
        std::swap (newTransformer, transformerWaiting);
        settings = pendingSettings;
        transformer = givenTransformer;
        pendingFlag = false;
    }

    // Taken after the spin lock is released, so a thread posting a change does not spin while this
    // waits for lock. When process calls, the thread already holds lock and simply enters it
    // again.
    const juce::ScopedLock sl (lock);

    if (newSettings)
        applySettings (settings);

    if (newTransformer)
        displayTransformer = transformer;

    return newSettings || newTransformer;
}

void SpectrumAnalyzerAbstract::restartFadeIn()
{
    const juce::ScopedLock sl (lock);
    // Equal counters mean no progress, so the next block starts at gain 0.
    fadeInLength = fadeInRemaining = fadeInSamples (sampleRate);
}

bool SpectrumAnalyzerAbstract::requiresRebuild (const SpectrumAnalyzerConfiguration& a, const SpectrumAnalyzerConfiguration& b)
{
    return AnalyserStructure::read (a) != AnalyserStructure::read (b);
}

bool SpectrumAnalyzerAbstract::hasMatchingFrozenState (const SpectrumAnalyzerConfiguration& configuration)
{
    const juce::ScopedLock sl (configuration.lock);
    const auto* snapshot = configuration.getSnapshot();

    // The constructor dereferences all three buffers relying on this test, so each must exist,
    // though it may be empty.
    return configuration.getFrozenMagnitudeBuffer() != nullptr && configuration.getFrozenHoldBuffer() != nullptr
        && configuration.getFrozenRMSBuffer() != nullptr && snapshot != nullptr
        && ! requiresRebuild (configuration, *snapshot);
}

// Scales the start of the input along a linear ramp that goes on from block to block. With a
// length of 6000 and blocks of 512, the second block has 5488 remaining and runs from 512 / 6000 =
// 0.085 to 1024 / 6000 = 0.171. Samples beyond the ramp's end keep gain 1.
void SpectrumAnalyzerAbstract::applyFadeIn (juce::AudioBuffer<float>& input, Output& output)
{
    if (fadeInRemaining <= 0)
    {
        output.isFadingIn = false;
        return;
    }

    const int blockLength = input.getNumSamples();
    const int n = juce::jmin (fadeInRemaining, blockLength);

    // A cleared buffer is skipped: scaling zeros changes nothing, and getWritePointer would drop
    // its cleared mark, which process tests. The ramp still advances below.
    if (n > 0 && ! input.hasBeenCleared())
    {
        const float length = (float) fadeInLength;
        const float g0 = (float) (fadeInLength - fadeInRemaining) / length;
        const float g1 = (float) (fadeInLength - fadeInRemaining + n) / length;
        const float step = (g1 - g0) / (float) n;

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
        {
            auto* samples = input.getWritePointer (ch);

            for (int i = 0; i < n; ++i)
                samples[i] *= g0 + (float) i * step;
        }
    }

    fadeInRemaining -= n;
    output.isFadingIn = true;
}

// Keeps one maximum per bin over all shown channels: a higher value replaces it at once, otherwise
// it stands for holdTime and then falls by holdSpeed dB per second.
void SpectrumAnalyzerAbstract::updateHold (const juce::AudioBuffer<float>& shown, int blockLength)
{
    const int bins = shown.getNumSamples();

    if (holdMagnitudes.getNumChannels() != 1 || holdMagnitudes.getNumSamples() != bins)
    {
        holdMagnitudes.setSize (1, bins, false, false, true);
        holdMagnitudes.clear();
    }

    if ((int) holdCounters.size() != bins)
        holdCounters.resize ((size_t) bins, 0);

    // The divisor for one block's fall. At 48 kHz, 4800 samples and a speed of 2 make 0.2 dB, so
    // 10^(0.2 / 20) = 1.023.
    const float decay = std::pow (10.0f, (float) blockLength * (holdSpeed / (float) sampleRate) / 20.0f);
    // One block is taken off because the counter is tested before it grows. For 3 s at 48 kHz and
    // blocks of 4800 the limit is 144000 - 4800 = 139200: 29 blocks count up and the 30th decays.
    // A block longer than the hold time makes the limit negative, so decay begins with the first
    // block that brings no new maximum.
    const int limit = AnalyzerLimits::samples (sampleRate * (double) holdTime, std::numeric_limits<int>::max() / 2) - blockLength;
    auto* hold = holdMagnitudes.getWritePointer (0);

    for (int k = 0; k < bins; ++k)
    {
        float v = shown.getSample (0, k);

        for (int ch = 1; ch < shown.getNumChannels(); ++ch)
            v = std::max (v, shown.getSample (ch, k));

        if (v > hold[k])
        {
            hold[k] = v;
            holdCounters[(size_t) k] = 0;
        }
        else if (holdCounters[(size_t) k] < limit)
        {
            holdCounters[(size_t) k] += blockLength;
        }
        else
        {
            // The counter stays at its limit, so the fall goes on block after block until a higher
            // value resets it.
            hold[k] /= decay;
        }
    }
}

void SpectrumAnalyzerAbstract::mapRows (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& levels,
                                        juce::AudioBuffer<float>& scratch, const ColumnMappingInput& common, bool detectPeaks,
                                        float& maxLevelDb)
{
    for (int ch = 0; ch < source.getNumChannels() && ch < levels.getNumChannels(); ++ch)
    {
        // Each channel gets its own copy, since the row pointers differ while the rest is shared.
        auto in = common;
        in.values = source.getReadPointer (ch);
        in.out = levels.getWritePointer (ch);
        in.scratch = scratch.getWritePointer (juce::jmin (ch, scratch.getNumChannels() - 1));

        // Needs channelPeaks to hold a list for each source channel, which process ensures before
        // it calls. The candidate list is a single scratch list shared by the channels in turn.
        if (detectPeaks)
        {
            in.candidates = &candidatePeaks;
            in.held = &channelPeaks[(size_t) ch];
        }

        processChannel (in, maxLevelDb);
    }
}

void SpectrumAnalyzerAbstract::updateTiltWeights (float slope)
{
    const int bins = binLogFrequencies.getNumSamples();

    // The slope starts as NaN, which equals nothing, so the first call computes the weights. Only
    // slope and bin count are compared, so binLogFrequencies must not change its values while both
    // stay the same.
    if (slope == weightsSlope && tiltWeights.getNumSamples() == bins)
        return;

    weightsSlope = slope;
    tiltWeights.setSize (2, bins, false, false, true);
    const float* lnF = binLogFrequencies.getReadPointer (0);

    for (int k = 0; k < bins; ++k)
    {
        const float amplitudeWeight = std::pow (10.0f, lnF[k] * slope / 20.0f);
        tiltWeights.setSample (0, k, amplitudeWeight);
        // Power goes with the square of amplitude, so the squared weight gives the same shift in
        // dB.
        tiltWeights.setSample (1, k, amplitudeWeight * amplitudeWeight);
    }
}

std::unique_ptr<SpectrumAnalyzerAbstract::Output> SpectrumAnalyzerAbstract::process (juce::AudioBuffer<float>& input, bool resetPeaks,
                                                                                     float spanFrom, float spanTo)
{
    // Settings are taken before the channel check, since they may change the expected channel
    // count.
    const juce::ScopedLock sl (lock);
    takePendingSettings();

    if (input.getNumChannels() != numInputChannels)
        return {};

    auto output = std::make_unique<Output>();
    output->minDb = minDb;
    output->maxDb = maxDb;

    const int blockLength = input.getNumSamples();

    if (! input.hasBeenCleared() && input.getNumChannels() > 0 && blockLength > 0)
    {
        // Measured before the fade-in, so the reported peak is that of the real input. Silence
        // keeps noLevelDb, as zero has no logarithm.
        const float peak = input.getMagnitude (0, blockLength);

        if (peak != 0.0f)
            output->inputPeakDb = 20.0f * std::log10 (peak);
    }

    applyFadeIn (input, *output);

    // With no peaks configured, a given span still asks for two; without a span none are sought.
    numPeaks = numPeaksConfigured != 0 ? numPeaksConfigured : (spanFrom > -1.0f ? 2 : 0);

    const int width = juce::jmax (0, displayTransformer.width);
    const int height = displayTransformer.height;
    int fromColumn = -1, toColumn = -1;

    // Exactly -1 means no span. At a width of 800, a span of 0.25 to 0.5 becomes columns 200 to
    // 400.
    if (spanFrom != -1.0f)
    {
        fromColumn = (int) (spanFrom * (float) width);
        toColumn = (int) (spanTo * (float) width);
    }

    output->width = width;
    output->height = height;

    // A frozen analyser or an empty block skips the analysis and the hold but still draws the
    // stored bins, so a new size or tilt shows on a frozen trace too.
    const bool analysing = ! frozen && blockLength > 0;

    if (analysing && ! analyse (input))
        return {};

    const int bins = magnitudes.getNumSamples();
    const bool separate = combinerMode == 1;
    auto& shown = separate ? magnitudes : combinedMagnitudes;
    auto& shownRms = separate ? rmsPowers : combinedRmsPowers;

    if (! separate)
    {
        setSizeKeeping (combinedMagnitudes, 1, bins);
        setSizeKeeping (combinedRmsPowers, 1, rmsPowers.getNumSamples());

        // Modes other than 1, 2 and 3 take the minimum. The same merge serves magnitudes and
        // powers, so both traces follow one rule.
        const auto merge = combinerMode == 2 ? &mixChannelsAverage : combinerMode == 3 ? &mixChannelsMax : &mixChannelsMin;
        merge (magnitudes, combinedMagnitudes);

        if (rmsActive)
            merge (rmsPowers, combinedRmsPowers);
    }

    // Comes after the merge, because the hold follows the trace as shown, not the separate
    // channels.
    if (analysing && holdOn && shown.getNumChannels() > 0)
        updateHold (shown, blockLength);

    if (analysing)
        dataPresent = true;

    // Without a frequency for each shown bin the bins cannot be placed on columns, so there is no
    // result.
    if (binLogFrequencies.getNumSamples() != shown.getNumSamples())
        return {};

    float maxLevelDb = noLevelDb;
    const int shownChannels = shown.getNumChannels();
    output->numChannels = separate || input.getNumChannels() == 0 ? input.getNumChannels() : 1;
    setSizeKeeping (columnLevels, shownChannels, width);
    setSizeKeeping (columnScratch, shownChannels, width);

    if (resetPeaks)
    {
        for (auto& list : channelPeaks)
            list.clear();

        candidatePeaks.clear();
    }

    if ((int) channelPeaks.size() != shownChannels)
    {
        const auto old = channelPeaks.size();
        // Lists that remain keep their held peaks; only the added ones are set up below.
        channelPeaks.resize ((size_t) shownChannels);

        for (auto i = old; i < channelPeaks.size(); ++i)
        {
            channelPeaks[i].clear();
            channelPeaks[i].setMinDistanceHalfTones (1.0f);
        }
    }

    // Tilt: slope x ln (f / 1 kHz), so 1 kHz keeps its level.
    const bool linearBins = hasLinearFrequencyBins();
    float slope;

    // FFT bins show pink noise falling by 3 dB per octave, and bands equal in octaves show it
    // level, so only the FFT needs the lift. The same 3 dB are taken off the bands' compensation,
    // so one setting looks alike on both: at 4.5 the slope is 4.328 x 4.5 / 3 = 6.49 for the FFT
    // and 4.328 x 1.5 / 3 = 2.16 for bands.
    if (pinkNoiseFlat)
        slope = linearBins ? threeOverLn2 : 0.0f;
    else
        slope = threeOverLn2 * (linearBins ? compensationPerOctave : compensationPerOctave - 3.0f) / 3.0f;

    updateTiltWeights (slope);

    ColumnMappingInput common;
    common.weights = tiltWeights.getReadPointer (0);
    common.lnFrequencies = binLogFrequencies.getReadPointer (0);
    common.numBins = bins;
    common.width = width;
    common.lnMin = displayTransformer.lnMinHz;
    common.lnMax = displayTransformer.lnMaxHz;
    common.lnNyquist = lnNyquist;
    common.slope = slope;
    // The weights tilt around ln f = 0, and this moves the pivot to 1 kHz. With a slope of 4.328,
    // 2 kHz gets 7.601 x 4.328 = 32.9 dB from its weight and -29.9 dB from here, which leaves 3 dB
    // for one octave.
    common.offset = -ln1000 * slope;
    common.D = 20.0f;
    common.smoothing = smoothing;
    common.smoothingAvg = smoothingAvg;
    common.numPeaks = numPeaks;
    common.minPitchDistance = minPitchDistance;
    common.peakHoldTime = peakHoldTime;
    common.fromColumn = fromColumn;
    common.toColumn = toColumn;
    common.sampleRate = sampleRate;
    common.blockLength = blockLength;

    {
        // Gap size and marks go to the main trace alone; hold and RMS are mapped from common
        // without them.
        auto withGaps = common;
        withGaps.gapSize = gapSize;
        withGaps.gapMarks = &gapMarks;
        mapRows (shown, columnLevels, columnScratch, withGaps, true, maxLevelDb);
    }

    if (holdOn)
    {
        setSizeKeeping (holdColumnLevels, 1, width);
        setSizeKeeping (holdColumnScratch, 1, width);

        if (holdMagnitudes.getNumChannels() > 0 && holdMagnitudes.getNumSamples() == bins)
        {
            // Takes the hold's maximum so that it does not enter the reported level; RMS below
            // does likewise.
            float unused = noLevelDb;
            mapRows (holdMagnitudes, holdColumnLevels, holdColumnScratch, common, false, unused);
        }
        else if (holdMagnitudes.getNumChannels() == 0 || holdMagnitudes.getNumSamples() == 0)
        {
            holdColumnLevels.clear();
        }
    }

    if (rmsActive)
    {
        setSizeKeeping (rmsColumnLevels, shownChannels, width);
        setSizeKeeping (rmsColumnScratch, shownChannels, width);

        if (shownRms.getNumChannels() > 0 && shownRms.getNumSamples() == bins)
        {
            auto powers = common;
            powers.D = 10.0f;
            powers.weights = tiltWeights.getReadPointer (1);
            // A sine's RMS lies 3.01 dB under its peak, so adding 3 dB brings it about level with
            // the magnitude trace.
            powers.offset += rmsSineWeighted ? 3.0f : 0.0f;
            float unused = noLevelDb;
            mapRows (shownRms, rmsColumnLevels, rmsColumnScratch, powers, false, unused);
        }
        else if (shownRms.getNumChannels() == 0 || shownRms.getNumSamples() == 0)
        {
            rmsColumnLevels.clear();
        }
    }

    output->maxLevelDb = maxLevelDb;
    buildGeometry (*output);

    for (size_t ch = 0; ch < channelPeaks.size(); ++ch)
    {
        auto& entries = channelPeaks[ch].getEntries();

        // Marked before the copy below, so the output's peaks carry their channel. The lists
        // themselves stay here for the next block.
        for (auto& peak : entries)
            peak.channel = (int) ch;

        output->peaks.push_back (entries);
    }

    output->numPeaks = numPeaks;
    return output;
}
} // namespace VxLib
