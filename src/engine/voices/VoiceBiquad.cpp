#include "engine/voices/VoiceBiquad.h"

#include <cmath>

namespace VxLib
{
void VoiceBiquad::setCoefficients (const juce::IIRCoefficients& designed) noexcept
{
    b0 = designed.coefficients[0];
    b1 = designed.coefficients[1];
    b2 = designed.coefficients[2];
    a1 = designed.coefficients[3];
    a2 = designed.coefficients[4];
}

void VoiceBiquad::process (juce::AudioBuffer<float>& buffer, int start, int channels, int num, State* states) const noexcept
{
    int ch = 0;

    for (; ch + 1 < channels; ch += 2)
    {
        float* dl = buffer.getWritePointer (ch, start);
        float* dr = buffer.getWritePointer (ch + 1, start);
        double l1 = states[ch].s1, l2 = states[ch].s2, r1 = states[ch + 1].s1, r2 = states[ch + 1].s2;

        for (int i = 0; i < num; ++i)
        {
            const double inL = dl[i], inR = dr[i];
            const double outL = b0 * inL + l1;
            const double outR = b0 * inR + r1;
            l1 = b1 * inL - a1 * outL + l2;
            r1 = b1 * inR - a1 * outR + r2;
            l2 = b2 * inL - a2 * outL;
            r2 = b2 * inR - a2 * outR;
            dl[i] = (float) outL;
            dr[i] = (float) outR;
        }

        states[ch] = { l1, l2 };
        states[ch + 1] = { r1, r2 };
    }

    if (ch < channels)
    {
        float* d = buffer.getWritePointer (ch, start);
        double s1 = states[ch].s1, s2 = states[ch].s2;

        for (int i = 0; i < num; ++i)
        {
            const double in = d[i];
            const double out = b0 * in + s1;
            s1 = b1 * in - a1 * out + s2;
            s2 = b2 * in - a2 * out;
            d[i] = (float) out;
        }

        states[ch] = { s1, s2 };
    }

    for (int c = 0; c < channels; ++c)
        if (std::abs (states[c].s1) < 1.0e-15 && std::abs (states[c].s2) < 1.0e-15)
            states[c] = {};
}
} // namespace VxLib
