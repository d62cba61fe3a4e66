#pragma once

#include "dsp/convolution/MemoryManager.h"

#include <cstdint>

/*  The convolution engine's FFT: a single-precision split-radix complex transform in the
    style of Ooura's published package (twiddle table plus bit-reversal index table,
    radix-4 split-radix passes, a recursive walk over leaves for large sizes), with two
    additions for the engine:

    - twoRealForward / twoRealInverse transform two real blocks with one complex FFT;
    - the blocked spectral layout: groups of 8 floats [re0 re1 re2 re3 im0 im1 im2 im3]
      holding four consecutive bins, so spectral products run four bins at a time.

    Sizes n are counted in floats of an interleaved complex array (n/2 complex points);
    n is a power of two, at least 4 (at least 16 for the real-block entry points).
    Transforms are unnormalised: forward then inverse multiplies by n/2.

    Threading: the routines keep no state outside the tables they are given and never
    allocate. The lazy table set-up writes the tables during a transform, so tables shared
    between threads must be built (makewt) before they are shared. Real-time safe once the
    tables are built for the largest size in use.
*/
namespace TERLON4
{
/** Twiddle and bit-reversal tables for transforms of up to n floats, whose two arrays
    (n entries each) come from a MemoryManager that outlives them. */
class FftTables
{
public:
    FftTables (MemoryManager& manager, int32_t n);

    /** Takes both arrays from the manager; the tables are built by the first transform. */
    void allocate();

    /** Returns both arrays to the manager; the manager itself is left alone. */
    void release();

    int32_t getSize() const noexcept { return n; }
    int32_t* getWorkArea() const noexcept { return ip; }
    float* getSineTable() const noexcept { return w; }

private:
    MemoryManager* manager;
    int32_t n;
    int32_t* ip = nullptr;
    float* w = nullptr;
};

/** Builds the twiddle table for size nw (n/4 of the largest transform) and the index table. */
void makewt (int nw, int32_t* ip, float* w);
void makeipt (int nw, int32_t* ip);

/** The lazy set-up rule: builds the tables when they are too small for n floats and
    returns the table size to pass on. */
int prepareTables (int n, int32_t* ip, float* w);

/** In-place complex DFT with the negative exponent, output in natural order. */
void cftbsub (int n, float* a, int32_t* ip, int nw, float* w);
/** In-place complex DFT with the positive exponent, output in natural order. */
void cftfsub (int n, float* a, int32_t* ip, int nw, float* w);

// Sub-steps of the complex transforms, exposed so that a large transform can be spread
// over several calls. They share the argument conventions of the published routines.
void cftb1st (int n, float* a, const float* w);
void cftf1st (int n, float* a, const float* w);
void cftrec4 (int n, float* a, int nw, const float* w);
void cftmdl1 (int n, float* a, const float* w);
void cftmdl2 (int n, float* a, const float* w);
int cfttree (int n, int j, int k, float* a, int nw, const float* w);
void cftleaf (int n, int isplt, float* a, int nw, const float* w);
void cftfx41 (int n, float* a, int nw, const float* w);
void bitrv2 (int n, const int32_t* ip, float* a);
void bitrv2conj (int n, const int32_t* ip, float* a);

/** Forward transform of two real blocks of n/2 samples, standing at the even positions of
    a and b, into their half spectra (bins 0 .. n/4) in blocked layout in a and b. */
void twoRealForward (int n, float* a, float* b, int32_t* ip, float* w);
/** Inverse of twoRealForward: the blocks come back at the even positions, scaled by n/2. */
void twoRealInverse (int n, float* a, float* b, int32_t* ip, float* w);

/** One real block at the even positions of a (odd positions zero) to its half spectrum in
    blocked layout. */
void oneRealForward (int n, float* a, int32_t* ip, float* w);
/** Half spectrum in blocked layout back to the real block at the even positions, scaled by n/2. */
void oneRealInverse (int n, float* a, int32_t* ip, float* w);

// Pieces of the real-block transforms.
/** Splits the transform of z = x + iy (in a) into X (stays in a) and Y (into b). */
void separateTwoReal (int n, float* a, float* b);
/** Forms z = X + iY in a from two full conjugate-symmetric spectra. */
void combineTwoReal (int n, float* a, const float* b);
/** Groups 0 .. n/16 of interleaved bins to the blocked layout. */
void toBlockedLayout (int n, float* a);
/** Groups 0 .. n/16 from the blocked layout back to interleaved bins, then bins
    n/4+1 .. n/2-1 as the conjugate mirror of bins n/4-1 .. 1. */
void toInterleavedWithMirror (int n, float* a);
} // namespace TERLON4
