/*
 * Blends a band's filtered channels with the signal it received, pair by pair, through eight
 * weights chosen by mode and pair flags. On each block mixFromAudioThread gets the target from
 * mixesFor; when it differs from the current one, the mix reached so far becomes the start of a
 * new fade, whose position carries over to later blocks in fadeRemaining. prepare sets the fade
 * length and makes the next block adopt its target at once.
 */
#include "equalizer/BandRouting.h"

#include <algorithm>

namespace VxLib
{
namespace
{
constexpr int midOnly = 1;
constexpr int sideOnly = 2;
constexpr int firstSingleChannelMode = 3;
constexpr int lastSingleChannelMode = 10;
} // namespace

bool BandRouting::Mix::operator== (const Mix& o) const noexcept
{
    return a == o.a && b == o.b && c == o.c && d == o.d && e == o.e && f == o.f && g == o.g && h == o.h;
}

void BandRouting::prepare (int fadeSamples) noexcept
{
    // At least 1, because the progress is divided by this length.
    fadeLength = std::max (1, fadeSamples);
    fadeRemaining = 0;
    known = false;
}

BandRouting::Mixes BandRouting::mixesFor (int mode, PairFlags pairFlags, int numChannels) noexcept
{
    Mixes mixes {};

    for (int pair = 0; pair < maxPairs; ++pair)
    {
        auto& m = mixes[(std::size_t) pair];
        const auto left = 2 * pair, right = left + 1;
        // In the mid and side modes a last channel without a partner keeps the default mix,
        // filtered signal only.
        const bool complete = right < numChannels;
        const bool flagged = (pairFlags >> pair) & 1;

        if (complete && flagged && (mode == midOnly || mode == sideOnly))
        {
            // Mid only: mid' = (FL + FR) / 2, side = (L - R) / 2. Side only: mid = (L + R) / 2,
            // side' = (FL - FR) / 2. Then left = mid + side, right = mid - side.
            const float s = mode == midOnly ? 1.0f : -1.0f;
            // With L = 1, R = 0 and a filter that doubles, mid only gives left 1 + 0.5 = 1.5 and
            // right 1 - 0.5 = 0.5.
            m = { 0.5f, 0.5f * s, 0.5f, -0.5f * s, 0.5f * s, 0.5f, -0.5f * s, 0.5f };
        }
        else if (mode >= firstSingleChannelMode && mode <= lastSingleChannelMode)
        {
            // Mode 4 means channel 1: the right side of pair 0 is filtered, the other channels
            // stay as received.
            const auto only = mode - firstSingleChannelMode;
            const float leftWet = only == left ? 1.0f : 0.0f;
            const float rightWet = only == right ? 1.0f : 0.0f;
            m = { leftWet, 0.0f, 1.0f - leftWet, 0.0f, 0.0f, rightWet, 0.0f, 1.0f - rightWet };
        }
    }

    return mixes;
}

BandRouting::Mixes BandRouting::mixesReached() const noexcept
{
    if (fadeRemaining <= 0)
        return to;

    // With 25 of 100 samples left p is 0.75, the progress of the last sample mixed, so a new fade
    // continues from there.
    const auto p = 1.0f - (float) fadeRemaining / (float) fadeLength;
    Mixes reached {};

    for (std::size_t i = 0; i < reached.size(); ++i)
    {
        const auto& x = from[i];
        const auto& y = to[i];
        const auto at = [p] (float u, float v) { return u + (v - u) * p; };
        reached[i] = { at (x.a, y.a), at (x.b, y.b), at (x.c, y.c), at (x.d, y.d),
                       at (x.e, y.e), at (x.f, y.f), at (x.g, y.g), at (x.h, y.h) };
    }

    return reached;
}

void BandRouting::mixFromAudioThread (int mode, PairFlags pairFlags, float* const* filtered, const float* const* received,
                                      int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, maxChannels);
    const auto target = mixesFor (mode, pairFlags, numChannels);

    if (! known)
    {
        from = to = target;
        fadeRemaining = 0;
        known = true;
    }
    else if (target != to)
    {
        // Must run before to and fadeRemaining change, since mixesReached reads both.
        from = mixesReached();
        to = target;
        fadeRemaining = fadeLength;
    }

    const auto fadeSamples = std::min (numSamples, fadeRemaining);
    const auto length = (float) fadeLength;
    // A 100-sample fade in 64-sample blocks covers 0.01 to 0.64, then 0.65 to 1 in the first 36
    // samples of the next block.
    const auto firstProgress = (float) (fadeLength - fadeRemaining);

    for (int pair = 0; 2 * pair < numChannels; ++pair)
    {
        const auto& y = to[(std::size_t) pair];
        const auto& x = fadeSamples > 0 ? from[(std::size_t) pair] : y;
        const Mix identity;

        // The buffer already holds the filtered signal. During a fade even an identity target has
        // to be mixed.
        if (fadeSamples == 0 && y == identity)
            continue;

        auto* fl = filtered[2 * pair];
        const auto* l = received[2 * pair];
        const bool complete = 2 * pair + 1 < numChannels;
        auto* fr = complete ? filtered[2 * pair + 1] : nullptr;
        const auto* r = complete ? received[2 * pair + 1] : nullptr;

        for (int i = 0; i < numSamples; ++i)
        {
            // Linear from the old mix to the new one; the fade's last sample is the new mix.
            const auto p = i < fadeSamples ? (firstProgress + (float) (i + 1)) / length : 1.0f;
            const auto at = [p] (float u, float v) { return u + (v - u) * p; };
            // Copied first, because the right output still needs the filtered left sample that the
            // left output overwrites.
            const auto wetLeft = fl[i], dryLeft = l[i];

            if (complete)
            {
                const auto wetRight = fr[i], dryRight = r[i];
                fl[i] = at (x.a, y.a) * wetLeft + at (x.b, y.b) * wetRight + at (x.c, y.c) * dryLeft + at (x.d, y.d) * dryRight;
                fr[i] = at (x.e, y.e) * wetLeft + at (x.f, y.f) * wetRight + at (x.g, y.g) * dryLeft + at (x.h, y.h) * dryRight;
            }
            else
            {
                fl[i] = at (x.a, y.a) * wetLeft + at (x.c, y.c) * dryLeft;
            }
        }
    }

    fadeRemaining -= fadeSamples;
}
} // namespace VxLib
