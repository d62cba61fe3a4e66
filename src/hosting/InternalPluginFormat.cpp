/*
 * Creates the processors a graph asks for by name: JUCE's audio output, audio input and MIDI input
 * nodes, a sine synthesiser and a reverb. The format keeps the descriptions of the three device
 * nodes from construction on and matches a requested name against them and the two example names.
 * An example passes the result of makeDescription to the InternalPlugin constructor, which derives
 * its buses and constant fields from it; fillInPluginDescription later rebuilds the description
 * from those fields. Both directions rely on the "name:state" form of the identifier.
 */
#include "hosting/InternalPluginFormat.h"

namespace
{
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

juce::PluginDescription describeIOProcessor (IOProcessor::IODeviceType type)
{
    // A temporary processor fills in the description, so the names compared in
    // createPluginInstance are the ones JUCE itself reports.
    juce::PluginDescription description;
    IOProcessor (type).fillInPluginDescription (description);
    return description;
}
} // namespace

//==============================================================================
InternalPluginFormat::InternalPluginFormat()
{
    audioOutputDescription = describeIOProcessor (IOProcessor::audioOutputNode);
    audioInputDescription = describeIOProcessor (IOProcessor::audioInputNode);
    midiInputDescription = describeIOProcessor (IOProcessor::midiInputNode);
}

void InternalPluginFormat::createPluginInstance (const juce::PluginDescription& description, double, int,
                                                 PluginCreationCallback callback)
{
    std::unique_ptr<juce::AudioPluginInstance> instance;

    // The name alone decides; the ids and the state part of the identifier are not looked at. A
    // name that matches nothing leaves the instance null, which turns into the error text below.
    if (description.name == audioOutputDescription.name)
        instance = std::make_unique<IOProcessor> (IOProcessor::audioOutputNode);
    else if (description.name == audioInputDescription.name)
        instance = std::make_unique<IOProcessor> (IOProcessor::audioInputNode);
    else if (description.name == midiInputDescription.name)
        instance = std::make_unique<IOProcessor> (IOProcessor::midiInputNode);
    else if (description.name == SineWaveSynth::pluginName)
        instance = std::make_unique<SineWaveSynth>();
    else if (description.name == ReverbPlugin::pluginName)
        instance = std::make_unique<ReverbPlugin>();

    if (instance == nullptr)
        callback (nullptr, invalidNameError);
    else
        callback (std::move (instance), {});
}

//==============================================================================
juce::PluginDescription InternalPlugin::makeDescription (const juce::String& identifier, bool isGenerator,
                                                         bool hasMidi, const juce::AudioChannelSet& channelSet)
{
    // Splits at the first colon: "Reverb:a:b" gives the name "Reverb" and the state "a:b". Without
    // a colon the whole text is the name and the state is empty, so "Reverb" is stored as
    // "Reverb:".
    const auto pluginName = identifier.upToFirstOccurrenceOf (":", false, false);
    const auto pluginState = identifier.fromFirstOccurrenceOf (":", false, false);

    juce::PluginDescription description;
    description.name = pluginName;
    description.descriptiveName = pluginName;
    description.pluginFormatName = InternalPluginFormat::formatName;
    description.category = isGenerator ? (hasMidi ? "Synth" : "Generator") : "Effect";
    description.manufacturerName = "JUCE";
    description.version = "1.7.067";
    description.fileOrIdentifier = pluginName + ":" + pluginState;
    // The hash covers the name without the state, so two states of one plug-in share an id.
    description.uniqueId = description.deprecatedUid = pluginName.hashCode();
    description.isInstrument = isGenerator && hasMidi;
    // The InternalPlugin constructor recognises a generator by zero inputs, so this must stay 0
    // for one.
    description.numInputChannels = isGenerator ? 0 : channelSet.size();
    description.numOutputChannels = channelSet.size();
    return description;
}

juce::AudioProcessor::BusesProperties InternalPlugin::busesFor (bool isGenerator, const juce::AudioChannelSet& channelSet)
{
    auto buses = BusesProperties().withOutput ("Output", channelSet, true);
    return isGenerator ? buses : buses.withInput ("Input", channelSet, true);
}

// The base class needs its buses before the fields below exist, which is why busesFor is static
// and the test for a generator is made on the description twice.
InternalPlugin::InternalPlugin (const juce::PluginDescription& description)
    : VxLib::SimplePluginInstance (busesFor (description.numInputChannels == 0, juce::AudioChannelSet::stereo())),
      name (description.fileOrIdentifier.upToFirstOccurrenceOf (":", false, false)),
      state (description.fileOrIdentifier.fromFirstOccurrenceOf (":", false, false)),
      isGenerator (description.numInputChannels == 0),
      hasMidi (description.isInstrument),
      channelSet (juce::AudioChannelSet::stereo())
{
}

bool InternalPlugin::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return layout.getMainOutputChannelSet() == channelSet
           && (isGenerator || layout.getMainInputChannelSet() == channelSet);
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description = makeDescription (name + ":" + state, isGenerator, hasMidi, channelSet);
}

//==============================================================================
SineWaveSynth::SineWaveSynth()
    : InternalPlugin (makeDescription (pluginName, true, true, juce::AudioChannelSet::stereo()))
{
    // The synthesiser takes ownership of the voices and of the sound.
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new SineWaveVoice());

    synth.addSound (new SineWaveSound());
}

void SineWaveSynth::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The voices add to the buffer, so whatever it held before has to go first.
    buffer.clear();
    synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
    // With all eight voices at full velocity the peak is at most 8 * 0.15 * 0.8 = 0.96, just below
    // full scale.
    buffer.applyGain ((float) outputGain);
}

bool SineWaveSynth::SineWaveVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SineWaveSound*> (sound) != nullptr;
}

void SineWaveSynth::SineWaveVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    phase = 0.0;
    tailOff = 0.0;
    // Equal temperament around note 69 at 440 Hz: note 81 gives 440 * 2^(12/12) = 880 Hz. The
    // phase step is in radians per sample.
    const auto frequency = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
    phaseDelta = juce::MathConstants<double>::twoPi * frequency / getSampleRate();
    level = velocity * 0.15;
}

void SineWaveSynth::SineWaveVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // Only the first release starts the tail; a second one must not bring a fading note back
        // to full level.
        if (tailOff == 0.0)
            tailOff = 1.0;
    }
    else
    {
        clearCurrentNote();
        phaseDelta = 0.0;
    }
}

void SineWaveSynth::SineWaveVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // A zero step marks a voice with nothing to play; stopNote and the end of the tail both set
    // it.
    if (phaseDelta == 0.0)
        return;

    const bool tailing = tailOff > 0.0;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const auto value = (float) (std::sin (phase) * level * (tailing ? tailOff : 1.0));

        for (int channel = output.getNumChannels(); --channel >= 0;)
            output.addSample (channel, i, value);

        phase += phaseDelta;

        if (tailing)
        {
            // The tail shrinks by 1% per sample and falls to 0.005 at the 528th one, about 12 ms
            // at 44.1 kHz. Only then is the voice given back for new notes.
            tailOff *= 0.99;

            if (tailOff <= 0.005)
            {
                clearCurrentNote();
                phaseDelta = 0.0;
                break;
            }
        }
    }
}

//==============================================================================
ReverbPlugin::ReverbPlugin()
    : InternalPlugin (makeDescription (pluginName, false, false, juce::AudioChannelSet::stereo()))
{
    // Gives the reverb a usable rate until prepareToPlay supplies the real one.
    reverb.setSampleRate (44100.0);
}

void ReverbPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 1)
    {
        reverb.processMono (buffer.getWritePointer (0), numSamples);
        return;
    }

    if (numChannels >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

    // The reverb fills two channels at most; further ones would otherwise pass their input through
    // dry.
    for (int channel = 2; channel < numChannels; ++channel)
        buffer.clear (channel, 0, numSamples);
}
