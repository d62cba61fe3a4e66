/*
 * Sets band values directly, through host parameters or through jobs, and checks what each change
 * leaves in the band's ready fifo and in its applied design. The fifo keeps entries until they are
 * taken, so the tests drain it after their setup and then compare exact sequences of new kernels,
 * empty kernels and glide markers. Resets take two steps: the job run only hands them over, and a
 * second call on the message thread carries them out. The remaining tests cover the gain/Q link,
 * band width steps, channel modes and the end of a processor with jobs still queued.
 */
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace
{
using VxLib::EqualizerPlugin;
using Band = EqualizerPlugin::Filter;
namespace BandSlot = VxLib::BandSlot;

/** Everything handed over to a band since the last call, as the audio thread would take it:
    "K<type>" a kernel with a design, "E" an empty kernel, "M" a glide marker. */
std::vector<std::string> takeHandedOver (EqualizerPlugin& processor, Band& band)
{
    // The callback lock keeps processBlock out, so that this thread can act as the fifo's reader.
    const juce::ScopedLock sl (processor.getCallbackLock());
    auto& fifo = band.getKernelProcessor().getReadyFifo();
    std::vector<std::string> taken;

    // A null entry is a valid glide marker, so the end is found with isEmpty() and not by a null
    // from pop().
    while (! fifo.isEmpty())
    {
        // Whoever pops a kernel owns it; the unique_ptr frees it at the end of each round.
        std::unique_ptr<Band::KernelProcessor::Kernel> kernel (fifo.pop());

        if (kernel == nullptr)
            taken.push_back ("M");
        else if (kernel->isEmpty())
            taken.push_back ("E");
        else
            taken.push_back ("K" + std::to_string (static_cast<Band::FilterKernel&> (*kernel).getDesign()->typeId));
    }

    return taken;
}

using Taken = std::vector<std::string>;

/** The value of a design's parameter by identifier, NaN when it has none. */
double designValue (const Dsp::Filter* design, Dsp::ParamID id)
{
    // A negative index means that the design lacks this parameter. NaN equals nothing, so a
    // comparison with an expected value then fails instead of matching by chance.
    if (design == nullptr || design->paramIndex[(size_t) id] < 0)
        return std::nan ("");

    return design->params[design->paramIndex[(size_t) id]];
}

double appliedValue (Band& band, Dsp::ParamID id)
{
    // The band's lock is held for as long as the design pointer is in use, since an update could
    // replace the design.
    const Band::Lock::ScopedLockType sl (band.getLock());
    return designValue (band.getAppliedDesign(), id);
}

int appliedTypeId (Band& band)
{
    // -1 stands for no applied design, as with a bypassed band or a type without a filter.
    const Band::Lock::ScopedLockType sl (band.getLock());
    return band.getAppliedDesign() != nullptr ? band.getAppliedDesign()->typeId : -1;
}

class BandUpdate : public testing::Test
{
protected:
    void SetUp() override
    {
        // From no filters rather than the default layout.
        processor.clearBands();
        processor.prepareToPlay (48000.0, 512);

        // Clearing and preparing may leave entries behind. They are thrown away, so that each test
        // sees only what its own changes hand over.
        for (int k = 0; k < EqualizerPlugin::numBands; ++k)
            takeHandedOver (processor, processor.getBand (k));
    }

    juce::AudioProcessorParameter& parameter (int band, int slot)
    {
        return *processor.getParameters()[BandSlot::parameterIndex (band, slot)];
    }

    /** Sets a plain value the way the host does: as a 0..1 value. */
    void setHost (int band, int slot, double plain)
    {
        parameter (band, slot).setValue ((float) BandSlot::hostValueFromPlain (slot, plain));
    }

    Taken taken (int band = 0) { return takeHandedOver (processor, processor.getBand (band)); }

    EqualizerPlugin processor;
};

//==============================================================================
TEST_F (BandUpdate, HostValuesReachTheBandFields)
{
    auto& band = processor.getBand (0);
    // The host value is the type divided by 200: 0.105 * 200 = 21, which reads back as 21 / 200.
    parameter (0, BandSlot::filterType).setValue (0.105f);
    EXPECT_EQ (band.getParameters().type, 21);
    EXPECT_FLOAT_EQ (parameter (0, BandSlot::filterType).getValue(), 21.0f / 200.0f);
    // exchange reads the flag and clears it in one step.
    EXPECT_EQ (processor.bandsChanged.exchange (0), 1);
    EXPECT_EQ (taken(), Taken ({ "K21" }));

    // 0 and 1 give the orders 1 and 50. On a straight line between them 0.0408 lies at 1 + 0.0408
    // * 49 = 2.999, so the expected 3 needs rounding; cutting off would give 2.
    parameter (0, BandSlot::order).setValue (0.0408f);
    EXPECT_EQ (band.getParameters().order, 3);
    parameter (0, BandSlot::order).setValue (0.0f);
    EXPECT_EQ (band.getParameters().order, 1);
    parameter (0, BandSlot::order).setValue (1.0f);
    EXPECT_EQ (band.getParameters().order, 50);
    // Drops what the three order changes handed over, so that the next check sees the type change
    // alone.
    taken();

    // 0.37 * 200 = 74, a type without a filter: the running filter is replaced by one empty
    // kernel. Type 0 after it has no filter either, so nothing more is handed over.
    parameter (0, BandSlot::filterType).setValue (0.37f);
    EXPECT_EQ (band.getParameters().type, 74);
    EXPECT_EQ (taken(), Taken ({ "E" }));
    parameter (0, BandSlot::filterType).setValue (0.0f);
    EXPECT_EQ (band.getParameters().type, 0);
    EXPECT_EQ (taken(), Taken());

    // M/S mode without band update; the bypass reads the other way round as a plain value.
    parameter (0, BandSlot::msMode).setValue (4.0f / 16384.0f);
    EXPECT_EQ (band.getMsMode(), 4);
    EXPECT_EQ (processor.getBandParameter (BandSlot::parameterIndex (0, BandSlot::msMode)), 4.0f);
    EXPECT_EQ (processor.getBandParameter (BandSlot::parameterIndex (0, BandSlot::bypass)), 1.0f);
    EXPECT_EQ (parameter (0, BandSlot::bypass).getValue(), 0.0f);
    // The host value is a switch: 0.7 reads back as 1.0. In the plain reading 1 means that the
    // band is on, so it falls to 0 here.
    parameter (0, BandSlot::bypass).setValue (0.7f);
    EXPECT_EQ (processor.getBandParameter (BandSlot::parameterIndex (0, BandSlot::bypass)), 0.0f);
    EXPECT_EQ (parameter (0, BandSlot::bypass).getValue(), 1.0f);

    // Index 0 is a placeholder; indices outside the bands read 0.
    processor.getParameters()[0]->setValue (0.3f);
    EXPECT_FLOAT_EQ (processor.getParameters()[0]->getValue(), 0.3f);
    EXPECT_EQ (processor.getBandParameter (0), 0.0f);
    // 801 is the output gain, the first index after the band parameters, so it has no band value.
    EXPECT_EQ (processor.getBandParameter (801), 0.0f);
    EXPECT_EQ (processor.getBandParameter (-5), 0.0f);
    EXPECT_EQ (processor.getParameters().size(), EqualizerPlugin::numHostParameters);
    EXPECT_EQ (processor.getParameters()[0]->getName (100), "-");
    EXPECT_EQ (parameter (49, BandSlot::transitionWidth).getName (100), "Band 50 Transition Width");
    EXPECT_EQ (processor.getParameters()[801]->getName (100), "Output Gain");
}

//==============================================================================
// Which changes build a new kernel and which glide, over types and orders.
struct ChangeCase
{
    int type;
    int order;
};

// Adds a type and an order to the fixture; every case gets a processor of its own, so no fifo
// entries or designs carry over.
class BandUpdateChanges : public BandUpdate,
                          public testing::WithParamInterface<ChangeCase>
{
};

/** The designs that must be rebuilt on every change: their glides are not safe. */
bool mustNotGlide (int type, int order)
{
    // The limits are exclusive: type 16 still glides at order 2 and is rebuilt from order 3. The
    // case list below has orders on both sides of the limit for several of these types.
    if (type == 16 || type == 49 || type == 57 || type == 66)
        return order > 2;

    if (type == 20)
        return order > 6;

    if (type == 14 || type == 47 || type == 55 || type == 64)
        return order > 8;

    return false;
}

TEST_P (BandUpdateChanges, KernelOrMarkerPerChangeKind)
{
    const auto [type, order] = GetParam();
    const auto kernel = "K" + std::to_string (type);
    // The entry expected for a change that leaves type and designed order alone: a marker, or a
    // whole new kernel where gliding is ruled out.
    const auto glide = mustNotGlide (type, order) ? kernel : std::string ("M");
    auto& band = processor.getBand (7);

    band.setType (type);
    band.setPlainValue (BandSlot::order, order);
    band.setPlainValue (BandSlot::frequency, 1000.0);
    band.setPlainValue (BandSlot::gain, 6.0);
    // The setup's own entries go, so that each check below sees one change.
    taken (7);
    ASSERT_EQ (appliedTypeId (band), type);

    // Settings that glide (unless the design must not).
    band.setPlainValue (BandSlot::frequency, 1500.0);
    EXPECT_EQ (taken (7), Taken ({ glide }));

    // Designs with a bandwidth in Hz are centred between their band edges, so their design
    // frequency is not the one that was set; the band stop in a later test turns 1000 Hz into
    // 1060.7 Hz.
    if (std::isnan (appliedValue (band, Dsp::idBandwidthHz)))
        EXPECT_DOUBLE_EQ (appliedValue (band, Dsp::idFrequency), 1500.0);

    band.setPlainValue (BandSlot::gain, -3.0);
    EXPECT_EQ (taken (7), Taken ({ glide }));
    band.setPlainValue (BandSlot::q, 2.0);
    band.setPlainValue (BandSlot::bandwidth, 0.5);
    // Each setter hands over its own entry; two changes in a row are not merged into one.
    EXPECT_EQ (taken (7), Taken ({ glide, glide }));

    // An unchanged value hands nothing over.
    band.setPlainValue (BandSlot::frequency, 1500.0);
    band.update();
    EXPECT_EQ (taken (7), Taken());

    // A change of the designed order: a new kernel. Designs without an order, and orders
    // above the design limit, glide.
    band.setPlainValue (BandSlot::order, order + 1);
    // NaN for the order shows that the design has none, so raising the band's order cannot call
    // for a new kernel.
    const bool hasOrder = ! std::isnan (appliedValue (band, Dsp::idOrder));
    // Both orders are capped before they are compared. For type 21 at order 20, 21 and 20 both
    // become 18, so the change glides; at order 4 the step to 5 needs a new kernel.
    const bool designedOrderChanges = hasOrder && std::min (order + 1, Band::maxDesignOrder) != std::min (order, Band::maxDesignOrder);
    EXPECT_EQ (taken (7), Taken ({ designedOrderChanges ? kernel : glide }));

    if (hasOrder)
        EXPECT_EQ (appliedValue (band, Dsp::idOrder), std::min (order + 1, Band::maxDesignOrder));

    // Bypass: an empty kernel, then the filter again.
    band.setPlainValue (BandSlot::bypass, 1.0);
    EXPECT_EQ (taken (7), Taken ({ "E" }));
    EXPECT_EQ (appliedTypeId (band), -1);
    // While the band is bypassed, a new frequency and a repeated bypass hand nothing over. Only
    // switching the bypass off brings a kernel back.
    band.setPlainValue (BandSlot::frequency, 700.0);
    band.setPlainValue (BandSlot::bypass, 1.0);
    EXPECT_EQ (taken (7), Taken());
    band.setPlainValue (BandSlot::bypass, 0.0);
    EXPECT_EQ (taken (7), Taken ({ kernel }));

    // Another type: its kernel.
    const auto other = type == 10 ? 7 : 10;
    // Picks a type that differs from the current one, since setting the same type again would be
    // no change.
    band.setType (other);
    EXPECT_EQ (taken (7), Taken ({ "K" + std::to_string (other) }));
    EXPECT_EQ (appliedTypeId (band), other);
}

INSTANTIATE_TEST_SUITE_P (TypesAndOrders, BandUpdateChanges,
                          testing::Values (ChangeCase { 10, 1 }, ChangeCase { 6, 1 }, ChangeCase { 3, 1 },
                                           ChangeCase { 21, 1 }, ChangeCase { 21, 4 }, ChangeCase { 21, 20 },
                                           ChangeCase { 16, 2 }, ChangeCase { 16, 3 }, ChangeCase { 17, 5 },
                                           ChangeCase { 20, 6 }, ChangeCase { 20, 7 }, ChangeCase { 14, 8 },
                                           ChangeCase { 14, 9 }, ChangeCase { 55, 8 }, ChangeCase { 55, 9 },
                                           ChangeCase { 57, 2 }, ChangeCase { 57, 3 }, ChangeCase { 64, 9 },
                                           ChangeCase { 66, 2 }, ChangeCase { 66, 4 }, ChangeCase { 60, 3 },
                                           ChangeCase { 22, 2 }, ChangeCase { 68, 24 }),
                          [] (const auto& info) { return "type" + std::to_string (info.param.type) + "order" + std::to_string (info.param.order); });

TEST_F (BandUpdate, TypesWithoutAFilterHandOverOneEmptyKernel)
{
    auto& band = processor.getBand (3);

    for (const auto type : { 47, 25, 59, 72, 11, 74, -4 })
    {
        // Starts each round from a running filter, because an empty kernel is handed over only
        // when there is a filter to drop.
        band.setType (21);
        taken (3);
        band.setType (type);
        EXPECT_EQ (taken (3), Taken ({ "E" })) << type;
        EXPECT_EQ (appliedTypeId (band), -1);

        // No filter, and nothing more to hand over while it stays so.
        band.setPlainValue (BandSlot::frequency, 3000.0);
        // Moves to a different type that also lacks a filter, so that this is a real change of
        // type and still hands nothing over.
        band.setType (type == 47 ? 74 : 47);
        EXPECT_EQ (taken (3), Taken()) << type;
    }

    band.setType (0);
    EXPECT_EQ (taken (3), Taken());
}

TEST_F (BandUpdate, DesignValuesFollowTheBandWithinTheDesignLimits)
{
    auto& band = processor.getBand (1);

    // The frequency ceiling follows the host rate, not the oversampled design rate.
    band.prepare (44100.0, 2, 2, 512);
    taken (1);
    band.setType (21);
    band.setPlainValue (BandSlot::frequency, 30000.0);
    // The ceiling is 0.48 * 44100 = 21168 Hz. Taken from the design rate of 88200 Hz it would be
    // 42336 Hz, and the 30000 Hz set above would pass unchanged.
    EXPECT_DOUBLE_EQ (appliedValue (band, Dsp::idFrequency), 0.48 * 44100.0);
    EXPECT_DOUBLE_EQ (appliedValue (band, Dsp::idSampleRate), 88200.0);
    band.setPlainValue (BandSlot::frequency, 2.0);
    EXPECT_DOUBLE_EQ (appliedValue (band, Dsp::idFrequency), 5.0);

    // Orders above 18 never reach a design, in the display or the kernel.
    parameter (1, BandSlot::order).setValue (1.0f);
    // The band keeps the order it was given; only the design is capped.
    EXPECT_EQ (band.getParameters().order, 50);
    EXPECT_EQ (appliedValue (band, Dsp::idOrder), 18.0);
    const auto handed = taken (1);
    ASSERT_FALSE (handed.empty());
    // The earlier entries stem from the type and frequency changes. The last one belongs to the
    // rise to order 18, which needs a new kernel.
    EXPECT_EQ (handed.back(), "K21");

    // Band edges of a band stop: 1000 Hz, one octave.
    band.setType (17);
    band.setPlainValue (BandSlot::order, 2);
    band.setPlainValue (BandSlot::frequency, 1000.0);
    band.setPlainValue (BandSlot::bandwidth, 1.0);
    // Half an octave to each side gives edges at 707.1 and 1414.2 Hz. The design gets their
    // difference and their arithmetic mean, which lies above the 1000 Hz that was set.
    const auto lower = 1000.0 / std::sqrt (2.0), upper = 1000.0 * std::sqrt (2.0);
    EXPECT_NEAR (appliedValue (band, Dsp::idBandwidthHz), upper - lower, 1.0e-9);
    EXPECT_NEAR (appliedValue (band, Dsp::idFrequency), (upper + lower) / 2.0, 1.0e-9);
    EXPECT_NEAR (upper - lower, 707.1, 0.05);
    EXPECT_NEAR ((upper + lower) / 2.0, 1060.7, 0.05);

    // Values clamp to the design's ranges.
    band.setType (10);
    band.setPlainValue (BandSlot::q, 100.0);
    band.setPlainValue (BandSlot::gain, -70.0);
    EXPECT_DOUBLE_EQ (appliedValue (band, Dsp::idQ), 16.0);
    EXPECT_DOUBLE_EQ (appliedValue (band, Dsp::idGain), -48.0);
}

TEST_F (BandUpdate, ShelfSlopeIsLimitedAtHighGains)
{
    struct Case
    {
        int type;
        double gain, slope, expected;
    };

    // The logarithm needs a gain above 10.5 dB. At 24 dB: 0.107 * 13.5 = 1.4445, its logarithm
    // 0.3678 divided by -1.7405 is -0.2113, plus 0.7820 is 0.5707, and exp gives 1.769.
    const auto limit = [] (double gain) { return std::exp (std::log (0.107 * (gain - 10.5)) / -1.7404661748405046 + 0.7819609325417196); };

    // The limit goes by the gain's magnitude, so -24 dB is held to the same value as 24 dB. At 12,
    // 13 and 48 dB it is about 6.2, 4.7 and 0.98, above the slopes asked for, which therefore
    // pass. A slope of -1 is raised to the lower bound of 0.25.
    const Case cases[] {
        { 6, 24.0, 2.0, limit (24.0) }, { 7, -24.0, 2.0, limit (24.0) }, { 6, 12.0, 2.0, 2.0 },
        { 6, 13.0, 4.0, 4.0 },          { 7, 48.0, 0.5, 0.5 },           { 6, -13.5, -1.0, 0.25 },
    };

    EXPECT_NEAR (limit (24.0), 1.7694, 1.0e-4);
    auto& band = processor.getBand (2);

    for (const auto& c : cases)
    {
        band.setType (c.type);
        band.setPlainValue (BandSlot::gain, c.gain);
        band.setPlainValue (BandSlot::slope, c.slope);
        EXPECT_DOUBLE_EQ (appliedValue (band, Dsp::idSlope), c.expected) << c.type << " " << c.gain;
    }
}

TEST_F (BandUpdate, KernelGlideKeepsItsOrderAndReadsTheBand)
{
    auto& band = processor.getBand (4);
    band.setType (21);
    band.setPlainValue (BandSlot::order, 4);

    std::unique_ptr<Band::KernelProcessor::Kernel> kernel;

    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        auto& fifo = band.getKernelProcessor().getReadyFifo();

        // Markers are skipped and each newer kernel replaces the one before it, so the kernel of
        // the last change, with order 4, remains.
        while (! fifo.isEmpty())
            if (auto* next = fifo.pop())
                kernel.reset (next);
    }

    ASSERT_NE (kernel, nullptr);
    auto& filterKernel = static_cast<Band::FilterKernel&> (*kernel);

    // The band moves on (the order change brings another kernel): this kernel keeps order 4.
    band.setPlainValue (BandSlot::frequency, 345.0);
    band.setPlainValue (BandSlot::order, 6);
    // The kernel takes the frequency from the band as it is now, but holds on to the order it was
    // built with.
    ASSERT_TRUE (kernel->reapplyParameters());
    EXPECT_EQ (designValue (filterKernel.getDesign(), Dsp::idOrder), 4.0);
    EXPECT_DOUBLE_EQ (designValue (filterKernel.getDesign(), Dsp::idFrequency), 345.0);

    // While another thread holds the band, the audio thread does not wait: it tries later.
    std::atomic<bool> holding { false }, release { false };
    // The lock has to be held by a second thread, as this one makes the call that must fail to get
    // it.
    std::thread holder ([&]
    {
        const Band::Lock::ScopedLockType sl (band.getLock());
        holding = true;

        while (! release)
            std::this_thread::yield();
    });

    // Without this wait the call below could run before the holder has the lock, and succeed.
    while (! holding)
        std::this_thread::yield();

    // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the program.
    EXPECT_FALSE (kernel->reapplyParameters());
    // Has to come before join(), as the holder spins until it sees the flag.
    release = true;
    holder.join();
    EXPECT_TRUE (kernel->reapplyParameters());
}

TEST_F (BandUpdate, EquivalenceOfKernels)
{
    auto& band = processor.getBand (0);
    // Builds a kernel outside the band's own update, from a record that fixes all values but type
    // and gain. Two kernels of the same type and gain are thus separate objects with equal
    // designs; type 0 gives one without a design.
    const auto make = [&] (int type, double gain) -> std::unique_ptr<Band::FilterKernel>
    {
        if (type == 0)
            return std::make_unique<Band::FilterKernel> (nullptr, band);

        Dsp::Filter* smoothed = nullptr;
        EqualizerPlugin::createFilterDesign (type, type, nullptr, &smoothed);
        Band::Parameter record;
        record.type = type;
        record.frequency = 1000.0;
        record.gain = gain;
        record.q = 1.0;
        record.slope = 1.0;
        record.order = 2;
        Band::applyParameters (*smoothed, record);
        return std::make_unique<Band::FilterKernel> (smoothed, band);
    };

    EXPECT_TRUE (make (0, 0)->isEquivalentTo (*make (0, 0)));
    // Asked both ways round, since a kernel with a design and one without each have to handle the
    // other.
    EXPECT_FALSE (make (10, 3)->isEquivalentTo (*make (0, 0)));
    EXPECT_FALSE (make (0, 0)->isEquivalentTo (*make (10, 3)));
    EXPECT_TRUE (make (10, 3)->isEquivalentTo (*make (10, 3)));
    EXPECT_FALSE (make (10, 3)->isEquivalentTo (*make (10, 4)));
    EXPECT_FALSE (make (6, 3)->isEquivalentTo (*make (7, 3)));
}

//==============================================================================
TEST_F (BandUpdate, ResetsRunAsJobs)
{
    // Eight bands, two more than the default layout fills: bands 6 and 7 show how a reset drops a
    // filter without a successor.
    for (int k = 0; k < 8; ++k)
    {
        processor.getBand (k).setType (14);
        EqualizerPlugin::setGainQLinkMode (processor.getConfiguration(), k, EqualizerPlugin::inverse);
    }

    // Output gain and placeholder are moved off 0 as well, so that their return to 0 proves
    // something.
    processor.getOutputGainParameter().setDecibels (false, -6.0);
    processor.getParameters()[0]->setValue (0.4f);

    for (int k = 0; k < 8; ++k)
        taken (k);

    processor.bandsChanged = 0;
    ASSERT_TRUE (processor.addJob (std::make_unique<EqualizerPlugin::ResetJob> (processor, true, 0)));
    // Runs the job on this thread. The bands must still be unchanged afterwards; the next call
    // does the work.
    processor.runPendingJobs();
    EXPECT_EQ (processor.getBand (0).getParameters().type, 14) << "the job only hands the reset over";
    processor.runReachedResetsOnMessageThread();

    struct Expected
    {
        int type;
        double frequency;
        bool bypass;
        Taken handedOver;
    };

    // The geometric mean of 10 Hz and 48000 Hz, sqrt (480000) or about 692.8 Hz.
    const auto middle = std::exp ((std::log (48000.0) + std::log (10.0)) / 2);
    // The entries in order: "E" drops the old type 14, "K" brings the new type and "M" is a glide
    // to the new settings. Band 0 ends with a second "E", as it is left bypassed. Bands 6 and 7
    // stay without a filter and get only the first.
    const Expected defaults[] { { 21, 70.0, true, { "E", "K21", "M", "E" } }, { 10, 200.0, false, { "E", "K10", "M" } },
                                { 10, 600.0, false, { "E", "K10", "M" } },    { 10, 1700.0, false, { "E", "K10", "M" } },
                                { 10, 4500.0, false, { "E", "K10", "M" } },   { 7, 10000.0, false, { "E", "K7", "M" } },
                                { 0, middle, false, { "E" } },                { 0, middle, false, { "E" } } };

    for (int k = 0; k < EqualizerPlugin::numBands; ++k)
    {
        SCOPED_TRACE (k);
        const auto p = processor.getBand (k).getParameters();
        // The bands from 8 on had no filter before the reset and have none after it, so nothing is
        // handed over for them.
        const auto expected = k < 8 ? defaults[k] : Expected { 0, middle, false, {} };
        EXPECT_EQ (p.type, expected.type);
        EXPECT_DOUBLE_EQ (p.frequency, expected.frequency);
        EXPECT_EQ (p.bypass, expected.bypass);
        EXPECT_EQ (p.gain, 0.0);
        EXPECT_EQ (p.q, 1.0);
        EXPECT_EQ (p.order, 1);
        EXPECT_EQ (p.slope, 1.0);
        // The value passes through a float, and (double) 1.3f is not equal to 1.3, so the expected
        // value takes the same way.
        EXPECT_EQ (p.bandwidth, (double) 1.3f);
        EXPECT_EQ (EqualizerPlugin::getGainQLinkMode (processor.getConfiguration(), k), 1);
        EXPECT_TRUE (processor.getBand (k).isMsChannelActive (0));
        EXPECT_FALSE (processor.getBand (k).isMsChannelActive (1));
        EXPECT_EQ (taken (k), expected.handedOver);
    }

    EXPECT_EQ (processor.getOutputGainParameter().getDecibels(), 0.0);
    EXPECT_EQ (processor.getPlaceholderValue(), 0.0f);
    EXPECT_EQ (processor.bandsChanged.load(), 1);

    // "No Filters": every band without a filter; the active ones fade out through an empty kernel.
    processor.bandsChanged = 0;
    // Band 9 has no filter; its link mode must go back to 1 all the same.
    EqualizerPlugin::setGainQLinkMode (processor.getConfiguration(), 9, EqualizerPlugin::proportional);
    ASSERT_TRUE (processor.addJob (std::make_unique<EqualizerPlugin::ResetJob> (processor, false, 0)));
    processor.runPendingJobs();
    processor.runReachedResetsOnMessageThread();

    for (int k = 0; k < EqualizerPlugin::numBands; ++k)
    {
        EXPECT_EQ (processor.getBand (k).getParameters().type, 0) << k;
        EXPECT_EQ (appliedTypeId (processor.getBand (k)), -1);
        EXPECT_EQ (EqualizerPlugin::getGainQLinkMode (processor.getConfiguration(), k), 1);
        // Bands 1 to 5 had audible filters to drop. Band 0 has type 21 but is bypassed, so its
        // empty kernel is already in place and no second one follows.
        EXPECT_EQ (taken (k), (k >= 1 && k <= 5) ? Taken ({ "E" }) : Taken()) << k;
    }

    EXPECT_EQ (processor.bandsChanged.load(), 1);
}

TEST_F (BandUpdate, PlainValueJobSetsTheHostValue)
{
    processor.addJob (std::make_unique<EqualizerPlugin::SetParameterAsOriginalValueNotifyingHostJob> (
        processor, BandSlot::parameterIndex (2, BandSlot::frequency), 1000.0f, 0));
    processor.addJob (std::make_unique<EqualizerPlugin::SetParameterAsOriginalValueNotifyingHostJob> (
        processor, BandSlot::parameterIndex (2, BandSlot::gain), -6.0f, 0));
    processor.runPendingJobs();

    // The plain value makes a round trip through a 0..1 float, hence the tolerance instead of an
    // exact match.
    EXPECT_NEAR (processor.getBand (2).getParameters().frequency, 1000.0, 1.0e-2);
    EXPECT_NEAR (processor.getBandParameter (BandSlot::parameterIndex (2, BandSlot::gain)), -6.0f, 1.0e-4f);
}

//==============================================================================
TEST_F (BandUpdate, GainQLinkMovesTheOtherValueByTheSameStep)
{
    const auto gainIndex = BandSlot::parameterIndex (5, BandSlot::gain);
    const auto qIndex = BandSlot::parameterIndex (5, BandSlot::q);
    auto& gain = *processor.getParameters()[gainIndex];
    auto& q = *processor.getParameters()[qIndex];

    struct Case
    {
        int mode;
        bool moveGain, moveQ;
        float expectedGainStep, expectedQStep;
    };

    // Mode 2 moves the other value the same way, mode 3 the opposite way, mode 1 not at all. In
    // mode 3 a gain step from 0.5 to 0.6 takes Q to 0.4. Where both values have moved already,
    // each keeps its own step and none is added.
    const Case cases[] {
        { 2, true, false, 0.1f, 0.1f },  { 3, true, false, 0.1f, -0.1f }, { 2, false, true, 0.1f, 0.1f },
        { 3, false, true, -0.1f, 0.1f }, { 2, true, true, 0.1f, 0.1f },   { 3, true, true, 0.1f, 0.1f },
        { 1, true, false, 0.1f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        processor.setParameterNotifyingHost (gainIndex, 0.5f);
        processor.setParameterNotifyingHost (qIndex, 0.5f);
        EqualizerPlugin::setGainQLinkMode (processor.getConfiguration(), 5, c.mode);
        // Created only after both values are back at 0.5 and the mode is set, so that the moves
        // below are the steps it has to find.
        EqualizerPlugin::GainQLink link (processor, 5);
        EXPECT_EQ (link.getCachedMode(), c.mode);

        if (c.moveGain)
            processor.setParameterNotifyingHost (gainIndex, 0.6f);

        if (c.moveQ)
            processor.setParameterNotifyingHost (qIndex, 0.6f);

        link.update();
        EXPECT_NEAR (gain.getValue(), 0.5f + c.expectedGainStep, 1.0e-5f);
        EXPECT_NEAR (q.getValue(), 0.5f + c.expectedQStep, 1.0e-5f);
    }
}

TEST_F (BandUpdate, StepBandWidthNarrowsTheBand)
{
    struct Case
    {
        int type, slot;
        float expectedStep;
    };

    // Narrowing raises Q but lowers a bandwidth, hence the opposite signs: 0.5 becomes 0.55 or
    // 0.45. For types 0 and 21 Q stays put.
    for (const auto& c : { Case { 10, BandSlot::q, 0.05f }, Case { 16, BandSlot::bandwidth, -0.05f },
                           Case { 3, BandSlot::bandwidth, -0.05f }, Case { 0, BandSlot::q, 0.0f }, Case { 21, BandSlot::q, 0.0f } })
    {
        SCOPED_TRACE (c.type);
        processor.getBand (6).setType (c.type);
        processor.setParameterNotifyingHost (BandSlot::parameterIndex (6, BandSlot::q), 0.5f);
        processor.setParameterNotifyingHost (BandSlot::parameterIndex (6, BandSlot::bandwidth), 0.5f);
        processor.stepBandWidth (6, true, 0.05f);
        EXPECT_NEAR (parameter (6, c.slot).getValue(), 0.5f + c.expectedStep, 1.0e-5f);
    }

    // Band 6 still has type 21 from the last case.
    EXPECT_EQ (processor.getBand (6).hasBandwidthParameter(), false);
    processor.getBand (6).setType (16);
    EXPECT_TRUE (processor.getBand (6).hasBandwidthParameter());

    // Bands that do not exist change nothing.
    processor.stepBandWidth (50, true, 0.05f);
    processor.stepBandWidth (-1, true, 0.05f);
}

TEST_F (BandUpdate, MsModesAndChannelFlags)
{
    const juce::StringArray names { "All", "Mid", "Side", "Left", "Right", "Channel 3", "Channel 4", "Channel 5",
                                    "Channel 6", "Channel 7", "Channel 8", "unknown" };

    // The values 5 to 10 name the channels 3 to 8, so the channel number is the value less 2; 11
    // is the first value without a name.
    for (int value = 0; value < names.size(); ++value)
        EXPECT_EQ (EqualizerPlugin::getMsModeName (value), names[value]);

    EXPECT_EQ (EqualizerPlugin::getMsModeName (-1), "unknown");
    EXPECT_EQ (EqualizerPlugin::getMsModeName (16384), "unknown");

    auto& band = processor.getBand (9);
    band.setMsChannelActive (7, true);
    EXPECT_TRUE (band.isMsChannelActive (7));
    // The flags run from 0 to 7. Writing outside that range is ignored, and reading there gives
    // false.
    band.setMsChannelActive (8, true);
    band.setMsChannelActive (-1, true);
    EXPECT_FALSE (band.isMsChannelActive (8));
    EXPECT_FALSE (band.isMsChannelActive (-1));
}
} // namespace

namespace
{
// Nothing runs the queued jobs, which were built with a reference to the processor. There is no
// expectation to check: the test passes if destroying the processor with both still waiting goes
// through without a crash.
TEST (EqualizerLifetime, QueuedJobsGoWithTheProcessor)
{
    for (int round = 0; round < 5; ++round)
    {
        auto processor = std::make_unique<EqualizerPlugin>();
        processor->addJob (std::make_unique<EqualizerPlugin::ResetJob> (*processor, true, 0));
        processor->addJob (std::make_unique<EqualizerPlugin::ResetJob> (*processor, false, 0));
        processor.reset();
    }
}
} // namespace
