/*
 * Runs second-order filter sections over audio in place or straight after linear interpolation,
 * with separate coefficients and per-channel histories. Callers enter through process,
 * processCascade or interpolateAndProcess; the first two choose fused or portable code once per
 * call, while the third has only a fused version and returns false when that cannot run. Inside a
 * call, channels go two at a time through vector lanes, histories are copied into local section
 * objects, advanced sample by sample and written back. Because both versions use the same history
 * layout, the choice may change between blocks without restarting a filter.
 */
#include "engine/voices/VoiceBiquad.h"

#include "foundation/ProcessorFeatures.h"

#include <atomic>
#include <cmath>

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 // The fused code is compiled through per-function target attributes, so the rest of the file
 // needs no special instruction set. It must therefore be entered only after the run-time check
 // behind fmaEnabled; a processor without these instructions would fault on it.
 #define PLAKORIS_VOICE_BIQUAD_FMA 1
 #include <immintrin.h>
#else
 #define PLAKORIS_VOICE_BIQUAD_FMA 0
#endif

namespace VxLib
{
namespace
{
// Two channels in the lanes of one vector (SSE2 on x86-64, NEON on ARM, else scalar code).
using Pair = double __attribute__ ((vector_size (2 * sizeof (double))));

/** One section running over a pair of channels, state in registers. */
struct PairSection
{
    // Both lanes share one set of coefficients, while lane 0 takes the history of l and lane 1
    // that of r. These are copies: unless store follows the loop, the next block resumes from the
    // old history and the signal jumps.
    PairSection (const VoiceBiquad& q, const VoiceBiquad::State& l, const VoiceBiquad::State& r) noexcept
        : b0 { q.b0, q.b0 }, b1 { q.b1, q.b1 }, b2 { q.b2, q.b2 }, a1 { q.a1, q.a1 }, a2 { q.a2, q.a2 },
          x1 { l.x1, r.x1 }, x2 { l.x2, r.x2 }, y1 { l.y1, r.y1 }, y2 { l.y2, r.y2 }
    {
    }

    Pair step (Pair x) noexcept
    {
        // The term of the previous output comes last: only its multiply and subtraction
        // wait for the recursion.
        const Pair y = b0 * x + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1;
        // The older values move before the newer ones overwrite them; in the opposite order x2 and
        // y2 would just repeat the current sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void store (VoiceBiquad::State& l, VoiceBiquad::State& r) const noexcept
    {
        l = { x1[0], x2[0], y1[0], y2[0] };
        r = { x1[1], x2[1], y1[1], y2[1] };
    }

    Pair b0, b1, b2, a1, a2;
    Pair x1, x2, y1, y2;
};

/** One section running over one channel. */
struct MonoSection
{
    // Takes a copy of the history, which the caller has to write back from the state field after
    // its loop.
    MonoSection (const VoiceBiquad& q, const VoiceBiquad::State& s) noexcept
        : b0 (q.b0), b1 (q.b1), b2 (q.b2), a1 (q.a1), a2 (q.a2), state (s)
    {
    }

    double step (double x) noexcept
    {
        const double y = b0 * x + b1 * state.x1 + b2 * state.x2 - a2 * state.y2 - a1 * state.y1;
        // The braces follow State's order x1, x2, y1, y2. The new value is built completely before
        // it is assigned, so the old x1 and y1 can still be read here.
        state = { x, state.x1, y, state.y1 };
        return y;
    }

    double b0, b1, b2, a1, a2;
    VoiceBiquad::State state;
};

/** Sets every state that has decayed to nearly nothing to zero, so that a silent tail
    never turns into denormals. */
void flushDecayedStates (VoiceBiquad::State* const* states, int numSections, int channels) noexcept
{
    for (int s = 0; s < numSections; ++s)
        for (int c = 0; c < channels; ++c)
        {
            auto& state = states[s][c];
            // All four values must be tiny, since a loud signal crossing zero can have one tiny
            // value while its neighbours matter. With y1 = 1e-16 and y2 = 0.1 the state is kept.
            // The test runs once per call, outside the sample loops.
            if (std::abs (state.y1) < 1.0e-15 && std::abs (state.y2) < 1.0e-15 && std::abs (state.x1) < 1.0e-15
                && std::abs (state.x2) < 1.0e-15)
                state = {};
        }
}

/** Runs `sections` (one or two in a row) over the channels, pairs first. */
template <int NumSections>
void runPortable (const VoiceBiquad* const* coefficients, juce::AudioBuffer<float>& buffer, int start, int channels, int num,
          VoiceBiquad::State* const* states) noexcept
{
    // Left at the last channel when the count is odd: with 3 channels the pair loop handles 0 and
    // 1 and ends with ch = 2 for the single-channel code below.
    int ch = 0;

    for (; ch + 1 < channels; ch += 2)
    {
        float* dl = buffer.getWritePointer (ch, start);
        float* dr = buffer.getWritePointer (ch + 1, start);
        PairSection first (*coefficients[0], states[0][ch], states[0][ch + 1]);
        // The index NumSections - 1 keeps this valid for a single section, where it reads entry 0
        // again. That duplicate is neither stepped nor stored; reading entry 1 would run past the
        // one-element arrays that process passes.
        PairSection second (*coefficients[NumSections - 1], states[NumSections - 1][ch], states[NumSections - 1][ch + 1]);

        for (int i = 0; i < num; ++i)
        {
            Pair y = first.step (Pair { (double) dl[i], (double) dr[i] });
            if constexpr (NumSections == 2)
                y = second.step (y);
            dl[i] = (float) y[0];
            dr[i] = (float) y[1];
        }

        first.store (states[0][ch], states[0][ch + 1]);
        if constexpr (NumSections == 2)
            second.store (states[1][ch], states[1][ch + 1]);
    }

    if (ch < channels)
    {
        float* d = buffer.getWritePointer (ch, start);
        MonoSection first (*coefficients[0], states[0][ch]);
        MonoSection second (*coefficients[NumSections - 1], states[NumSections - 1][ch]);

        for (int i = 0; i < num; ++i)
        {
            double y = first.step (d[i]);
            if constexpr (NumSections == 2)
                y = second.step (y);
            d[i] = (float) y;
        }

        states[0][ch] = first.state;
        if constexpr (NumSections == 2)
            states[1][ch] = second.state;
    }

    flushDecayedStates (states, NumSections, channels);
}

#if PLAKORIS_VOICE_BIQUAD_FMA
 #define PLAKORIS_FMA_FUNCTION __attribute__ ((target ("fma"))) inline

/** PairSection with fused multiply-adds: a section costs five instructions per sample, and
    its recursion waits only for one of them. */
struct FmaPairSection
{
    // Lane 0 is the left channel and lane 1 the right; _mm_setr_pd takes its arguments in lane
    // order. For a single channel the caller supplies a silent state as r.
    PLAKORIS_FMA_FUNCTION FmaPairSection (const VoiceBiquad& q, const VoiceBiquad::State& l, const VoiceBiquad::State& r) noexcept
        : b0 (_mm_set1_pd (q.b0)), b1 (_mm_set1_pd (q.b1)), b2 (_mm_set1_pd (q.b2)), a1 (_mm_set1_pd (q.a1)), a2 (_mm_set1_pd (q.a2)),
          x1 (_mm_setr_pd (l.x1, r.x1)), x2 (_mm_setr_pd (l.x2, r.x2)), y1 (_mm_setr_pd (l.y1, r.y1)), y2 (_mm_setr_pd (l.y2, r.y2))
    {
    }

    /** The output for input x after inputs x1, x2 and outputs y1, y2 (the latest first). */
    PLAKORIS_FMA_FUNCTION __m128d output (__m128d x, __m128d px1, __m128d px2, __m128d py1, __m128d py2) const noexcept
    {
        // Each later line folds one product into the sum, and _mm_fnmadd_pd subtracts its product.
        // The a1 term stays last because y1 is the value finished most recently, so the other
        // terms can be computed while it is pending.
        __m128d sum = _mm_mul_pd (b2, px2);
        sum = _mm_fmadd_pd (b1, px1, sum);
        sum = _mm_fmadd_pd (b0, x, sum);
        sum = _mm_fnmadd_pd (a2, py2, sum);
        return _mm_fnmadd_pd (a1, py1, sum);
    }

    PLAKORIS_FMA_FUNCTION __m128d step (__m128d x) noexcept
    {
        const __m128d y = output (x, x1, x2, y1, y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    /** Two samples in a row, in place, without moving the state between them. */
    PLAKORIS_FMA_FUNCTION void step2 (__m128d& xa, __m128d& xb) noexcept
    {
        const __m128d ya = output (xa, x1, x2, y1, y2);
        // For the second sample, the first one has become the previous input and ya the previous
        // output, while the old x1 and y1 serve as the values two samples back. The old x2 and y2
        // are no longer needed.
        const __m128d yb = output (xb, xa, x1, ya, y1);
        x2 = xa;
        x1 = xb;
        y2 = ya;
        y1 = yb;
        xa = ya;
        xb = yb;
    }

    // A null r discards the second lane, as a single channel has no second history to update.
    PLAKORIS_FMA_FUNCTION void store (VoiceBiquad::State& l, VoiceBiquad::State* r) const noexcept
    {
        // _mm_store_pd requires 16-byte alignment. Each row holds one history value for both
        // lanes, so the states are read back column by column.
        alignas (16) double v[4][2];
        _mm_store_pd (v[0], x1);
        _mm_store_pd (v[1], x2);
        _mm_store_pd (v[2], y1);
        _mm_store_pd (v[3], y2);
        l = { v[0][0], v[1][0], v[2][0], v[3][0] };
        if (r != nullptr)
            *r = { v[0][1], v[1][1], v[2][1], v[3][1] };
    }

    __m128d b0, b1, b2, a1, a2;
    __m128d x1, x2, y1, y2;
};

/** runPortable with fused multiply-adds; a single channel runs in the first lane of a pair. */
template <int NumSections>
__attribute__ ((target ("fma"))) void runFma (const VoiceBiquad* const* coefficients, juce::AudioBuffer<float>& buffer, int start,
                                              int channels, int num, VoiceBiquad::State* const* states) noexcept
{
    for (int ch = 0; ch < channels; ch += 2)
    {
        // False only in the last round of an odd channel count; the right pointer and right state
        // are then not touched, because no such channel exists.
        const bool pair = ch + 1 < channels;
        float* dl = buffer.getWritePointer (ch, start);
        float* dr = pair ? buffer.getWritePointer (ch + 1, start) : nullptr;
        const VoiceBiquad::State silent;
        FmaPairSection first (*coefficients[0], states[0][ch], pair ? states[0][ch + 1] : silent);
        FmaPairSection second (*coefficients[NumSections - 1], states[NumSections - 1][ch],
                               pair ? states[NumSections - 1][ch + 1] : silent);

        if (pair)
        {
            for (int i = 0; i < num; ++i)
            {
                __m128d y = first.step (_mm_cvtps_pd (_mm_setr_ps (dl[i], dr[i], 0.0f, 0.0f)));
                if constexpr (NumSections == 2)
                    y = second.step (y);
                const __m128 out = _mm_cvtpd_ps (y);
                _mm_store_ss (dl + i, out);
                // _mm_store_ss writes lane 0 only, so the shuffle first brings the right channel's
                // sample there.
                _mm_store_ss (dr + i, _mm_shuffle_ps (out, out, 1));
            }
        }
        else
        {
            for (int i = 0; i < num; ++i)
            {
                // _mm_set_sd clears the upper lane, so with a silent history the unused lane stays
                // at zero instead of computing on leftovers.
                __m128d y = first.step (_mm_set_sd ((double) dl[i]));
                if constexpr (NumSections == 2)
                    y = second.step (y);
                _mm_store_ss (dl + i, _mm_cvtpd_ps (y));
            }
        }

        first.store (states[0][ch], pair ? &states[0][ch + 1] : nullptr);
        if constexpr (NumSections == 2)
            second.store (states[1][ch], pair ? &states[1][ch + 1] : nullptr);
    }

    flushDecayedStates (states, NumSections, channels);
}

/** The interpolated sample of a pair of channels (or one channel in the first lane). */
PLAKORIS_FMA_FUNCTION __m128 interpolatePair (const float* sl, const float* sr, int at, float alpha) noexcept
{
    // Each channel's two neighbours in one load, then side by side: left a, right a, left b, right b.
    const __m128 left = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (sl + at)));
    const __m128 right = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (sr + at)));
    // After this, a holds the samples at `at` in its low lanes and those at `at + 1` in its high
    // lanes, which the next line moves down into b. Both positions must be readable, even when
    // alpha is 0.
    const __m128 a = _mm_unpacklo_ps (left, right);
    const __m128 b = _mm_movehl_ps (a, a);
    // Linear interpolation in single precision: neighbours 0.2 and 0.6 with alpha 0.25 give 0.2 +
    // 0.25 * 0.4 = 0.3.
    return _mm_add_ps (a, _mm_mul_ps (_mm_set1_ps (alpha), _mm_sub_ps (b, a)));
}

// The bool parameter Pair hides the vector type of the same name here; false leaves dr unused, so
// it may be null.
template <bool Pair>
PLAKORIS_FMA_FUNCTION void storePair (__m128d y, float* dl, float* dr, int i) noexcept
{
    const __m128 out = _mm_cvtpd_ps (y);
    _mm_store_ss (dl + i, out);

    if constexpr (Pair)
        _mm_store_ss (dr + i, _mm_shuffle_ps (out, out, 1));
}

/** Interpolates a pair of channels (or one channel, in the first lane) and runs the
    sections over it, two samples at a time: the interpolation fills the time the sections'
    recursions wait for themselves. */
template <int NumSections, bool Pair>
__attribute__ ((target ("fma"))) void interpolatePairFma (const float* sl, const float* sr, const int* index, const float* alpha,
                                                          int num, float* dl, float* dr, FmaPairSection* sections,
                                                          __m128& last) noexcept
{
    int i = 0;

    for (; i + 1 < num; i += 2)
    {
        const __m128 va = interpolatePair (sl, sr, index[i], alpha[i]);
        // Kept in `last` before any section filters it, so the caller gets the raw interpolated
        // value of the block's final sample.
        last = interpolatePair (sl, sr, index[i + 1], alpha[i + 1]);
        __m128d ya = _mm_cvtps_pd (va), yb = _mm_cvtps_pd (last);

        for (int k = 0; k < NumSections; ++k)
            sections[k].step2 (ya, yb);

        storePair<Pair> (ya, dl, dr, i);
        storePair<Pair> (yb, dl, dr, i + 1);
    }

    // An odd count leaves one sample: num = 5 takes two double steps and then this single one. It
    // must update `last` too, being the final sample.
    if (i < num)
    {
        last = interpolatePair (sl, sr, index[i], alpha[i]);
        __m128d y = _mm_cvtps_pd (last);

        for (int k = 0; k < NumSections; ++k)
            y = sections[k].step (y);

        storePair<Pair> (y, dl, dr, i);
    }
}

// Interpolates and filters whole channels, with NumSections from 0 to 3; with 0 the interpolated
// samples are written as they are. Output is written while source is still being read, so dest
// must not overlap source samples that are yet to be used.
template <int NumSections>
__attribute__ ((target ("fma"))) void interpolateFma (const float* const* source, const int* index, const float* alpha, int num,
                                                      float* const* dest, int channels, const VoiceBiquad* const* coefficients,
                                                      VoiceBiquad::State* const* states, double* lastInterpolated) noexcept
{
    static const VoiceBiquad identity;
    const VoiceBiquad::State silent;

    for (int ch = 0; ch < channels; ch += 2)
    {
        const bool pair = ch + 1 < channels;
        // The array below has three entries whatever NumSections is. Entries past the count get
        // stand-by values, so the caller's shorter lists are not read beyond their end, and the
        // loops stop before running them.
        const auto sectionAt = [&] (int k) -> const VoiceBiquad& { return k < NumSections ? *coefficients[k] : identity; };
        const auto stateAt = [&] (int k, int c) -> const VoiceBiquad::State& { return k < NumSections && c < channels ? states[k][c] : silent; };
        FmaPairSection sections[] = { { sectionAt (0), stateAt (0, ch), stateAt (0, ch + 1) },
                                      { sectionAt (1), stateAt (1, ch), stateAt (1, ch + 1) },
                                      { sectionAt (2), stateAt (2, ch), stateAt (2, ch + 1) } };
        __m128 last = _mm_setzero_ps();

        if (pair)
            interpolatePairFma<NumSections, true> (source[ch], source[ch + 1], index, alpha, num, dest[ch], dest[ch + 1], sections, last);
        else
            interpolatePairFma<NumSections, false> (source[ch], source[ch], index, alpha, num, dest[ch], nullptr, sections, last);

        // With num = 0 nothing was interpolated, so the caller's earlier values stay as they are
        // rather than becoming zero.
        if (lastInterpolated != nullptr && num > 0)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, last);
            lastInterpolated[ch] = lanes[0];
            if (pair)
                lastInterpolated[ch + 1] = lanes[1];
        }

        for (int k = 0; k < NumSections; ++k)
            sections[k].store (states[k][ch], pair ? &states[k][ch + 1] : nullptr);
    }

    flushDecayedStates (states, NumSections, channels);
}

// Determined once during static initialisation. It has to stay above fmaEnabled, which copies it,
// because variables in one source file are initialised in order of definition.
const bool fmaAvailable = ProcessorFeatures::hasFusedMultiplyAdd();
#else
constexpr bool fmaAvailable = false;
#endif

std::atomic<bool> fmaEnabled { fmaAvailable };

// Reads the switch once per call, so a block runs entirely on one version even if the setting
// changes meanwhile. Relaxed order is enough, as the flag publishes no other data.
template <int NumSections>
void run (const VoiceBiquad* const* coefficients, juce::AudioBuffer<float>& buffer, int start, int channels, int num,
          VoiceBiquad::State* const* states) noexcept
{
#if PLAKORIS_VOICE_BIQUAD_FMA
    if (fmaEnabled.load (std::memory_order_relaxed))
    {
        runFma<NumSections> (coefficients, buffer, start, channels, num, states);
        return;
    }
#endif

    runPortable<NumSections> (coefficients, buffer, start, channels, num, states);
}
} // namespace

bool VoiceBiquad::fusedMultiplyAddAvailable() noexcept
{
    return fmaAvailable;
}

void VoiceBiquad::setFusedMultiplyAddEnabled (bool shouldUse) noexcept
{
    // Combined with availability, so a request to enable it on a processor without the
    // instructions leaves the portable code in use.
    fmaEnabled.store (shouldUse && fmaAvailable);
}

// Takes JUCE's order b0, b1, b2, a1, a2, already divided by a0, which is why the sections contain
// no division. Histories are held by the caller and stay unchanged, so a running filter continues
// with the new coefficients.
void VoiceBiquad::setCoefficients (const juce::IIRCoefficients& designed) noexcept
{
    b0 = designed.coefficients[0];
    b1 = designed.coefficients[1];
    b2 = designed.coefficients[2];
    a1 = designed.coefficients[3];
    a2 = designed.coefficients[4];
}

// Returns true when the block has been written and the histories advanced. On false, including for
// more than three sections, nothing has been touched and the caller must interpolate and filter by
// itself.
bool VoiceBiquad::interpolateAndProcess (const float* const* source, const int* index, const float* alpha, int num,
                                         float* const* dest, int channels, const VoiceBiquad* const* sections, State* const* states,
                                         int numSections, double* lastInterpolated) noexcept
{
#if PLAKORIS_VOICE_BIQUAD_FMA
    if (! fmaEnabled.load (std::memory_order_relaxed))
        return false;

    switch (numSections)
    {
        case 0: interpolateFma<0> (source, index, alpha, num, dest, channels, sections, states, lastInterpolated); return true;
        case 1: interpolateFma<1> (source, index, alpha, num, dest, channels, sections, states, lastInterpolated); return true;
        case 2: interpolateFma<2> (source, index, alpha, num, dest, channels, sections, states, lastInterpolated); return true;
        case 3: interpolateFma<3> (source, index, alpha, num, dest, channels, sections, states, lastInterpolated); return true;
        default: return false;
    }
#else
    juce::ignoreUnused (source, index, alpha, num, dest, channels, sections, states, numSections, lastInterpolated);
    return false;
#endif
}

// The history of a filter that has been fed a constant input forever, so starting on a signal at
// that level causes no settling transient. With b0 = 0.5, a1 = -0.5 and the rest 0, input 1 gives
// 0.5 / 0.5 = 1, and the next step yields 0.5 + 0.5 = 1 again. A zero denominator has no such
// finite level in general, so the output history is set to 0.
VoiceBiquad::State VoiceBiquad::steadyState (double input) const noexcept
{
    const double denominator = 1.0 + a1 + a2;
    const double output = denominator != 0.0 ? input * (b0 + b1 + b2) / denominator : 0.0;
    return { input, input, output, output };
}

// Filters in place. `states` needs one entry per channel and must be passed again for the next
// block to continue without a jump.
void VoiceBiquad::process (juce::AudioBuffer<float>& buffer, int start, int channels, int num, State* states) const noexcept
{
    const VoiceBiquad* coefficients[] = { this };
    State* const stateLists[] = { states };
    run<1> (coefficients, buffer, start, channels, num, stateLists);
}

// Feeds each output sample of `first` directly into `second`, so the buffer is read and written
// once instead of twice. The two sections need separate state arrays, each with one entry per
// channel.
void VoiceBiquad::processCascade (const VoiceBiquad& first, const VoiceBiquad& second, juce::AudioBuffer<float>& buffer, int start,
                                  int channels, int num, State* firstStates, State* secondStates) noexcept
{
    const VoiceBiquad* coefficients[] = { &first, &second };
    State* const stateLists[] = { firstStates, secondStates };
    run<2> (coefficients, buffer, start, channels, num, stateLists);
}
} // namespace VxLib
