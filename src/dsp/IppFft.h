#pragma once

#include "foundation/IppLayer.h"

#include <cstdint>
#include <mutex>

/*  The FFT part of the signal-processing primitives layer: the vendor's real and complex
    FFT entry points, by the vendor's names and conventions, on FFTW single precision.

    An FFT set-up lives inside the block the caller allocates with ippMalloc and is
    released by ippFree of that block alone; it holds no resource of its own. The FFTW
    plans it points to are made once per size and kind for the whole process (they stay
    until the process ends) and are executed on the caller's arrays.

    Real spectra use the vendor's "Pack" layout for a size N = 2^order:
        R0, R1, I1, R2, I2, ..., R(N/2-1), I(N/2-1), R(N/2)     (N values; N = 1: R0; N = 2: R0, R1)

    Threading: ippsFFTGetSize_*, ippsFFTInit_*, ippMalloc and ippFree may run on any thread
    but the audio thread (initialisation may plan and allocate). The transforms and
    ippsMagnitude_32fc allocate nothing when given a work buffer of the size GetSize asked
    for (up to 2^18 points; FFTW takes scratch memory of its own for larger transforms),
    take no lock and may run on any thread, one set-up on many threads at once.
*/
namespace VxLib
{
using Ipp8u = unsigned char;
using Ipp32f = float;

struct Ipp32fc
{
    Ipp32f re;
    Ipp32f im;
};

/** Opaque FFT set-ups, placed by the Init functions inside the caller's spec memory. */
struct IppsFFTSpec_R_32f;
struct IppsFFTSpec_C_32fc;

enum IppHintAlgorithm
{
    ippAlgHintNone = 0,
    ippAlgHintFast = 1,
    ippAlgHintAccurate = 2
};

/** Normalisation flags; exactly one of them. */
constexpr int IPP_FFT_DIV_FWD_BY_N = 1;
constexpr int IPP_FFT_DIV_INV_BY_N = 2;
constexpr int IPP_FFT_DIV_BY_SQRTN = 4;
constexpr int IPP_FFT_NODIV_BY_ANY = 8;

/** The vendor's error codes that this layer reports (IppStatus::noErr is success). */
constexpr IppStatus ippStsSizeErr = static_cast<IppStatus> (-6);
constexpr IppStatus ippStsNullPtrErr = static_cast<IppStatus> (-8);
constexpr IppStatus ippStsMemAllocErr = static_cast<IppStatus> (-9);
constexpr IppStatus ippStsFftOrderErr = static_cast<IppStatus> (-15);
constexpr IppStatus ippStsFftFlagErr = static_cast<IppStatus> (-16);

/** Largest order the layer plans (2^27 points). */
constexpr int ippMaxFftOrder = 27;

/** A block aligned for vector code (64 bytes), or null for a size below 1 or when memory is short. */
void* ippMalloc (int length);
/** Releases a block of ippMalloc; null is ignored. */
void ippFree (void* block);

IppStatus ippsFFTGetSize_R_32f (int order, int flag, IppHintAlgorithm hint, int* specSize, int* initSize, int* workSize);
IppStatus ippsFFTInit_R_32f (IppsFFTSpec_R_32f** spec, int order, int flag, IppHintAlgorithm hint, Ipp8u* specMemory, Ipp8u* initBuffer);
/** In place, real signal to its spectrum in Pack layout. A null work buffer makes the call allocate. */
IppStatus ippsFFTFwd_RToPack_32f_I (Ipp32f* srcDst, const IppsFFTSpec_R_32f* spec, Ipp8u* workBuffer);
/** In place, spectrum in Pack layout back to the real signal. */
IppStatus ippsFFTInv_PackToR_32f_I (Ipp32f* srcDst, const IppsFFTSpec_R_32f* spec, Ipp8u* workBuffer);

IppStatus ippsFFTGetSize_C_32fc (int order, int flag, IppHintAlgorithm hint, int* specSize, int* initSize, int* workSize);
IppStatus ippsFFTInit_C_32fc (IppsFFTSpec_C_32fc** spec, int order, int flag, IppHintAlgorithm hint, Ipp8u* specMemory, Ipp8u* initBuffer);
/** In place, complex DFT with the negative exponent. */
IppStatus ippsFFTFwd_CToC_32fc_I (Ipp32fc* srcDst, const IppsFFTSpec_C_32fc* spec, Ipp8u* workBuffer);
/** In place, complex DFT with the positive exponent. */
IppStatus ippsFFTInv_CToC_32fc_I (Ipp32fc* srcDst, const IppsFFTSpec_C_32fc* spec, Ipp8u* workBuffer);

/** dst[i] = |src[i]|. */
IppStatus ippsMagnitude_32fc (const Ipp32fc* src, Ipp32f* dst, int length);

/** FFTW's planner is not thread-safe: every plan creation and destruction in the process,
    single or double precision, holds this lock. Never on the audio thread. */
std::mutex& getFftwPlannerLock();

namespace IPP
{
/** A ready FFT of size 2^order whose inverse divides by the size, as the recyclers pool it:
    the set-up inside its own spec memory and a work buffer for the transforms. An
    order the layer cannot plan leaves spec null (the transforms then report
    ippStsNullPtrErr). Made and destroyed off the audio thread; its transforms are real-time
    safe. */
template <typename Spec>
struct PooledFft
{
    explicit PooledFft (int order);
    ~PooledFft();

    PooledFft (const PooledFft&) = delete;
    PooledFft& operator= (const PooledFft&) = delete;

    Spec* spec = nullptr;
    Ipp8u* specMemory = nullptr;
    Ipp8u* workBuffer = nullptr;
    int32_t workBufferSize = 0;
    int32_t size = 0;
    int32_t halfSize = 0;
    int32_t order = 0;
};

/** The real FFT (Pack layout) and the complex FFT. */
using FFT_R_32 = PooledFft<IppsFFTSpec_R_32f>;
using FFT_C_32fc = PooledFft<IppsFFTSpec_C_32fc>;
} // namespace IPP
} // namespace VxLib
