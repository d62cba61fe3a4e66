#pragma once

#include "engine/voices/VxAudioPlugin.h"

#include <limits>

namespace VxLib
{
/** The gain stage at the end of every voice's chain: a linear attack from silence, a linear
    release to silence, and the state by which the pool knows that a voice has finished.

    A release that starts while the attack is still rising starts from the level the attack
    has reached at that sample, and keeps that start level to its end.

    Threads: process runs on the audio thread under the pool lock; the message thread
    changes the state and lengths (releases, edits, restarts) only under the same lock.
    Nothing here allocates or locks.
*/
class AttackReleaseAudioPlugin : public VxAudioPlugin
{
public:
    enum State
    {
        attack = 100,
        sustain = 200,
        release = 500,
        finished = 600
    };

    /** Works on at most `maxChannels` channels of a block. */
    AttackReleaseAudioPlugin (int attackLengthInSamples, int releaseLengthInSamples,
                              int maxChannels = std::numeric_limits<int>::max()) noexcept;

    juce::Identifier getName() const override;

    void process (const VxAudioPluginProcessInfomation& info) override;

    /** Enters the release (or finishes at once without a release length). A stage that is
        releasing or finished already stays as it is. */
    void startRelease() noexcept;

    /** A new release length; a running release continues at the same relative point. */
    void setReleaseLength (int newLength) noexcept;

    /** The output rate changed by `factor`: the lengths and positions of attack and release
        become the same times in samples of the new rate. */
    void rescaleLengths (double factor) noexcept;

    /** A count of samples at a rate `factor` times the old one: the same time, rounded,
        within 0 .. int max. */
    static int rescaleSamples (int samples, double factor) noexcept;

    /** Back to the start of the attack (or straight to sustain without one). */
    void restart() noexcept;

    bool isReleasingOrFinished() const noexcept { return state == release || state == finished; }

    /** Attack position / length while attacking with a length, else 1. */
    float getAttackProgress() const noexcept;

    /** 1 when finished, release position / length while releasing with a length, else 0. */
    float getReleaseProgress() const noexcept;

    int state = attack;
    int attackPosition = 0;
    int attackLength = 0;
    int releaseLength = 0;
    int releasePosition = 0;
    float releaseStartGain = 1.0f;

private:
    const int channelLimit;
};
} // namespace VxLib
