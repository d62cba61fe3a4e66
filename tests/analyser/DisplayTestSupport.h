#pragma once

#include "analyser/SpectrumAnalyzerThread.h"
#include "analyser/display/SpectrumDisplayRenderer.h"
#include "gui/PaintTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace plakoris::test
{
/** A receiver that only holds what a test pushes into it. */
struct HeldResults : VxLib::SpectrumReciever
{
    void dataArrived() override {}
};

/** An analyser thread that runs without input and keeps reporting data as flowing, so a
    renderer draws what a test hands it. */
struct RunningAnalyser
{
    RunningAnalyser()
    {
        config.setProperty (VxLib::Keys::NumInputChannels, 2);
        thread.notifyOnSilence = false;
        thread.setSampleRate (48000.0);
        thread.rebuildAnalyzer();
    }

    ~RunningAnalyser() { thread.stopAnalysis(); }

    VxLib::SpectrumAnalyzerConfiguration config;
    VxLib::SpectrumAnalyzerThread thread { config, 2, 49152 };
};

/** An empty result of the given size and level range, with `channels` channels. */
inline std::unique_ptr<VxLib::SpectrumAnalyzerOutput> makeOutput (int width, int height, int channels, float minDb = -60.0f,
                                                                  float maxDb = 0.0f)
{
    auto output = std::make_unique<VxLib::SpectrumAnalyzerOutput>();
    output->width = width;
    output->height = height;
    output->numChannels = channels;
    output->minDb = minDb;
    output->maxDb = maxDb;
    output->isFadingIn = false;
    output->areas.resize ((size_t) 1 << channels);
    output->peaks.resize ((size_t) channels);
    return output;
}

/** Makes the output the renderer's current result. */
inline void show (VxLib::SpectrumDisplayRenderer& renderer, std::unique_ptr<VxLib::SpectrumAnalyzerOutput> output)
{
    HeldResults ring;
    ASSERT_TRUE (ring.results.push (output.release()));
    ASSERT_TRUE (renderer.consumeNewestOutput (ring, {}));
}

/** The renderer's picture of the current result. */
inline juce::Image render (VxLib::SpectrumDisplayRenderer& renderer, const juce::String& name, int width, int height)
{
    return paintImage (name, width, height, [&] (juce::Graphics& g) { renderer.renderSpectrum (g, width, height); });
}

/** Reference CIE L*a*b* (D65) to 8-bit sRGB, in double precision from the published formulas. */
inline juce::Colour labToSrgb (double L, double a, double b)
{
    const double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
    const double eps = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const auto inv = [&] (double f) { return f * f * f > eps ? f * f * f : (116.0 * f - 16.0) / kappa; };
    const double X = inv (fx) * 0.95047, Y = (L > kappa * eps ? fy * fy * fy : L / kappa), Z = inv (fz) * 1.08883;
    const double lin[3] = { 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                            0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z };
    juce::uint8 out[3];

    for (int i = 0; i < 3; ++i)
    {
        const double v = lin[i] > 0.0031308 ? 1.055 * std::pow (lin[i], 1.0 / 2.4) - 0.055 : 12.92 * lin[i];
        out[i] = (juce::uint8) juce::roundToInt (juce::jlimit (0.0, 1.0, v) * 255.0);
    }

    return juce::Colour (out[0], out[1], out[2]);
}

/** Reference 8-bit sRGB to CIE L*a*b* (D65). */
inline void srgbToLab (juce::Colour c, double& L, double& a, double& b)
{
    const auto lin = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s > 0.04045 ? std::pow ((s + 0.055) / 1.055, 2.4) : s / 12.92;
    };
    const double r = lin (c.getRed()), g = lin (c.getGreen()), bl = lin (c.getBlue());
    const double X = (0.4124564 * r + 0.3575761 * g + 0.1804375 * bl) / 0.95047;
    const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * bl;
    const double Z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * bl) / 1.08883;
    const double eps = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const auto f = [&] (double t) { return t > eps ? std::cbrt (t) : (kappa * t + 16.0) / 116.0; };
    L = 116.0 * f (Y) - 16.0;
    a = 500.0 * (f (X) - f (Y));
    b = 200.0 * (f (Y) - f (Z));
}
} // namespace plakoris::test
