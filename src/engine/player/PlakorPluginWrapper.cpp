/*
 * Forwards a graph node's calls to the shared MainProcessor, passing the node's own address as the
 * key that tells wrappers apart. prepareToPlay registers the key, processBlock renders under it,
 * and both releaseResources and the destructor withdraw it. The channel counts read at
 * construction fix the layout the node accepts afterwards, while its description takes the counts
 * from the services.
 */
#include "engine/player/PlakorPluginWrapper.h"
#include "foundation/RealtimeContext.h"

#include "engine/player/MainProcessor.h"
#include "engine/player/PlakorPluginFormat.h"

// Runs before any member is initialised, so it is static and gets the processor as an argument. A
// count of 0 adds no bus on that side: 0 inputs and 8 outputs give an output bus alone.
PlakorPluginWrapper::BusesProperties PlakorPluginWrapper::busesFor (const MainProcessor& p)
{
    BusesProperties buses;
    const int ins = p.getTotalNumInputChannels();
    const int outs = p.getTotalNumOutputChannels();

    if (ins > 0)
        buses = buses.withInput ("Input", juce::AudioChannelSet::discreteChannels (ins), true);

    if (outs > 0)
        buses = buses.withOutput ("Output", juce::AudioChannelSet::discreteChannels (outs), true);

    return buses;
}

// The counts are copied because preparing another wrapper can change the processor's own, while
// this node's buses stay as built.
PlakorPluginWrapper::PlakorPluginWrapper (MainProcessor& p)
    : juce::AudioPluginInstance (busesFor (p)),
      processor (p),
      numInputs (p.getTotalNumInputChannels()),
      numOutputs (p.getTotalNumOutputChannels())
{
}

PlakorPluginWrapper::~PlakorPluginWrapper()
{
    // Covers deletion without a prior releaseResources, so that the processor does not keep a
    // deleted wrapper's address; after a normal release it is a second call for the same address.
    processor.releaseDriver (this);
}

const juce::String PlakorPluginWrapper::getName() const
{
    return processor.getName();
}

void PlakorPluginWrapper::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    processor.prepareForDriver (this, getTotalNumInputChannels(), getTotalNumOutputChannels(), sampleRate,
                                maximumExpectedSamplesPerBlock);
}

void PlakorPluginWrapper::releaseResources()
{
    processor.releaseDriver (this);
}

void PlakorPluginWrapper::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) PLAKORIS_NONBLOCKING
{
    processor.processBlockFromDriver (this, buffer, midiMessages);
}

bool PlakorPluginWrapper::acceptsMidi() const { return processor.acceptsMidi(); }
bool PlakorPluginWrapper::producesMidi() const { return processor.producesMidi(); }

int PlakorPluginWrapper::getNumPrograms() { return processor.getNumPrograms(); }
int PlakorPluginWrapper::getCurrentProgram() { return processor.getCurrentProgram(); }
void PlakorPluginWrapper::setCurrentProgram (int index) { processor.setCurrentProgram (index); }
const juce::String PlakorPluginWrapper::getProgramName (int index) { return processor.getProgramName (index); }
void PlakorPluginWrapper::changeProgramName (int index, const juce::String& newName) { processor.changeProgramName (index, newName); }
void PlakorPluginWrapper::getStateInformation (juce::MemoryBlock& destData) { processor.getStateInformation (destData); }
void PlakorPluginWrapper::getCurrentProgramStateInformation (juce::MemoryBlock& destData) { processor.getCurrentProgramStateInformation (destData); }
void PlakorPluginWrapper::setStateInformation (const void* data, int sizeInBytes) { processor.setStateInformation (data, sizeInBytes); }
void PlakorPluginWrapper::setCurrentProgramStateInformation (const void* data, int sizeInBytes) { processor.setCurrentProgramStateInformation (data, sizeInBytes); }

bool PlakorPluginWrapper::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // A missing main bus counts as 0 channels, so a node built without inputs still matches a
    // layout that has none.
    return layout.getMainInputChannels() == numInputs && layout.getMainOutputChannels() == numOutputs;
}

void PlakorPluginWrapper::fillInPluginDescription (juce::PluginDescription& description) const
{
    const auto& services = processor.getServices();

    description.name = getName();
    // The id follows the name: with another name, descriptions stored earlier would no longer
    // match by id.
    description.uniqueId = description.deprecatedUid = getName().hashCode();
    description.category = category;
    description.pluginFormatName = PlakorPluginFormat::formatName;
    description.manufacturerName = manufacturer;
    description.version = version;
    description.isInstrument = false;
    // A setting of 0 is described as 1 channel, and 100 as 64.
    description.numInputChannels = PlayerServices::limitChannelCount (services.numInputChannels);
    description.numOutputChannels = PlayerServices::limitChannelCount (services.numOutputChannels);
}
