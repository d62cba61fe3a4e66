#pragma once

#include "model/ChannelMixerArray.h"

namespace VxLib
{
/** The click track of an item: tempo, bar, note value, level, offset, treble and
    the routing of the click sound to the outputs.

    Restore keeps the click period finite and positive: tempo is limited to
    minBpm..maxBpm, bar and beat to 1..maxClicksPerBar, the offset to
    0..maxOffsetSeconds, the low-pass control to 0..1 and the level as StoredVolume.

    Not locked by itself: guarded like its owning item or voice. Copies copy the
    fields only; getClickPeriodSeconds() and getGain() are real-time safe.
*/
class MetroNomeInfo : public RestoreableObject
{
public:
    static constexpr double minBpm = 0.1;
    static constexpr double maxBpm = 800.0;
    static constexpr int maxClicksPerBar = 64;
    static constexpr double maxOffsetSeconds = 3600.0;

    MetroNomeInfo() = default;
    MetroNomeInfo (const MetroNomeInfo&) = default;
    MetroNomeInfo& operator= (const MetroNomeInfo&) = default;
    ~MetroNomeInfo() override = default;

    /** One click lasts 60 / bpm / (beat x 0.25) seconds. */
    double getClickPeriodSeconds() const noexcept;

    /** Gain of the high click: 10^(volume / 20), 0 when silent. */
    double getGain() const noexcept;

    juce::Identifier getName() const override;

    bool on = false;
    double bpm = 120.0;
    double volume = 0.0;                ///< dB
    bool volumeIsMinusInfinity = false;
    ChannelMixerArray<float> mixConfig; ///< one input to outputs 0 and 1
    int bar = 4;                        ///< clicks per bar; the first is the high click
    int beat = 4;                       ///< note value of one click (4 = quarter notes)
    double offset = 0.0;                ///< seconds from the voice's start to the first click
    double lowPassFrequency = 1.0;      ///< control value 0..1, 1 = open

protected:
    void store() override;
    void restore() override;
};
} // namespace VxLib
