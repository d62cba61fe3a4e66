#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace VxLib
{
/** The content of the "Audio/Midi Setup" dialog: the toolkit's device selector over the
    application's device manager, kept showing what is open.

    The selector redraws its boxes only when the manager sends a change message, and the
    manager sends none when its device stops by itself (a sound server shut down) or when
    a dead device is closed and reopening it fails: the selector would go on showing the
    device as open. This component looks at what is open every checkIntervalMs and, when
    it differs from what the selector last saw, has the manager send its change message,
    so that the selector shows the device that is open, or none. (A device that stopped is
    still the manager's open one until it is closed: the program's device watch closes it
    as soon as it sees it stopped.)

    Threads: message thread only. The device manager must outlive the component.
*/
class AudioMidiSetupComponent : public juce::Component, private juce::Timer
{
public:
    static constexpr int checkIntervalMs = 250;

    AudioMidiSetupComponent (juce::AudioDeviceManager& devices, int minInputChannels, int maxInputChannels,
                             int minOutputChannels, int maxOutputChannels);
    ~AudioMidiSetupComponent() override;

    void resized() override;
    void childBoundsChanged (juce::Component*) override;

private:
    /** What the selector shows: the device open and running (its type and names), or none. */
    struct OpenDevice
    {
        juce::String typeName, outputName, inputName;
        bool running = false;

        bool operator== (const OpenDevice& other) const noexcept;
        bool operator!= (const OpenDevice& other) const noexcept { return ! (*this == other); }
    };

    OpenDevice readOpenDevice() const;

    /** One look at what is open; redraws the selector when it changed. */
    void check();
    void timerCallback() override { check(); }

    juce::AudioDeviceManager& devices;
    juce::AudioDeviceSelectorComponent selector;
    OpenDevice shown;

    JUCE_DECLARE_NON_COPYABLE (AudioMidiSetupComponent)
};
} // namespace VxLib
