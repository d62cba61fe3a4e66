#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace VxLib
{
/** Which parts of a band's filtered signal reach the output: every channel, the mid or the
    side of the flagged channel pairs, or one channel alone, the others keeping the signal
    the band received.

    The band's filter always runs on the left/right channels. Each mode is a fixed mix, per
    channel pair, of the filtered pair and the pair the band received; for a filter that
    treats both channels alike this equals filtering the mid or the side signal. Because the
    filter state never depends on the mode, a change of mode or of a pair's flag moves
    linearly from the old mix to the new one over the fade length without a step; a change
    during a fade starts from the mix reached so far.

    Channels from maxChannels on are never filtered, so they need no mix.

    Threads: prepare on any thread while the audio thread is held off (callback lock);
    mixFromAudioThread on the audio thread only. Real-time safe: no allocation, no lock. */
class BandRouting
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int maxPairs = maxChannels / 2;

    /** Channel pairs whose flag is set, bit i for pair i. */
    using PairFlags = std::uint8_t;

    /** The fade length in samples at the rate the band is processed; the next block takes
        its mix without a fade. */
    void prepare (int fadeSamples) noexcept;

    /** Replaces each of the first numChannels channels of `filtered` with the output of the
        band in this mode (0 all, 1 mid, 2 side, 3 .. 10 channel mode - 3, any other value
        all) and these pair flags. `received` holds the same channels before filtering. */
    void mixFromAudioThread (int mode, PairFlags pairFlags, float* const* filtered, const float* const* received,
                             int numChannels, int numSamples) noexcept;

    bool isFading() const noexcept { return fadeRemaining > 0; }

private:
    /** One pair's output: left = a filtered left + b filtered right + c left + d right, and
        the same for the right channel with e .. h. */
    struct Mix
    {
        float a = 1.0f, b = 0.0f, c = 0.0f, d = 0.0f;
        float e = 0.0f, f = 1.0f, g = 0.0f, h = 0.0f;

        bool operator== (const Mix& other) const noexcept;
        bool operator!= (const Mix& other) const noexcept { return ! operator== (other); }
    };

    using Mixes = std::array<Mix, (std::size_t) maxPairs>;

    static Mixes mixesFor (int mode, PairFlags pairFlags, int numChannels) noexcept;
    Mixes mixesReached() const noexcept;

    int fadeLength = 1;
    int fadeRemaining = 0;
    bool known = false;
    Mixes from {}, to {};
};
} // namespace VxLib
