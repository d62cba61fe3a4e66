#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The player's pre-rendered output: while the project is being written, the locks the
    player renders under may be held for a while, so the player first renders ahead into
    this buffer (up to two seconds) and then plays from it.

    States: ready (empty, live rendering), filling (two blocks rendered per callback, one
    played), full (nothing rendered, played out until empty, then ready again).

    Threads: belongs to the audio thread. The processor builds a new one on the message
    thread and swaps it in while it does not render; nothing here allocates after
    construction.
*/
class RenderReserve
{
public:
    enum class State
    {
        ready = 1,
        filling = 2,
        full = 3
    };

    /** Length in samples for a sample rate: trunc(2 x rate), at least 1. */
    static int lengthForSampleRate (double sampleRate) noexcept;

    /** Ready, both positions 0. Allocates. */
    RenderReserve (int numChannels, int numSamples);

    State getState() const noexcept { return state; }
    int getLength() const noexcept { return buffer.getNumSamples(); }
    int getNumChannels() const noexcept { return buffer.getNumChannels(); }
    int getReadPosition() const noexcept { return readPosition; }
    int getWritePosition() const noexcept { return writePosition; }
    int getAvailable() const noexcept { return writePosition - readPosition; }

    /** Ready becomes filling; a request in any other state has no effect. */
    void startFilling() noexcept;

    /** Whether `samples` more would still fit; a filling reserve that cannot take them
        becomes full. */
    bool canTakeAhead (int samples) noexcept;

    /** Appends one rendered block while filling: channels both have are copied (a silent
        block clears), further reserve channels are cleared. A block that does not fit
        makes the reserve full and is dropped. */
    void appendBlock (const juce::AudioBuffer<float>& block) noexcept;

    /** Copies up to `numSamples` reserved samples into the start of `block` (further
        block channels cleared there) and returns how many it copied. When the last
        reserved sample has been played, the reserve is ready again. */
    int playInto (juce::AudioBuffer<float>& block, int numSamples) noexcept;

private:
    juce::AudioBuffer<float> buffer;
    State state = State::ready;
    int readPosition = 0;
    int writePosition = 0;

    JUCE_DECLARE_NON_COPYABLE (RenderReserve)
};
