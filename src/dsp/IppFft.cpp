/*
 * Implements IPP-style in-place FFT calls on top of FFTW. A caller asks for the sizes, supplies
 * memory, and initSpec builds a set-up inside that memory which points to plans shared through the
 * process-wide PlanCache. Each transform then runs from the caller's array into a work buffer, or
 * back, and applies the scale chosen by the flag, since FFTW itself does not scale. PooledFft
 * wraps the same sequence and owns the two blocks. The planner lock covers plan creation and
 * lookup only; transforms run without it.
 */
#include "dsp/IppFft.h"

#include <fftw3.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace VxLib
{
namespace fftLayer
{
/** The plans of one kind, one per order, made on first request and kept for the process:
    FFT set-ups only point to them, so freeing a set-up's memory releases nothing. */
class PlanCache
{
public:
    // The values index the rows of plans, and numKinds, kept last, gives the number of rows.
    enum Kind
    {
        realForward,
        realInverse,
        complexForward,
        complexInverse,
        numKinds
    };

    // The order must already be within 0 to ippMaxFftOrder, as initSpec checks; it is used as an
    // index without a test. The lock is held even when the plan exists, because another thread may
    // be filling the slot. A failed plan leaves the slot null, so the next request tries again.
    fftwf_plan get (Kind kind, int order)
    {
        const std::lock_guard<std::mutex> lock (getFftwPlannerLock());
        auto& slot = plans[(std::size_t) kind][(std::size_t) order];

        if (slot == nullptr)
            slot = make (kind, 1 << order);

        return slot;
    }

private:
    static fftwf_plan make (Kind kind, int n)
    {
        // Out of place and without alignment assumptions, so that the plan runs on any
        // caller array with the work buffer as the other side. Real transforms go through
        // the real-to-complex kinds: FFTW's half-complex real-to-real solvers take a scratch
        // block from the heap on every transform at many sizes.
        constexpr unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        // Both arrays fit every kind. For n = 8 that is 18 floats, where a complex array needs 16
        // and a half spectrum 10.
        auto* in = static_cast<float*> (fftwf_malloc (sizeof (float) * 2 * ((std::size_t) n + 1)));
        auto* out = static_cast<float*> (fftwf_malloc (sizeof (float) * 2 * ((std::size_t) n + 1)));
        fftwf_plan plan = nullptr;

        if (in != nullptr && out != nullptr)
        {
            auto* inComplex = reinterpret_cast<fftwf_complex*> (in);
            auto* outComplex = reinterpret_cast<fftwf_complex*> (out);

            switch (kind)
            {
                case realForward: plan = fftwf_plan_dft_r2c_1d (n, in, outComplex, flags); break;
                case realInverse: plan = fftwf_plan_dft_c2r_1d (n, inComplex, out, flags); break;
                case complexForward: plan = fftwf_plan_dft_1d (n, inComplex, outComplex, FFTW_FORWARD, flags); break;
                case complexInverse: plan = fftwf_plan_dft_1d (n, inComplex, outComplex, FFTW_BACKWARD, flags); break;
                case numKinds: break;
            }
        }

        // The arrays served for planning only. Transforms hand their own arrays to FFTW's
        // new-array execute functions, which is why the plan must not assume any alignment.
        fftwf_free (in);
        fftwf_free (out);
        return plan;
    }

    // One column per order from 0 to ippMaxFftOrder inclusive, hence the + 1. Null means not made
    // yet.
    std::array<std::array<fftwf_plan, ippMaxFftOrder + 1>, numKinds> plans {};
};

PlanCache& getPlanCache()
{
    // A function-local static is constructed once, even when several threads make the first call
    // together.
    static PlanCache cache;
    return cache;
}

// Distinct marks let isUsable tell a real set-up from a complex one, although both share the same
// base data.
constexpr std::uint32_t realMagic = 0x52465454;    // "RFTT"
constexpr std::uint32_t complexMagic = 0x43465454; // "CFTT"

bool isValidFlag (int flag) noexcept
{
    return flag == IPP_FFT_DIV_FWD_BY_N || flag == IPP_FFT_DIV_INV_BY_N || flag == IPP_FFT_DIV_BY_SQRTN
        || flag == IPP_FFT_NODIV_BY_ANY;
}

struct Scales
{
    float forward = 1.0f;
    float inverse = 1.0f;
};

// FFTW's forward and inverse transforms in sequence multiply the data by n, so the two factors
// must multiply to 1 / n for a round trip to restore it. For n = 16 the square-root flag gives
// 0.25 each way.
Scales scalesFor (int flag, int n) noexcept
{
    switch (flag)
    {
        case IPP_FFT_DIV_FWD_BY_N: return { 1.0f / (float) n, 1.0f };
        case IPP_FFT_DIV_INV_BY_N: return { 1.0f, 1.0f / (float) n };
        case IPP_FFT_DIV_BY_SQRTN: return { 1.0f / std::sqrt ((float) n), 1.0f / std::sqrt ((float) n) };
        // Reached for IPP_FFT_NODIV_BY_ANY, as other flags are rejected earlier: both factors stay
        // 1 and a round trip returns n times the input.
        default: return {};
    }
}

/** The work buffer, or a temporary one where the caller passed none (as the vendor allows). */
class WorkArea
{
public:
    // Without a given buffer this allocates on the heap for each transform, so time-critical
    // callers should pass one. A given buffer is not owned and its size is not checked; it must
    // hold the work size reported for the set-up.
    WorkArea (Ipp8u* given, std::size_t bytes)
    {
        if (given != nullptr)
        {
            data = given;
        }
        else
        {
            // The + 1 covers bytes lost in the integer division: 40 bytes become 11 floats.
            owned.resize (bytes / sizeof (float) + 1);
            data = reinterpret_cast<Ipp8u*> (owned.data());
        }
    }

    float* asFloats() const noexcept { return reinterpret_cast<float*> (data); }

private:
    Ipp8u* data = nullptr;
    std::vector<float> owned;
};
} // namespace fftLayer

namespace fftLayer
{
/** What both FFT set-ups hold: the size, the scaling and the shared plans. */
struct FftSetUpData
{
    // Zero matches neither kind's mark, so a default-constructed set-up is refused by isUsable.
    std::uint32_t magic = 0;
    int order = 0;
    int n = 1;
    Scales scales;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};
} // namespace fftLayer

// The constants here and in the complex counterpart are what getSpecSizes and initSpec use to pick
// plans, mark and work size, so both kinds share one implementation.
struct IppsFFTSpec_R_32f : fftLayer::FftSetUpData
{
    static constexpr std::uint32_t kindMagic = fftLayer::realMagic;
    static constexpr fftLayer::PlanCache::Kind forwardKind = fftLayer::PlanCache::realForward;
    static constexpr fftLayer::PlanCache::Kind inverseKind = fftLayer::PlanCache::realInverse;
    /** The half spectrum, N / 2 + 1 complex values. */
    static constexpr int workBytes (int n) { return (int) sizeof (Ipp32fc) * (n / 2 + 1); }
};

struct IppsFFTSpec_C_32fc : fftLayer::FftSetUpData
{
    static constexpr std::uint32_t kindMagic = fftLayer::complexMagic;
    static constexpr fftLayer::PlanCache::Kind forwardKind = fftLayer::PlanCache::complexForward;
    static constexpr fftLayer::PlanCache::Kind inverseKind = fftLayer::PlanCache::complexInverse;
    // The whole complex result is held before it is copied back: 64 bytes for n = 8, against 40
    // for the real kind.
    static constexpr int workBytes (int n) { return (int) sizeof (Ipp32fc) * n; }
};

using namespace fftLayer;

namespace
{
// Nothing is written to the outputs unless all checks pass. The set-up size includes alignof
// (Spec) spare bytes, so that initSpec can move the set-up to an aligned address inside a block
// that starts anywhere.
template <typename Spec>
IppStatus getSpecSizes (int order, int flag, int* specSize, int* initSize, int* workSize)
{
    if (specSize == nullptr || initSize == nullptr || workSize == nullptr)
        return ippStsNullPtrErr;
    if (order < 0 || order > ippMaxFftOrder)
        return ippStsFftOrderErr;
    if (! isValidFlag (flag))
        return ippStsFftFlagErr;

    *specSize = (int) (sizeof (Spec) + alignof (Spec));
    *initSize = 0;
    *workSize = Spec::workBytes (1 << order);
    return IppStatus::noErr;
}

// Places the set-up in the caller's block, which must be at least as large as getSpecSizes
// reported and must outlive the set-up. It may wait for the planner lock and create plans, so it
// belongs in preparation, not in the audio callback.
template <typename Spec>
IppStatus initSpec (Spec** spec, int order, int flag, Ipp8u* specMemory)
{
    if (spec == nullptr || specMemory == nullptr)
        return ippStsNullPtrErr;
    if (order < 0 || order > ippMaxFftOrder)
        return ippStsFftOrderErr;
    if (! isValidFlag (flag))
        return ippStsFftFlagErr;

    // Both plans are fetched before anything is written, so a failure leaves the caller's block
    // and pointer untouched.
    const auto forward = getPlanCache().get (Spec::forwardKind, order);
    const auto inverse = getPlanCache().get (Spec::inverseKind, order);

    if (forward == nullptr || inverse == nullptr)
        return ippStsMemAllocErr;

    // The vendor aligns the set-up inside the caller's block itself.
    auto address = reinterpret_cast<std::uintptr_t> (specMemory);
    // Rounds up to the next multiple of the alignment, a power of two. With alignment 8, address
    // 0x1003 becomes 0x100A after the addition and 0x1008 after masking.
    address = (address + alignof (Spec) - 1) & ~(std::uintptr_t) (alignof (Spec) - 1);

    auto* placed = new (reinterpret_cast<void*> (address)) Spec();
    placed->magic = Spec::kindMagic;
    placed->order = order;
    placed->n = 1 << order;
    placed->scales = scalesFor (flag, placed->n);
    placed->forward = forward;
    placed->inverse = inverse;
    *spec = placed;
    return IppStatus::noErr;
}

// A set-up of the wrong kind fails this test just like a null one, and the transforms answer both
// with ippStsNullPtrErr.
template <typename Spec>
bool isUsable (const Spec* spec) noexcept
{
    return spec != nullptr && spec->magic == Spec::kindMagic;
}
} // namespace

// FFTW's planner is not thread-safe, so code elsewhere that creates or destroys plans must hold
// this same mutex. Executing an existing plan does not need it.
std::mutex& getFftwPlannerLock()
{
    static std::mutex lock;
    return lock;
}

void* ippMalloc (int length)
{
    if (length < 1)
        return nullptr;

    constexpr std::size_t alignment = 64;
    // std::aligned_alloc expects a size that is a multiple of the alignment: 100 bytes become 128.
    // Widening before the addition keeps a length near the int limit from overflowing.
    const auto bytes = ((std::size_t) length + alignment - 1) / alignment * alignment;
    return std::aligned_alloc (alignment, bytes);
}

void ippFree (void* block)
{
    // Matches std::aligned_alloc in ippMalloc, and std::free ignores null, so callers may pass an
    // empty pointer.
    std::free (block);
}

//==============================================================================
IppStatus ippsFFTGetSize_R_32f (int order, int flag, IppHintAlgorithm, int* specSize, int* initSize, int* workSize)
{
    return getSpecSizes<IppsFFTSpec_R_32f> (order, flag, specSize, initSize, workSize);
}

IppStatus ippsFFTInit_R_32f (IppsFFTSpec_R_32f** spec, int order, int flag, IppHintAlgorithm, Ipp8u* specMemory, Ipp8u*)
{
    return initSpec (spec, order, flag, specMemory);
}

// The result replaces the n input values in Pack order, real values first and last with pairs
// between.
IppStatus ippsFFTFwd_RToPack_32f_I (Ipp32f* srcDst, const IppsFFTSpec_R_32f* spec, Ipp8u* workBuffer)
{
    if (srcDst == nullptr || ! isUsable (spec))
        return ippStsNullPtrErr;

    const int n = spec->n;
    const WorkArea work (workBuffer, (std::size_t) IppsFFTSpec_R_32f::workBytes (n));
    float* halfSpectrum = work.asFloats();
    const float scale = spec->scales.forward;

    // The half spectrum interleaves R0, I0, R1, I1, ..., R(N/2), I(N/2); I0 and I(N/2) are
    // zero, so Pack is R0 followed by the values from R1 up to R(N/2).
    fftwf_execute_dft_r2c (spec->forward, srcDst, reinterpret_cast<fftwf_complex*> (halfSpectrum));

    // For n = 4 the half spectrum R0, I0, R1, I1, R2, I2 becomes R0, R1, I1, R2; the last step, i
    // = 3, reads index 4. For n = 1 the loop does not run.
    srcDst[0] = halfSpectrum[0] * scale;
    for (int i = 1; i < n; ++i)
        srcDst[i] = halfSpectrum[i + 1] * scale;

    return IppStatus::noErr;
}

IppStatus ippsFFTInv_PackToR_32f_I (Ipp32f* srcDst, const IppsFFTSpec_R_32f* spec, Ipp8u* workBuffer)
{
    if (srcDst == nullptr || ! isUsable (spec))
        return ippStsNullPtrErr;

    const int n = spec->n;
    const WorkArea work (workBuffer, (std::size_t) IppsFFTSpec_R_32f::workBytes (n));
    float* halfSpectrum = work.asFloats();

    // Undoes the Pack layout by putting back the two zero imaginary parts. For n = 4, R0, R1, I1,
    // R2 becomes R0, 0, R1, I1, R2, 0.
    halfSpectrum[0] = srcDst[0];
    halfSpectrum[1] = 0.0f;
    for (int i = 1; i < n; ++i)
        halfSpectrum[i + 1] = srcDst[i];
    // For n = 1 the half spectrum is a single complex value, so index n + 1 = 2 would lie past its
    // two floats.
    if (n > 1)
        halfSpectrum[n + 1] = 0.0f;

    // Overwrites the half spectrum in the work buffer, never the caller's array.
    fftwf_execute_dft_c2r (spec->inverse, reinterpret_cast<fftwf_complex*> (halfSpectrum), srcDst);

    // A factor of exactly 1 means no scaling was asked for on this side, and the pass over the
    // data is skipped.
    if (const float scale = spec->scales.inverse; scale != 1.0f)
        for (int i = 0; i < n; ++i)
            srcDst[i] *= scale;

    return IppStatus::noErr;
}

//==============================================================================
IppStatus ippsFFTGetSize_C_32fc (int order, int flag, IppHintAlgorithm, int* specSize, int* initSize, int* workSize)
{
    return getSpecSizes<IppsFFTSpec_C_32fc> (order, flag, specSize, initSize, workSize);
}

IppStatus ippsFFTInit_C_32fc (IppsFFTSpec_C_32fc** spec, int order, int flag, IppHintAlgorithm, Ipp8u* specMemory, Ipp8u*)
{
    return initSpec (spec, order, flag, specMemory);
}

namespace
{
// Shared by both directions, which differ only in plan and factor.
IppStatus complexTransform (Ipp32fc* srcDst, const IppsFFTSpec_C_32fc* spec, Ipp8u* workBuffer, bool forward)
{
    if (srcDst == nullptr || ! isUsable (spec))
        return ippStsNullPtrErr;

    const int n = spec->n;
    const WorkArea work (workBuffer, (std::size_t) IppsFFTSpec_C_32fc::workBytes (n));
    auto* result = reinterpret_cast<fftwf_complex*> (work.asFloats());

    // The plans were made out of place, so the result must go to a separate buffer and is scaled
    // while being copied back over the input.
    fftwf_execute_dft (forward ? spec->forward : spec->inverse, reinterpret_cast<fftwf_complex*> (srcDst), result);

    const float scale = forward ? spec->scales.forward : spec->scales.inverse;
    for (int i = 0; i < n; ++i)
        srcDst[i] = { result[i][0] * scale, result[i][1] * scale };

    return IppStatus::noErr;
}
} // namespace

IppStatus ippsFFTFwd_CToC_32fc_I (Ipp32fc* srcDst, const IppsFFTSpec_C_32fc* spec, Ipp8u* workBuffer)
{
    return complexTransform (srcDst, spec, workBuffer, true);
}

IppStatus ippsFFTInv_CToC_32fc_I (Ipp32fc* srcDst, const IppsFFTSpec_C_32fc* spec, Ipp8u* workBuffer)
{
    return complexTransform (srcDst, spec, workBuffer, false);
}

IppStatus ippsMagnitude_32fc (const Ipp32fc* src, Ipp32f* dst, int length)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (length < 1)
        return ippStsSizeErr;

    // Working in double keeps large float inputs from overflowing when squared; 3 and 4 give 5.
    for (int i = 0; i < length; ++i)
        dst[i] = (float) std::hypot ((double) src[i].re, (double) src[i].im);

    return IppStatus::noErr;
}

//==============================================================================
namespace IPP
{
// An order outside the range gives size 0 and returns before allocating. Order 10 gives size 1024
// and halfSize 512. The flag scales the inverse only, so a forward and inverse pair restores the
// input level. If initSpec fails, spec is null and transforms return an error.
template <typename Spec>
PooledFft<Spec>::PooledFft (int newOrder) : size (newOrder >= 0 && newOrder <= ippMaxFftOrder ? 1 << newOrder : 0),
                                             halfSize (size >> 1),
                                             order (newOrder)
{
    int specSize = 0, initSize = 0, workSize = 0;
    if (getSpecSizes<Spec> (order, IPP_FFT_DIV_INV_BY_N, &specSize, &initSize, &workSize) != IppStatus::noErr)
        return;

    specMemory = static_cast<Ipp8u*> (ippMalloc (specSize));
    workBuffer = workSize > 0 ? static_cast<Ipp8u*> (ippMalloc (workSize)) : nullptr;

    if (specMemory == nullptr || (workSize > 0 && workBuffer == nullptr))
    {
        // The destructor does not run when a constructor throws, so whichever block was obtained
        // has to be released here.
        ippFree (specMemory);
        ippFree (workBuffer);
        throw std::bad_alloc();
    }

    workBufferSize = workSize;

    // No initialisation buffer: this layer's set-up needs none (its size is always 0).
    if (initSpec (&spec, order, IPP_FFT_DIV_INV_BY_N, specMemory) != IppStatus::noErr)
        spec = nullptr;
}

template <typename Spec>
PooledFft<Spec>::~PooledFft()
{
    // The size is set only after both allocations succeed. The set-up inside specMemory needs no
    // teardown, as its plans belong to the cache.
    if (workBufferSize > 0)
        ippFree (workBuffer);
    ippFree (specMemory);
}

// The member definitions are in this source file, so other sources can link only against the kinds
// instantiated here.
template struct PooledFft<IppsFFTSpec_R_32f>;
template struct PooledFft<IppsFFTSpec_C_32fc>;
} // namespace IPP
} // namespace VxLib
