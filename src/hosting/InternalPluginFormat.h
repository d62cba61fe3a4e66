#pragma once

#include "hosting/BuiltInPlugins.h"

/** The plug-in format "Internal": the graph's audio input, audio output and MIDI input
    processors, plus two small example instruments ("Sine Wave Synth", "Reverb").

    It never scans, so its plug-ins are never listed; they are created from the
    descriptions a graph names. Creation runs on the message thread and completes before
    createPluginInstance returns.
*/
class InternalPluginFormat : public VxLib::BuiltInPluginFormat
{
public:
    InternalPluginFormat();

    static constexpr const char* formatName = "Internal";
    static constexpr const char* invalidNameError = "Invalid internal plugin name";

    juce::PluginDescription audioInputDescription, audioOutputDescription, midiInputDescription;

    juce::String getName() const override { return formatName; }

private:
    void createPluginInstance (const juce::PluginDescription&, double initialSampleRate,
                               int initialBufferSize, PluginCreationCallback) override;
};

/** Base of the example plug-ins: one stereo output bus, plus a stereo input bus unless
    it generates sound; no editor, programs or state. The program's name is empty. */
class InternalPlugin : public VxLib::SimplePluginInstance
{
public:
    /** The description of an example. The identifier is "name" or "name:state". */
    static juce::PluginDescription makeDescription (const juce::String& identifier, bool isGenerator,
                                                    bool hasMidi, const juce::AudioChannelSet& channelSet);

    const juce::String getName() const override { return name; }
    bool acceptsMidi() const override { return hasMidi; }
    bool producesMidi() const override { return hasMidi; }
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

protected:
    explicit InternalPlugin (const juce::PluginDescription& description);
    static BusesProperties busesFor (bool isGenerator, const juce::AudioChannelSet& channelSet);

    const juce::String name, state;
    const bool isGenerator, hasMidi;
    const juce::AudioChannelSet channelSet;
};

/** Eight-voice sine synthesiser. Audio thread: processBlock (the synthesiser locks itself). */
class SineWaveSynth : public InternalPlugin
{
public:
    static constexpr const char* pluginName = "Sine Wave Synth";
    static constexpr int numVoices = 8;
    static constexpr double outputGain = 0.8;

    SineWaveSynth();

    void prepareToPlay (double sampleRate, int) override { synth.setCurrentPlaybackSampleRate (sampleRate); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using InternalPlugin::processBlock;

    class SineWaveSound : public juce::SynthesiserSound
    {
    public:
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    class SineWaveVoice : public juce::SynthesiserVoice
    {
    public:
        bool canPlaySound (juce::SynthesiserSound* sound) override;
        void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int) override;
        void stopNote (float velocity, bool allowTailOff) override;
        void pitchWheelMoved (int) override {}
        void controllerMoved (int, int) override {}
        void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
        using juce::SynthesiserVoice::renderNextBlock;

    private:
        double phase = 0.0, phaseDelta = 0.0, level = 0.0, tailOff = 0.0;
    };

private:
    juce::Synthesiser synth;
};

/** Stereo reverb with JUCE's default reverb parameters. Audio thread: processBlock. */
class ReverbPlugin : public InternalPlugin
{
public:
    static constexpr const char* pluginName = "Reverb";

    ReverbPlugin();

    void prepareToPlay (double sampleRate, int) override { reverb.setSampleRate (sampleRate); }
    void reset() override { reverb.reset(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using InternalPlugin::processBlock;

private:
    juce::Reverb reverb;
};
