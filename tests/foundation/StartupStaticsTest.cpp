/*
 * Compares values that VxLib holds at namespace scope with figures worked out here: shader texts,
 * two logarithmic frequency ranges, a few constants and a callback holder. The first three tests
 * just read. The last one writes to the callback holder and empties it again before it returns,
 * because the lambda it stores refers to a local counter.
 */
#include <gtest/gtest.h>

#include "foundation/StartupColours.h"
#include "foundation/StartupStatics.h"

#include <cmath>

TEST (StartupStatics, ShaderTextsAreComplete)
{
    // The exact length catches a character lost or added between the fragments matched below.
    EXPECT_EQ (VxLib::spectrumBackgroundVertexShader.length(), 650);
    EXPECT_EQ (VxLib::spectrumBackgroundFragmentShader.length(), 184);

    EXPECT_TRUE (VxLib::spectrumBackgroundVertexShader.startsWith ("\n    vec2 jucePosToGLPos (vec2 jucePos)\n"));
    EXPECT_TRUE (VxLib::spectrumBackgroundVertexShader.contains ("attribute vec2 vertexPos2D;\n\n    uniform vec2 lookupScaling;\n"));
    EXPECT_TRUE (VxLib::spectrumBackgroundVertexShader.endsWith ("gl_Position = vec4 (glPos, 0.0, 1.0);\n    }\n"));
    EXPECT_TRUE (VxLib::spectrumBackgroundFragmentShader.contains ("gl_FragColor = texture2D (backgroundImage, textureLookupPos);"));
}

TEST (StartupStatics, FrequencyAxesAreExactLogarithms)
{
    struct Case { VxLib::LogFrequencyRange range; double lowHz, highHz; };

    for (auto c : { Case { VxLib::bandFrequencyLogRange, 10.0, 48000.0 },
                    Case { VxLib::curveFrequencyLogRange, 20.0, 22050.0 } })
    {
        EXPECT_NEAR (c.range.logLow, std::log (c.lowHz), 1e-15);
        EXPECT_NEAR (c.range.logHigh, std::log (c.highHz), 1e-14);
        EXPECT_NEAR (c.range.toNormalised (c.lowHz), 0.0, 1e-12);
        EXPECT_NEAR (c.range.toNormalised (c.highHz), 1.0, 1e-12);
        // The geometric mean has its logarithm halfway between the ends: for 10 and 48000 Hz it is
        // about 692.8 Hz.
        EXPECT_NEAR (c.range.toNormalised (std::sqrt (c.lowHz * c.highHz)), 0.5, 1e-12);
        EXPECT_NEAR (c.range.fromNormalised (c.range.toNormalised (1000.0)), 1000.0, 1e-9);
    }
}

TEST (StartupStatics, ConstantsHoldTheirValues)
{
    // 3 / ln 2 is about 4.328085.
    EXPECT_NEAR (VxLib::analyserSlopeFactor, 3.0 / std::log (2.0), 1e-6);
    EXPECT_EQ (VxLib::equalizerPresetExtension, juce::String ("TovennaEqualizerPreset"));

    // Alpha comes first: ff is opaque, cc is 204, c5 is 197 and 9c is 156.
    EXPECT_EQ (VxLib::stopActionColour.getARGB(), 0xffccc59cu);
    EXPECT_EQ (VxLib::stopActionColour.getRed(), 204);
    EXPECT_EQ (VxLib::stopActionColour.getGreen(), 197);
    EXPECT_EQ (VxLib::stopActionColour.getBlue(), 156);
    EXPECT_TRUE (VxLib::stopActionColour.isOpaque());
}

TEST (StartupStatics, BusLayoutChangeReachesOnlyAnExistingWindow)
{
    int calls = 0;

    // No callback is set yet, and the call still has to return normally.
    VxLib::notifyBusLayoutChanged (nullptr);

    VxLib::busLayoutChangedCallback = [&calls] (juce::AudioProcessor*) { ++calls; };
    VxLib::notifyBusLayoutChanged (nullptr);
    EXPECT_EQ (calls, 1);

    // The window empties the holder when it is destroyed.
    VxLib::busLayoutChangedCallback = nullptr;
    VxLib::notifyBusLayoutChanged (nullptr);
    EXPECT_EQ (calls, 1);
}
