/*
 * Builds functions that map levels in dB to pixels along an axis and back. Each factory takes a
 * snapshot of the settings through readMapping, so a later change of range or type needs a new
 * converter. The two directions use the same fraction of the range and therefore undo each other
 * inside it.
 */
#include "gui/AudioLevelDisplayDimension.h"

#include <cmath>

namespace VxLib
{
AudioLevelDisplayDimension::AudioLevelDisplayDimension()
    : Settings (treeType),
      changeListener (std::make_unique<ScopedChangeListener>())
{
}

AudioLevelDisplayDimension::~AudioLevelDisplayDimension()
{
    changeListener->removeAllCallbacks();
    changeListener.reset();
}

AudioLevelDisplayDimension::Mapping AudioLevelDisplayDimension::readMapping() const
{
    Mapping m;
    m.type = getInt (dimensionTypeKey, decibel);
    m.vertical = getBool (isYDimensionKey, true);

    if (m.type == linear)
    {
        m.from = getDouble (linearFromKey, 0.0);
        m.to = getDouble (linearToKey, 1.0);
    }
    else
    {
        m.from = getDouble (dbFromKey, -60.0);
        m.to = getDouble (dbToKey, 0.0);
    }

    return m;
}

AudioLevelDisplayDimension::Converter AudioLevelDisplayDimension::createConverterFromLogarithmicToDisplay()
{
    const auto m = readMapping();

    return [m] (double levelDb, double length, double) -> double
    {
        if ((m.type != linear && m.type != decibel) || m.to == m.from)
            return 0.0;

        // With the defaults (-60 to 0 dB, vertical) and a length of 200, -15 dB gives the fraction
        // 0.75 and pixel 50. Levels outside the range are not clamped and land beyond the axis.
        const double x = m.type == linear ? std::pow (10.0, levelDb / 20.0) : levelDb;
        const double fraction = (x - m.from) / (m.to - m.from);
        return (m.vertical ? 1.0 - fraction : fraction) * length;
    };
}

AudioLevelDisplayDimension::Converter AudioLevelDisplayDimension::createConverterFromDisplayToLogarithmic()
{
    const auto m = readMapping();

    return [m] (double pixel, double length, double silence) -> double
    {
        if (m.type != linear && m.type != decibel)
            return 0.0;

        if (length == 0.0)
            return silence;

        // The reverse of the example above: pixel 50 of 200 gives 0.75 again, hence -15 dB.
        const double fraction = m.vertical ? (length - pixel) / length : pixel / length;
        const double a = m.from + (m.to - m.from) * fraction;

        if (m.type == decibel)
            return a;

        // Zero has no logarithm and a linear range may reach below it, so such positions return
        // the silence value.
        const double amplitude = juce::jmax (0.0, a);
        return amplitude == 0.0 ? silence : 20.0 * std::log10 (amplitude);
    };
}
} // namespace VxLib
