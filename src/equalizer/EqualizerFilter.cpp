/*
 * Keeps the plain values of one band and turns each change into the smallest step the audio thread
 * needs. Setters write the record under the band lock and run update, which compares it with what
 * was last applied and hands over a new kernel, adds a glide marker or does nothing. A kernel owns
 * a smoothed design of its own and fetches later values itself, trying the lock instead of waiting
 * for it. Both sides configure their designs through applyParameters, so the design kept here for
 * comparison matches the one that runs. Where the callback lock is needed too, it is taken before
 * the band lock.
 */
#include "equalizer/EqualizerFilter.h"

#include <cmath>

namespace VxLib
{
namespace
{
// The band-pass designs of Butterworth, elliptic, Bessel and Legendre above order 2, the
// Butterworth band shelf above 6 and the low passes of those families above 8 get a new
// kernel on every change instead of gliding.
bool mustNotGlide (int type, int order) noexcept
{
    switch (type)
    {
        // The limit itself still glides: type 16 at order 2 returns false, at order 3 true.
        case 16: case 49: case 57: case 66: return order > 2;
        case 20:                            return order > 6;
        case 14: case 47: case 55: case 64: return order > 8;
        default:                            return false;
    }
}

// The range is read by converting the normalised ends 0 and 1 to native units, so it follows
// whatever the design's descriptor says.
double clampToDescriptor (const Dsp::Filter& design, int position, double value)
{
    const auto info = design.getParamInfo (position);
    const auto low = info.toNativeValue (0.0);
    const auto high = info.toNativeValue (1.0);
    return value < low ? low : (value > high ? high : value);
}

// The highest slope of an RBJ shelf at a gain above 13 dB.
double shelfSlopeLimit (double absoluteGain)
{
    // The logarithm needs a gain above 10.5; the only caller asks above 13. The limit falls as the
    // gain rises: about 2.48 at 18 dB and 1.77 at 24 dB.
    return std::exp (std::log (0.107 * (absoluteGain - 10.5)) / -1.7404661748405046 + 0.7819609325417196);
}

constexpr int rbjLowShelf = 6;
constexpr int rbjHighShelf = 7;
} // namespace

//==============================================================================
bool EqualizerPlugin::Filter::Parameter::operator== (const Parameter& other) const noexcept
{
    // Compares exactly and includes both sample rates, so a change of rate alone counts as a
    // change. updateLocked relies on this to tell a repeated value from a new one; a field added
    // to the record must be added here too, or its changes would start no glide.
    return type == other.type && bypass == other.bypass && gain == other.gain && frequency == other.frequency
        && q == other.q && bandwidth == other.bandwidth && slope == other.slope && order == other.order
        && rippleDb == other.rippleDb && stopDb == other.stopDb && transitionWidth == other.transitionWidth
        && limitToDesignRanges == other.limitToDesignRanges && limitSampleRate == other.limitSampleRate
        && sampleRate == other.sampleRate;
}

//==============================================================================
EqualizerPlugin::Filter::Filter (const juce::CriticalSection& callbackLockToUse)
    : callbackLock (callbackLockToUse), kernelProcessor (callbackLockToUse)
{
}

EqualizerPlugin::Filter::~Filter() = default;

EqualizerPlugin::Filter::Parameter EqualizerPlugin::Filter::getParameters() const
{
    const Lock::ScopedLockType sl (lock);
    return parameters;
}

EqualizerPlugin::Filter::Parameter EqualizerPlugin::Filter::getAppliedParameters() const
{
    const Lock::ScopedLockType sl (lock);
    return appliedParameters;
}

bool EqualizerPlugin::Filter::tryGetParametersFromAudioThread (Parameter& destination) const
{
    // The audio thread must not wait for a setter. When the lock is taken, destination stays as it
    // was and the caller gets false.
    const Lock::ScopedTryLockType tl (lock);

    if (! tl.isLocked())
        return false;

    destination = parameters;
    return true;
}

int EqualizerPlugin::Filter::getNumChannels() const
{
    const Lock::ScopedLockType sl (lock);
    return numChannels;
}

int EqualizerPlugin::Filter::getOverSamplingFactor() const
{
    const Lock::ScopedLockType sl (lock);
    return overSamplingFactor;
}

double EqualizerPlugin::Filter::getPlainValue (int slot) const
{
    // The M/S mode is an atomic outside the record, so it needs no lock and plainValueOf does not
    // know it.
    if (slot == BandSlot::msMode)
        return (double) msMode.load();

    const Lock::ScopedLockType sl (lock);
    return plainValueOf (parameters, slot);
}

double EqualizerPlugin::Filter::plainValueOf (const Parameter& p, int slot) noexcept
{
    switch (slot)
    {
        case BandSlot::filterType:      return (double) p.type;
        case BandSlot::frequency:       return p.frequency;
        case BandSlot::q:               return p.q;
        case BandSlot::gain:            return p.gain;
        case BandSlot::bandwidth:       return p.bandwidth;
        case BandSlot::slope:           return p.slope;
        case BandSlot::order:           return (double) p.order;
        case BandSlot::rippleDb:        return p.rippleDb;
        case BandSlot::stopDb:          return p.stopDb;
        case BandSlot::transitionWidth: return p.transitionWidth;
        case BandSlot::bypass:          return p.bypass ? 1.0 : 0.0;
        default:                        return 0.0;
    }
}

bool EqualizerPlugin::Filter::setPlainValue (int slot, double x)
{
    if (slot == BandSlot::msMode)
    {
        // The M/S mode is no input to the filter design, so no kernel has to change.
        msMode.store ((int) x);
        return false;
    }

    if (slot == BandSlot::filterType)
    {
        // setType takes the lock and runs the update itself, hence the early return before both
        // happen below.
        setType ((int) x);
        return true;
    }

    const Lock::ScopedLockType sl (lock);
    auto& p = parameters;

    switch (slot)
    {
        case BandSlot::frequency:       p.frequency = x; break;
        case BandSlot::q:               p.q = x; break;
        case BandSlot::gain:            p.gain = x; break;
        case BandSlot::bandwidth:       p.bandwidth = x; break;
        case BandSlot::slope:           p.slope = x; break;
        case BandSlot::order:           p.order = (int) x; break;
        case BandSlot::rippleDb:        p.rippleDb = x; break;
        case BandSlot::stopDb:          p.stopDb = x; break;
        case BandSlot::transitionWidth: p.transitionWidth = x; break;
        case BandSlot::bypass:          p.bypass = x != 0.0; break;
        // An unknown slot leaves before update, as nothing was stored.
        default:                        return false;
    }

    update();
    return slot == BandSlot::bypass;
}

void EqualizerPlugin::Filter::setType (int type)
{
    const Lock::ScopedLockType sl (lock);

    if (type != parameters.type)
    {
        // The display design is replaced only for a type that differs, and it is replaced even
        // while the band is bypassed, when no design is applied. If no design is created for the
        // type, the reset below leaves it null.
        parameters.type = type;
        Dsp::Filter* design = nullptr;
        createFilterDesign (type, type, &design, nullptr);

        if (design != nullptr)
            design->buildParamIndexCache();

        displayDesign.reset (design);
    }

    update();
}

//==============================================================================
void EqualizerPlugin::Filter::update()
{
    // The lock is recursive, so setters that already hold it can call this. Publishing under the
    // same lock keeps two updates from storing their flags in the wrong order.
    const Lock::ScopedLockType sl (lock);
    updateLocked();
    publishForAudioThread();
}

// The three values are stored one after the other, so a reader without the lock can briefly see a
// new design flag beside an old type.
void EqualizerPlugin::Filter::publishForAudioThread() noexcept
{
    designAppliedForAudio.store (appliedDesign != nullptr);
    bypassedForAudio.store (parameters.bypass);
    typeForAudio.store (parameters.type);
}

// The caller holds the band lock. The outcome is one of four: a kernel with a new design, an empty
// kernel, a glide marker on the running kernel, or nothing. appliedDesign is this side's mirror of
// the running design and is never processed here; it shows which type and order the last kernel
// was given.
void EqualizerPlugin::Filter::updateLocked()
{
    const auto type = parameters.type;
    // Bypass is treated like a type without a filter: the design goes away and an empty kernel
    // takes its place.
    const bool needsDesign = ! parameters.bypass && getVisibility (type) != hidden;

    bool rebuild = false;

    if (appliedDesign == nullptr)
    {
        // A type other than 0 that needs no design, such as a bypassed bell, also goes through the
        // rebuild branch, so that its values are recorded as applied.
        rebuild = needsDesign || type != 0;
    }
    else
    {
        rebuild = ! needsDesign || type != appliedDesign->typeId;

        // The order the design would be given: above maxDesignOrder every order designs
        // alike, so only a change of the designed order needs a new kernel.
        if (const auto position = appliedDesign->paramIndex[Dsp::idOrder]; ! rebuild && position >= 0)
        {
            const auto designed = (int) appliedDesign->params[position];
            // Uses the same cap and clamp as applyParameters. Comparing the raw order instead
            // would make a request above the cap differ from the designed order on every update
            // and rebuild each time.
            const auto wanted = (int) clampToDescriptor (*appliedDesign, position, (double) std::min (parameters.order, maxDesignOrder));
            rebuild = designed != wanted;
        }
    }

    // A value written again unchanged builds nothing, whatever the type.
    if (needsDesign && mustNotGlide (type, parameters.order) && parameters != appliedParameters)
        rebuild = true;

    if (rebuild && needsDesign)
    {
        // Two designs are made from the same values: the mono one stays here for comparison, the
        // smoothed one goes with the kernel.
        Dsp::Filter* mono = nullptr;
        Dsp::Filter* smoothed = nullptr;
        createFilterDesign (type, type, &mono, &smoothed);
        // Both are owned at once, so if only one could be created it is freed, and control falls
        // through to the empty kernel below.
        std::unique_ptr<Dsp::Filter> newMono (mono), newSmoothed (smoothed);

        if (newMono != nullptr && newSmoothed != nullptr)
        {
            const Parameter record = parameters;
            newMono->buildParamIndexCache();
            newSmoothed->buildParamIndexCache();
            applyParameters (*newMono, record);
            applyParameters (*newSmoothed, record);
            appliedDesign = std::move (newMono);
            appliedParameters = record;

            // release passes the smoothed design to the kernel, whose destructor deletes it.
            auto* kernel = new FilterKernel (newSmoothed.release(), *this);
            emptyKernelHandedOver = false;
            kernelProcessor.addKernel (kernel);
            return;
        }
    }

    if (rebuild)
    {
        const bool hadDesign = appliedDesign != nullptr;
        appliedDesign.reset();

        // Repeated empty kernels are held back. Bypassing a running band hands over one; moving
        // its frequency while bypassed gets here again with no design and the flag set, and hands
        // over none.
        if (hadDesign || ! emptyKernelHandedOver)
            handOverEmptyKernel();

        appliedParameters = parameters;
        return;
    }

    if (appliedDesign == nullptr)
        return;

    const Parameter record = parameters;

    // Without this check, writing the same value again would start a needless glide.
    if (record == appliedParameters)
        return;

    applyParameters (*appliedDesign, record);
    // The marker carries no values; the kernel reads the current record in reapplyParameters.
    kernelProcessor.addParameterChangeMarker();
    appliedParameters = record;
}

void EqualizerPlugin::Filter::handOverEmptyKernel()
{
    // A kernel with a null design passes the signal through. The flag lets updateLocked and
    // prepare see that another one would change nothing.
    emptyKernelHandedOver = true;
    kernelProcessor.addKernel (new FilterKernel (nullptr, *this));
}

//==============================================================================
void EqualizerPlugin::Filter::applyParameters (Dsp::Filter& design, const Parameter& r)
{
    // Maps a record onto whatever parameters this design has. It runs on the setter's side and,
    // through reapplyParameters, on the audio thread, so it must stay free of locks and
    // allocation.
    design.buildParamIndexCache();
    const auto& index = design.paramIndex;
    Dsp::Params values;

    const auto set = [&] (Dsp::ParamID id, double value, bool limit)
    {
        // A negative position means the design lacks this parameter, and the value is dropped.
        if (const auto position = index[(size_t) id]; position >= 0)
            values[position] = limit && r.limitToDesignRanges ? clampToDescriptor (design, position, value) : value;
    };

    // Returns the value as stored by set, after clamping, so it is only meaningful for parameters
    // set earlier; the gain must therefore be set before the shelf slope is worked out.
    const auto get = [&] (Dsp::ParamID id, double fallback)
    {
        const auto position = index[(size_t) id];
        return position >= 0 ? values[position] : fallback;
    };

    set (Dsp::idSampleRate, r.sampleRate, false);
    set (Dsp::idGain, r.gain, true);
    set (Dsp::idQ, r.q, true);
    set (Dsp::idBandwidth, r.bandwidth, true);
    set (Dsp::idTransitionWidth, r.transitionWidth, true);
    set (Dsp::idStopDb, r.stopDb, true);
    set (Dsp::idRippleDb, r.rippleDb, true);

    // The band has no slots for these pole and zero parameters, so they get a fixed value.
    for (auto id : { Dsp::idPoleDistance, Dsp::idPoleAngle, Dsp::idZeroDistance, Dsp::idZeroAngle, Dsp::idPoleReal, Dsp::idZeroReal })
        set (id, 0.5, true);

    // The ceiling follows the host rate, whatever the oversampling.
    const auto ceiling = std::max (5.0, 0.48 * r.limitSampleRate);
    // At a host rate of 48000 the ceiling is 23040 Hz, also with four times oversampling. The
    // ceiling is itself at least 5, so it cannot fall below the floor.
    auto fc = r.frequency < 5.0 ? 5.0 : std::min (r.frequency, ceiling);

    set (Dsp::idOrder, (double) std::min (r.order, maxDesignOrder), true);

    auto slope = r.slope;

    if (design.typeId == rbjLowShelf || design.typeId == rbjHighShelf)
    {
        // The absolute value limits cuts like boosts: at -18 dB a slope of 4 becomes about 2.48.
        // Up to 13 dB only the descriptor's range applies.
        const auto absoluteGain = std::abs (get (Dsp::idGain, r.gain));

        if (absoluteGain > 13.0)
            slope = slope < 0.0 ? 0.0 : std::min (slope, shelfSlopeLimit (absoluteGain));
    }

    set (Dsp::idSlope, slope, true);

    if (index[Dsp::idBandwidthHz] >= 0)
    {
        // Turns octaves around a centre into a width in Hz. With 1000 Hz and 2 octaves the edges
        // are 500 and 2000, the width 1500 and the new centre 1250; centring arithmetically keeps
        // both edges in place, which 1000 would not.
        const auto octaves = juce::jlimit (1.0 / 16.0, 16.0, r.bandwidth);
        const auto centre = std::log2 (fc);
        const auto lower = std::exp2 (centre - octaves / 2.0);
        const auto upper = std::exp2 (centre + octaves / 2.0);
        set (Dsp::idBandwidthHz, upper - lower, false);
        fc = (lower + upper) / 2.0;
    }

    // Has to come after the conversion above, which may have moved fc.
    set (Dsp::idFrequency, fc, false);

    // The glide is counted in samples at the design rate: 48000 Hz with twofold oversampling gives
    // 96000 x 0.04 = 3840. At least one sample is kept for very low rates.
    design.setTransitionSamples (std::max (1, (int) (r.sampleRate * glideSeconds)));
    design.setParams (values);
}

//==============================================================================
void EqualizerPlugin::Filter::resetToDefaults()
{
    const Lock::ScopedLockType sl (lock);

    if (appliedDesign != nullptr)
    {
        // Drops the design before the fields change, so the updates below find nothing to glide
        // and the old filter does not sweep towards the defaults.
        appliedDesign.reset();
        handOverEmptyKernel();
    }

    if (parameters.type != 0)
    {
        // Written directly instead of through setType; the first update below publishes it.
        parameters.type = 0;
        displayDesign.reset();
    }

    const auto setAndUpdate = [this] (auto& field, auto value)
    {
        field = value;
        update();
    };

    auto& p = parameters;
    setAndUpdate (p.gain, 0.0);
    // The geometric mean of the two limits, the middle of a logarithmic scale: limits of 20 and
    // 20000, for instance, would give about 632.
    setAndUpdate (p.frequency, std::exp ((std::log (BandSlot::maxFrequency) + std::log (BandSlot::minFrequency)) / 2.0));
    setAndUpdate (p.slope, 1.0);
    // The float literal widens to slightly less than 1.3, which matters because records are
    // compared exactly.
    setAndUpdate (p.bandwidth, (double) 1.3f);
    setAndUpdate (p.q, 1.0);
    setAndUpdate (p.order, 1);
    setAndUpdate (p.rippleDb, 0.001);
    setAndUpdate (p.transitionWidth, -16.0);
    setAndUpdate (p.stopDb, 3.0);
    setAndUpdate (p.bypass, false);

    msMode.store (0);

    for (int pair = 0; pair < numMsChannelFlags; ++pair)
        setMsChannelActive (pair, pair == 0);
}

void EqualizerPlugin::Filter::prepare (double hostSampleRate, int oversamplingFactor, int numChannelsToUse, int maxBlockSize)
{
    // The order of these two locks must stay as it is; taking them the other way round elsewhere
    // could deadlock.
    const juce::ScopedLock cl (callbackLock);
    const Lock::ScopedLockType sl (lock);

    const auto hostRate = std::max (1.0, hostSampleRate);
    overSamplingFactor = std::max (1, oversamplingFactor);
    numChannels = numChannelsToUse;
    // The host rate bounds the frequency, the multiplied rate drives the design. For 48000 Hz,
    // factor 4 and blocks of 512 they are 48000 and 192000, with blocks of up to 2048 samples.
    parameters.limitSampleRate = hostRate;
    parameters.sampleRate = hostRate * overSamplingFactor;

    kernelProcessor.prepare (parameters.sampleRate, numChannels, maxBlockSize * overSamplingFactor);
    // With no applied design, update cannot settle for a glide marker and has to build a kernel
    // for the new rate if the band needs one.
    appliedDesign.reset();
    kernelProcessor.reset();
    emptyKernelHandedOver = false;
    update();

    // A band without a filter starts from an empty kernel, so that its first filter runs in
    // and fades in like any later one.
    if (appliedDesign == nullptr && ! emptyKernelHandedOver)
        handOverEmptyKernel();
}

//==============================================================================
void EqualizerPlugin::Filter::setMsChannelActive (int pair, bool active)
{
    if (! juce::isPositiveAndBelow (pair, numMsChannelFlags))
        return;

    // exchange stores and compares in one step, so when two threads set the same new state only
    // one of them sends the message.
    if (msChannels[(size_t) pair].exchange (active) != active)
        sendChangeMessage();
}

bool EqualizerPlugin::Filter::isMsChannelActive (int pair) const noexcept
{
    return juce::isPositiveAndBelow (pair, numMsChannelFlags) && msChannels[(size_t) pair].load();
}

BandRouting::PairFlags EqualizerPlugin::Filter::getMsPairFlags() const noexcept
{
    BandRouting::PairFlags flags = 0;

    // Pair n becomes bit n, so pairs 0 and 2 give 5. maxPairs must not exceed numMsChannelFlags,
    // the size of the array read here.
    for (int pair = 0; pair < BandRouting::maxPairs; ++pair)
        if (msChannels[(size_t) pair].load())
            flags = (BandRouting::PairFlags) (flags | (1u << pair));

    return flags;
}

bool EqualizerPlugin::Filter::displayDesignHas (Dsp::ParamID id) const
{
    const Lock::ScopedLockType sl (lock);
    // Reads the index that setType built when it created the display design.
    return displayDesign != nullptr && displayDesign->paramIndex[(size_t) id] >= 0;
}

bool EqualizerPlugin::Filter::hasBandwidthParameter() const
{
    return displayDesignHas (Dsp::idBandwidth) || displayDesignHas (Dsp::idBandwidthHz);
}

//==============================================================================
EqualizerPlugin::Filter::FilterKernel::FilterKernel (Dsp::Filter* smoothedDesign, Filter& bandToRead) noexcept
    : design (smoothedDesign), band (&bandToRead)
{
}

EqualizerPlugin::Filter::FilterKernel::~FilterKernel()
{
    delete design;
}

void EqualizerPlugin::Filter::FilterKernel::process (const KernelAudioBlock& block)
{
    if (design == nullptr || block.numSamples <= 0)
        return;

    constexpr int maxChannels = 8;
    float* channels[maxChannels] {};
    // Channels beyond the eighth are not passed to the design and keep their input.
    const auto numChannels = std::min (block.numChannels, maxChannels);

    for (int c = 0; c < numChannels; ++c)
        channels[c] = block.getChannel (c);

    design->process (block.numSamples, numChannels, channels);
}

void EqualizerPlugin::Filter::FilterKernel::reset()
{
    if (design != nullptr)
        design->reset();
}

// False means the lock was busy and the design is unchanged, so the new values are still to be
// applied. An empty kernel has nothing to apply and reports true.
bool EqualizerPlugin::Filter::FilterKernel::reapplyParameters()
{
    if (design == nullptr)
        return true;

    Parameter record;

    if (! band->tryGetParametersFromAudioThread (record))
        return false;

    // A kernel keeps its order: an order change always brings a new kernel.
    if (const auto position = design->paramIndex[Dsp::idOrder]; position >= 0)
        record.order = (int) design->params[position];

    applyParameters (*design, record);
    return true;
}

bool EqualizerPlugin::Filter::FilterKernel::isEquivalentTo (const Kernel& other) const
{
    const auto* otherKernel = dynamic_cast<const FilterKernel*> (&other);

    if (otherKernel == nullptr)
        return false;

    const auto* otherDesign = otherKernel->design;

    // Two empty kernels are equivalent; an empty one and one with a design are not.
    if (design == nullptr || otherDesign == nullptr)
        return design == otherDesign;

    return design->typeId == otherDesign->typeId && design->params == otherDesign->params;
}
} // namespace VxLib
