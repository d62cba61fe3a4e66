#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VxLib
{
/** A line of the "Audio/Plug-in Environment" window that tells the performer once the
    system's limit of locked memory kept the audio's memory from being locked, and what to
    raise (AudioMemoryLock's shortfall text), whole, above the graph rather than over it.
    Hidden while there is nothing to tell; it looks again every second, as the limit may
    first refuse a part loaded later. Its owner lays it out when it shows (onShown), at
    heightFor its width.

    Threads: message thread only.
*/
class AudioMemoryNotice : public juce::Label,
                          private juce::Timer
{
public:
    static constexpr int checkIntervalMs = 1000;
    static constexpr int minimumHeight = 36;

    AudioMemoryNotice();
    ~AudioMemoryNotice() override;

    /** Called once the notice has become visible. */
    std::function<void()> onShown;

    /** The height that shows the whole text at this width, in as many lines as it takes. */
    int heightFor (int width) const;

    /** Looks at the shortfall text now (the timer does it every second). */
    void check();

private:
    void timerCallback() override { check(); }
};
} // namespace VxLib
