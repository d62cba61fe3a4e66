#include "dsp/convolution/ConvolutionFft.h"

#include <cmath>
#include <string>
#include <utility>

/*  How the transform is organised.

    Every pass below computes in the positive-exponent direction; the negative direction
    conjugates its input in the first pass and its output in the final permutation.

    A block of N points is of one of two kinds:
    - kind 1 needs its plain DFT;
    - kind 2 needs the DFT of its points multiplied by e^(i pi m / N), the twiddle of the
      pass above that was left out. Such a block yields the odd bins of a 2N-point DFT.

    One radix-4 pass splits a block into four quarters, each a block of N/4 points whose
    bins, after the final bit reversal, land at 4k, 4k+2, 4k+1 and 4k+3:
    - kind 1 (cftmdl1, cftf1st): quarters of kind 1, 2, 1, 1;
    - kind 2 (cftmdl2): quarters of kind 1, 2, 1, 2.
    The recursive walk (cftrec4, cfttree) reads the kind of a block from the base-4 digits
    of its position counted from the end, as the published driver does.

    Twiddles come from the sine table, which holds one level per power of two: the level
    of size s sits at w[nw - 2s]; entry t (t < s/4, at w[4t]) holds cos and sin of t pi/s
    and cos and -sin of 3t pi/s. Entry 0 instead holds 1, cos(pi/4) and the two half-angle
    factors that let the first pass interpolate every other twiddle.
*/
namespace TERLON4
{
namespace
{
/** W^k and W^3k of one butterfly, as actual cosines and sines. */
struct Twiddle
{
    float c1, s1, c3, s3;
};

constexpr Twiddle unitTwiddle { 1.0f, 0.0f, 1.0f, 0.0f };

inline Twiddle tableTwiddle (const float* w, int t)
{
    return { w[4 * t], w[4 * t + 1], w[4 * t + 2], -w[4 * t + 3] };
}

/** The twiddle of point N/4 - k from that of point k. */
inline Twiddle mirrored (const Twiddle& t)
{
    return { t.s1, t.c1, -t.s3, -t.c3 };
}

inline Twiddle quarterPi (float c)
{
    return { c, c, -c, c };
}

inline void rotate (float* p, float re, float im, float c, float s)
{
    p[0] = re * c - im * s;
    p[1] = re * s + im * c;
}

/** Kind-1 butterfly of one point; q is the distance between quarters in floats. */
template <bool conjugateInput>
inline void butterfly1 (float* a, int q, const Twiddle& t)
{
    float* p0 = a;
    float* p1 = a + q;
    float* p2 = a + 2 * q;
    float* p3 = a + 3 * q;
    const float sign = conjugateInput ? -1.0f : 1.0f;

    const float y0r = p0[0], y0i = sign * p0[1];
    const float y1r = p1[0], y1i = sign * p1[1];
    const float y2r = p2[0], y2i = sign * p2[1];
    const float y3r = p3[0], y3i = sign * p3[1];

    const float x0r = y0r + y2r, x0i = y0i + y2i;
    const float x1r = y0r - y2r, x1i = y0i - y2i;
    const float x2r = y1r + y3r, x2i = y1i + y3i;
    const float x3r = y1r - y3r, x3i = y1i - y3i;

    p0[0] = x0r + x2r;
    p0[1] = x0i + x2i;
    p1[0] = x0r - x2r;
    p1[1] = x0i - x2i;
    rotate (p2, x1r - x3i, x1i + x3r, t.c1, t.s1);
    rotate (p3, x1r + x3i, x1i - x3r, t.c3, t.s3);
}

/** Kind-2 butterfly of one point; c is cos(pi/4). */
inline void butterfly2 (float* a, int q, const Twiddle& t, float c)
{
    float* p0 = a;
    float* p1 = a + q;
    float* p2 = a + 2 * q;
    float* p3 = a + 3 * q;

    const float y0r = p0[0], y0i = p0[1];
    const float y1r = p1[0], y1i = p1[1];
    const float y2r = p2[0], y2i = p2[1];
    const float y3r = p3[0], y3i = p3[1];

    // y0 +- i y2, y1 +- i y3
    const float ar = y0r - y2i, ai = y0i + y2r;
    const float br = y0r + y2i, bi = y0i - y2r;
    const float cr = y1r - y3i, ci = y1i + y3r;
    const float dr = y1r + y3i, di = y1i - y3r;

    // e^(i pi/4) (y1 + i y3) and e^(3i pi/4) (y1 - i y3)
    const float ur = c * (cr - ci), ui = c * (cr + ci);
    const float vr = -c * (dr + di), vi = c * (dr - di);

    rotate (p0, ar + ur, ai + ui, t.c1, t.s1);
    rotate (p1, ar - ur, ai - ui, t.c1, t.s1);
    rotate (p2, br + vr, bi + vi, t.c3, t.s3);
    rotate (p3, br - vr, bi - vi, t.c3, t.s3);
}

inline void finish2Kind1 (float* a)
{
    const float y0r = a[0], y0i = a[1], y1r = a[2], y1i = a[3];
    a[0] = y0r + y1r;
    a[1] = y0i + y1i;
    a[2] = y0r - y1r;
    a[3] = y0i - y1i;
}

inline void finish2Kind2 (float* a)
{
    const float y0r = a[0], y0i = a[1], y1r = a[2], y1i = a[3];
    a[0] = y0r - y1i;
    a[1] = y0i + y1r;
    a[2] = y0r + y1i;
    a[3] = y0i - y1r;
}

inline void finish4Kind1 (float* a)
{
    butterfly1<false> (a, 2, unitTwiddle);
}

inline void finish4Kind2 (float* a, float c)
{
    butterfly2 (a, 2, unitTwiddle, c);
}

/** 8-point kind-1 block; uses w[1] of any level. */
void cftf081 (float* a, const float* w)
{
    const float c = w[1];
    butterfly1<false> (a, 4, unitTwiddle);
    butterfly1<false> (a + 2, 4, quarterPi (c));
    finish2Kind1 (a);
    finish2Kind2 (a + 4);
    finish2Kind1 (a + 8);
    finish2Kind1 (a + 12);
}

/** 8-point kind-2 block; w is the level of size 4 (1, cos pi/4, cos pi/8, sin pi/8). */
void cftf082 (float* a, const float* w)
{
    const float c = w[1], cs = w[2], sn = w[3];
    butterfly2 (a, 4, unitTwiddle, c);
    butterfly2 (a + 2, 4, { cs, sn, sn, cs }, c);
    finish2Kind1 (a);
    finish2Kind2 (a + 4);
    finish2Kind1 (a + 8);
    finish2Kind2 (a + 12);
}

/** 16-point kind-1 block; w is the level of size 4. */
void cftf161 (float* a, const float* w)
{
    const float c = w[1], cs = w[2], sn = w[3];
    butterfly1<false> (a, 8, unitTwiddle);
    butterfly1<false> (a + 2, 8, { cs, sn, sn, cs });
    butterfly1<false> (a + 4, 8, quarterPi (c));
    butterfly1<false> (a + 6, 8, { sn, cs, -cs, -sn });
    finish4Kind1 (a);
    finish4Kind2 (a + 8, c);
    finish4Kind1 (a + 16);
    finish4Kind1 (a + 24);
}

/** 16-point kind-2 block; w is the level of size 16. */
void cftf162 (float* a, const float* w)
{
    const float c = w[1];
    butterfly2 (a, 8, unitTwiddle, c);
    for (int k = 1; k < 4; ++k)
        butterfly2 (a + 2 * k, 8, tableTwiddle (w, k), c);
    finish4Kind1 (a);
    finish4Kind2 (a + 8, c);
    finish4Kind1 (a + 16);
    finish4Kind2 (a + 24, c);
}

/** First pass over all n floats. The table level has only every other twiddle of this
    size; the ones between are interpolated with the half-angle factors. */
template <bool conjugateInput>
void firstPass (int n, float* a, const float* w)
{
    const int points = n >> 1;
    const int q = n >> 2;
    const int quarterPoints = points >> 2;
    const int entries = points >> 4;
    const float c = w[1], csc1 = w[2], csc3 = w[3];

    butterfly1<conjugateInput> (a, q, unitTwiddle);

    Twiddle previous = unitTwiddle;
    for (int t = 1; t <= entries; ++t)
    {
        const Twiddle current = t < entries ? tableTwiddle (w, t) : quarterPi (c);
        const Twiddle between { csc1 * (previous.c1 + current.c1), csc1 * (previous.s1 + current.s1),
                                csc3 * (previous.c3 + current.c3), csc3 * (previous.s3 + current.s3) };

        const int odd = 2 * t - 1;
        butterfly1<conjugateInput> (a + 2 * odd, q, between);
        butterfly1<conjugateInput> (a + 2 * (quarterPoints - odd), q, mirrored (between));

        const int even = 2 * t;
        butterfly1<conjugateInput> (a + 2 * even, q, current);
        if (t < entries)
            butterfly1<conjugateInput> (a + 2 * (quarterPoints - even), q, mirrored (current));

        previous = current;
    }
}

void conjugate (int n, float* a)
{
    for (int i = 1; i < n; i += 2)
        a[i] = -a[i];
}

/** The transforms of 32 floats and fewer, in the positive direction, before the permutation. */
void smallTransform (int n, float* a, int nw, const float* w)
{
    if (n == 32)
        cftf161 (a, w + nw - 8);
    else if (n == 16)
        cftf081 (a, w);
    else if (n == 8)
        finish4Kind1 (a);
    else if (n == 4)
        finish2Kind1 (a);
}

void swapPoints (float* a, int i, int j)
{
    std::swap (a[2 * i], a[2 * j]);
    std::swap (a[2 * i + 1], a[2 * j + 1]);
}
} // namespace

//==============================================================================
FftTables::FftTables (MemoryManager& owner, int32_t size) : manager (&owner), n (size) {}

void FftTables::allocate()
{
    const auto digits = std::to_string (n);
    ip = static_cast<int32_t*> (manager->allocate (n * 4, "Workarea, Singles: " + digits));
    w = static_cast<float*> (manager->allocate (n * 4, "Sintable, Singles: " + digits));
    ip[0] = 0;
    w[0] = 0.0f;
}

void FftTables::release()
{
    if (manager->getCount() == 0)
        return;

    manager->release (ip);
    manager->release (w);
    ip = nullptr;
    w = nullptr;
}

//==============================================================================
void makeipt (int nw, int32_t* ip)
{
    ip[2] = 0;
    ip[3] = 16;
    int m = 2;
    for (int l = nw; l > 32; l >>= 2)
    {
        const int m2 = m << 1;
        const int q = m2 << 3;
        for (int j = m; j < m2; ++j)
        {
            const int p = ip[j] << 2;
            ip[m + j] = p;
            ip[m2 + j] = p + q;
        }
        m = m2;
    }
}

void makewt (int nw, int32_t* ip, float* w)
{
    ip[0] = nw;
    ip[1] = 1;
    if (nw <= 2)
        return;

    int nwh = nw >> 1;
    const float delta = 0.7853982f / static_cast<float> (nwh);
    const float wn4r = std::cos (delta * static_cast<float> (nwh));
    w[0] = 1.0f;
    w[1] = wn4r;

    if (nwh == 4)
    {
        w[2] = std::cos (delta * 2.0f);
        w[3] = std::sin (delta * 2.0f);
    }
    else if (nwh > 4)
    {
        makeipt (nw, ip);
        w[2] = 0.5f / std::cos (delta * 2.0f);
        w[3] = 0.5f / std::cos (delta * 6.0f);
        for (int j = 4; j < nwh; j += 4)
        {
            const float angle = delta * static_cast<float> (j);
            const float angle3 = 3.0f * delta * static_cast<float> (j);
            w[j] = std::cos (angle);
            w[j + 1] = std::sin (angle);
            w[j + 2] = std::cos (angle3);
            w[j + 3] = -std::sin (angle3);
        }
    }

    // The smaller levels: every other group of the level above.
    int nw0 = 0;
    while (nwh > 2)
    {
        const int nw1 = nw0 + nwh;
        nwh >>= 1;
        w[nw1] = 1.0f;
        w[nw1 + 1] = wn4r;
        if (nwh == 4)
        {
            w[nw1 + 2] = w[nw0 + 4];
            w[nw1 + 3] = w[nw0 + 5];
        }
        else if (nwh > 4)
        {
            w[nw1 + 2] = 0.5f / w[nw0 + 4];
            w[nw1 + 3] = 0.5f / w[nw0 + 6];
            for (int j = 4; j < nwh; j += 4)
            {
                w[nw1 + j] = w[nw0 + 2 * j];
                w[nw1 + j + 1] = w[nw0 + 2 * j + 1];
                w[nw1 + j + 2] = w[nw0 + 2 * j + 2];
                w[nw1 + j + 3] = w[nw0 + 2 * j + 3];
            }
        }
        nw0 = nw1;
    }
}

int prepareTables (int n, int32_t* ip, float* w)
{
    int nw = ip[0];
    if (nw * 4 < n)
    {
        nw = n >> 2;
        makewt (nw, ip, w);
    }
    return nw;
}

//==============================================================================
void cftf1st (int n, float* a, const float* w)
{
    firstPass<false> (n, a, w);
}

void cftb1st (int n, float* a, const float* w)
{
    firstPass<true> (n, a, w);
}

void cftmdl1 (int n, float* a, const float* w)
{
    const int q = n >> 2;
    const int quarterPoints = n >> 3;
    const int entries = n >> 4;

    butterfly1<false> (a, q, unitTwiddle);
    for (int k = 1; k < entries; ++k)
    {
        const Twiddle t = tableTwiddle (w, k);
        butterfly1<false> (a + 2 * k, q, t);
        butterfly1<false> (a + 2 * (quarterPoints - k), q, mirrored (t));
    }
    butterfly1<false> (a + 2 * entries, q, quarterPi (w[1]));
}

void cftmdl2 (int n, float* a, const float* w)
{
    const int q = n >> 2;
    const int quarterPoints = n >> 3;
    const float c = w[1];

    butterfly2 (a, q, unitTwiddle, c);
    for (int k = 1; k < quarterPoints; ++k)
        butterfly2 (a + 2 * k, q, tableTwiddle (w, k), c);
}

namespace
{
/** Finishes the four sub-blocks of a quarter after its pass: kinds 1, 2, 1 and then the
    quarter's own kind. Blocks of 16 points when big, else of 8. */
void finishSubBlocks (float* q, int sub, bool lastKindOne, bool big, int nw, const float* w)
{
    auto kind1 = [&] (float* p) { big ? cftf161 (p, w + nw - 8) : cftf081 (p, w + nw - 8); };
    auto kind2 = [&] (float* p) { big ? cftf162 (p, w + nw - 32) : cftf082 (p, w + nw - 8); };
    kind1 (q);
    kind2 (q + sub);
    kind1 (q + 2 * sub);
    if (lastKindOne)
        kind1 (q + 3 * sub);
    else
        kind2 (q + 3 * sub);
}
} // namespace

void cftleaf (int n, int isplt, float* a, int nw, const float* w)
{
    // The leaf's own pass is done: its quarters are of kinds 1, 2, 1 and isplt.
    const int quarter = n >> 2;
    for (int index = 0; index < 4; ++index)
    {
        float* q = a + index * quarter;
        const bool kindOne = index != 1 && (index != 3 || isplt != 0);
        if (kindOne)
            cftmdl1 (quarter, q, w + nw - quarter / 2);
        else
            cftmdl2 (quarter, q, w + nw - quarter);
        finishSubBlocks (q, quarter >> 2, kindOne, n == 512, nw, w);
    }
}

void cftfx41 (int n, float* a, int nw, const float* w)
{
    // After the first pass: quarters of kinds 1, 2, 1, 1, finished directly.
    finishSubBlocks (a, n >> 2, true, n == 128, nw, w);
}

int cfttree (int n, int j, int k, float* a, int nw, const float* w)
{
    int isplt;
    if ((k & 3) != 0)
    {
        isplt = k & 1;
        if (isplt != 0)
            cftmdl1 (n, a + j - n, w + nw - (n >> 1));
        else
            cftmdl2 (n, a + j - n, w + nw - n);
    }
    else
    {
        // The leaf ends a chain of last quarters; the chain's kind is that of its top block.
        int m = n;
        int i = k;
        for (; (i & 3) == 0; i >>= 2)
            m <<= 2;

        isplt = i & 1;
        if (isplt != 0)
        {
            for (; m > 128; m >>= 2)
                cftmdl1 (m, a + j - m, w + nw - (m >> 1));
        }
        else
        {
            for (; m > 128; m >>= 2)
                cftmdl2 (m, a + j - m, w + nw - m);
        }
    }
    return isplt;
}

void cftrec4 (int n, float* a, int nw, const float* w)
{
    int m = n;
    while (m > 512)
    {
        m >>= 2;
        cftmdl1 (m, a + n - m, w + nw - (m >> 1));
    }
    cftleaf (m, 1, a + n - m, nw, w);

    int k = 0;
    for (int j = n - m; j > 0; j -= m)
    {
        ++k;
        const int isplt = cfttree (m, j, k, a, nw, w);
        cftleaf (m, isplt, a + j - m, nw, w);
    }
}

void bitrv2 (int n, const int32_t*, float* a)
{
    const int points = n >> 1;
    int reversed = 0;
    for (int i = 0; i < points; ++i)
    {
        if (i < reversed)
            swapPoints (a, i, reversed);

        int bit = points >> 1;
        while (bit > 0 && (reversed & bit) != 0)
        {
            reversed ^= bit;
            bit >>= 1;
        }
        reversed |= bit;
    }
}

void bitrv2conj (int n, const int32_t* ip, float* a)
{
    bitrv2 (n, ip, a);
    conjugate (n, a);
}

namespace
{
/** Everything between the first pass and the permutation, for more than 32 floats. */
void passesAfterTheFirst (int n, float* a, int nw, const float* w)
{
    if (n > 512)
        cftrec4 (n, a, nw, w);
    else if (n > 128)
        cftleaf (n, 1, a, nw, w);
    else
        cftfx41 (n, a, nw, w);
}
} // namespace

void cftfsub (int n, float* a, int32_t* ip, int nw, float* w)
{
    if (n > 32)
    {
        cftf1st (n, a, w + nw - (n >> 2));
        passesAfterTheFirst (n, a, nw, w);
        bitrv2 (n, ip, a);
    }
    else
    {
        smallTransform (n, a, nw, w);
        if (n >= 16)
            bitrv2 (n, ip, a);
        else if (n == 8)
            swapPoints (a, 1, 2);
    }
}

void cftbsub (int n, float* a, int32_t* ip, int nw, float* w)
{
    if (n > 32)
    {
        cftb1st (n, a, w + nw - (n >> 2));
        passesAfterTheFirst (n, a, nw, w);
        bitrv2conj (n, ip, a);
    }
    else if (n > 4)
    {
        conjugate (n, a);
        smallTransform (n, a, nw, w);
        if (n >= 16)
        {
            bitrv2conj (n, ip, a);
        }
        else
        {
            swapPoints (a, 1, 2);
            conjugate (n, a);
        }
    }
    else if (n == 4)
    {
        finish2Kind1 (a);
    }
}

//==============================================================================
void toBlockedLayout (int n, float* a)
{
    const int groups = (n >> 4) + 1;
    for (int g = 0; g < groups; ++g)
    {
        float* p = a + 8 * g;
        const float r0 = p[0], i0 = p[1], r1 = p[2], i1 = p[3], r2 = p[4], i2 = p[5], r3 = p[6], i3 = p[7];
        p[0] = r0; p[1] = r1; p[2] = r2; p[3] = r3;
        p[4] = i0; p[5] = i1; p[6] = i2; p[7] = i3;
    }
}

void toInterleavedWithMirror (int n, float* a)
{
    const int groups = (n >> 4) + 1;
    for (int g = 0; g < groups; ++g)
    {
        float* p = a + 8 * g;
        const float r0 = p[0], r1 = p[1], r2 = p[2], r3 = p[3], i0 = p[4], i1 = p[5], i2 = p[6], i3 = p[7];
        p[0] = r0; p[1] = i0; p[2] = r1; p[3] = i1;
        p[4] = r2; p[5] = i2; p[6] = r3; p[7] = i3;
    }

    // Bin N - k is the conjugate of bin k.
    const int points = n >> 1;
    for (int k = (points >> 1) + 1; k < points; ++k)
    {
        a[2 * k] = a[2 * (points - k)];
        a[2 * k + 1] = -a[2 * (points - k) + 1];
    }
}

void separateTwoReal (int n, float* a, float* b)
{
    const int half = n >> 1;
    b[0] = a[1];
    b[1] = 0.0f;
    b[half] = a[half + 1];
    b[half + 1] = 0.0f;
    a[1] = 0.0f;

    for (int k = 1; k < (n >> 2); ++k)
    {
        const int j = 2 * k;
        const int mirror = n - j;
        b[j] = (a[j + 1] + a[mirror + 1]) * 0.5f;
        b[j + 1] = (a[j] - a[mirror]) * -0.5f;
        a[j] = (a[j] + a[mirror]) * 0.5f;
        a[j + 1] = (a[j + 1] - a[mirror + 1]) * 0.5f;
    }
    a[half + 1] = 0.0f;
}

void combineTwoReal (int n, float* a, const float* b)
{
    const int half = n >> 1;
    a[1] = b[0];
    a[half + 1] = b[half];
    for (int j = 2; j < n; j += 2)
    {
        if (j == half)
            continue;
        a[j] -= b[j + 1];
        a[j + 1] += b[j];
    }
}

void twoRealForward (int n, float* a, float* b, int32_t* ip, float* w)
{
    for (int j = 0; j < n; j += 2)
        a[j + 1] = b[j];

    const int nw = prepareTables (n, ip, w);
    cftbsub (n, a, ip, nw, w);
    separateTwoReal (n, a, b);
    toBlockedLayout (n, a);
    toBlockedLayout (n, b);
}

void twoRealInverse (int n, float* a, float* b, int32_t* ip, float* w)
{
    toInterleavedWithMirror (n, a);
    toInterleavedWithMirror (n, b);
    combineTwoReal (n, a, b);

    const int nw = prepareTables (n, ip, w);
    cftfsub (n, a, ip, nw, w);

    for (int j = 0; j < n; j += 2)
        b[j] = a[j + 1];
}

void oneRealForward (int n, float* a, int32_t* ip, float* w)
{
    const int nw = prepareTables (n, ip, w);
    cftbsub (n, a, ip, nw, w);
    toBlockedLayout (n, a);
}

void oneRealInverse (int n, float* a, int32_t* ip, float* w)
{
    toInterleavedWithMirror (n, a);
    const int nw = prepareTables (n, ip, w);
    cftfsub (n, a, ip, nw, w);
}
} // namespace TERLON4
