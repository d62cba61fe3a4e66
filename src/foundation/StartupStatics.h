#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>

namespace juce
{
class AudioProcessor;
}

/*  Process-wide objects that exist from before main until after it returns, besides the
    keys. None depends on another, so their order of construction carries no meaning.
    The constants may be read from any thread; the callback holder is the message thread's.
*/
namespace VxLib
{
/** Set by the audio/plug-in environment window while it exists and emptied when it goes:
    disconnects the graph node of a processor whose buses changed and refreshes the graph
    view. Message thread only. */
inline std::function<void (juce::AudioProcessor*)> busLayoutChangedCallback;

/** Tells the environment window, if there is one, that the processor's buses or channel
    counts have just changed. Message thread only. */
inline void notifyBusLayoutChanged (juce::AudioProcessor* processor)
{
    if (busLayoutChangedCallback)
        busLayoutChangedCallback (processor);
}

/** A frequency axis that is linear in the logarithm of the frequency. */
struct LogFrequencyRange
{
    double logLow;
    double logHigh;

    /** 0 at the low end, 1 at the high end. */
    double toNormalised (double hz) const { return (std::log (hz) - logLow) / (logHigh - logLow); }
    double fromNormalised (double normalised) const { return std::exp (logLow + normalised * (logHigh - logLow)); }
};

/** The equalizer's band frequencies: ln 10 to ln 48000. */
inline constexpr LogFrequencyRange bandFrequencyLogRange { 2.302585092994046, 10.778956289890028 };

/** The frequency axis of the equalizer's response curve: ln 20 to ln 22050. */
inline constexpr LogFrequencyRange curveFrequencyLogRange { 2.995732273553991, 10.001067880874992 };

/** File extension of the equalizer's preset files, without the dot. */
inline const juce::String equalizerPresetExtension { "TovennaEqualizerPreset" };

/** 3 / ln 2, used by the analysis core of the spectrum analyser. */
inline constexpr float analyserSlopeFactor = (float) (3.0 / 0.69314718055994530942);

/** The spectrum display's background program: draws the texture "backgroundImage" over the
    display, reading a partly filled texture from its filled top part. Written for the
    oldest GLSL; the display translates both texts for the OpenGL version in use. */
inline const juce::String spectrumBackgroundVertexShader {
    "\n"
    "    vec2 jucePosToGLPos (vec2 jucePos)\n"
    "    {\n"
    "        float x = (jucePos.x *  2.0) - 1.0;\n"
    "        float y = (jucePos.y * -2.0) + 1.0;\n"
    "\n"
    "        return vec2 (x, y);\n"
    "    }\n"
    "\n"
    "    attribute vec2 vertexPos2D;\n"
    "\n"
    "    uniform vec2 lookupScaling;\n"
    "    varying vec2 textureLookupPos;\n"
    "\n"
    "    void main (void)\n"
    "    {\n"
    "        // texture origin is bottom left, however a not fully filled texture has to be read with an y offset\n"
    "        textureLookupPos = vec2 (vertexPos2D.x, 1.0 - vertexPos2D.y) * lookupScaling;\n"
    "        textureLookupPos.y += 1.0 - lookupScaling.y;\n"
    "\n"
    "        vec2 glPos = jucePosToGLPos (vertexPos2D);\n"
    "        gl_Position = vec4 (glPos, 0.0, 1.0);\n"
    "    }\n"
};

inline const juce::String spectrumBackgroundFragmentShader {
    "\n"
    "    uniform sampler2D backgroundImage;\n"
    "    varying vec2      textureLookupPos;\n"
    "\n"
    "    void main (void)\n"
    "    {\n"
    "        gl_FragColor = texture2D (backgroundImage, textureLookupPos);\n"
    "    }\n"
};
} // namespace VxLib
