#pragma once

#include "foundation/ScopedChangeListener.h"
#include "foundation/Settings.h"

#include <functional>
#include <memory>

namespace VxLib
{
/** One axis of a level display: a decibel or a linear amplitude axis, its range and
    whether it runs vertically, with the pair of converters between levels and pixels.

    Properties ("DimensionType" 1 linear, 2 dB, other: no mapping; "LinearFrom"/"LinearTo";
    "DbFrom"/"DbTo"; "isYDimension": vertical, position 0 at the end of the range) live in
    the settings tree and read as their defaults while absent.

    A converter copies the numbers it needs when created and keeps no reference to the
    dimension, so it may outlive it. Equal range ends make the level-to-display converter
    return 0; an axis length of 0 makes the display-to-level converter return the silence value.

    Threads: message thread; the properties are guarded by the settings lock.
*/
class AudioLevelDisplayDimension : public Settings
{
public:
    /** (level in dB, axis length, unused) -> pixels, or (pixels, axis length, silence value) -> dB. */
    using Converter = std::function<double (double, double, double)>;

    static inline const juce::Identifier treeType { "AudioLevelDisplayDimension" };
    static inline const juce::Identifier dimensionTypeKey { "DimensionType" };
    static inline const juce::Identifier linearFromKey { "LinearFrom" };
    static inline const juce::Identifier linearToKey { "LinearTo" };
    static inline const juce::Identifier dbFromKey { "DbFrom" };
    static inline const juce::Identifier dbToKey { "DbTo" };
    static inline const juce::Identifier isYDimensionKey { "isYDimension" };

    enum DimensionType
    {
        linear = 1,
        decibel = 2
    };

    AudioLevelDisplayDimension();
    ~AudioLevelDisplayDimension() override;

    Converter createConverterFromLogarithmicToDisplay();
    Converter createConverterFromDisplayToLogarithmic();

private:
    struct Mapping
    {
        int type;
        bool vertical;
        double from, to;
    };
    Mapping readMapping() const;

    std::unique_ptr<ScopedChangeListener> changeListener;
};
} // namespace VxLib
