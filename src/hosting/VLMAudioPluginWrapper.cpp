/*
 * Stands between a host graph and one inner processor: most calls are passed straight on, while
 * bus layout, latency, state and editor need extra work. Preparing gives the inner processor the
 * wrapper's layout, rate and block size, prepares it and then copies its latency. A latency change
 * announced later reaches the same copy through the async updater. State travels as a ValueTree
 * stream, and a restore may end with a conversion of older state. The last editor is remembered
 * weakly, so that its inner part can be deleted before the processor it shows.
 */
#include "hosting/VLMAudioPluginFormat.h"

#include "processor/ProcessorKeys.h"
#include "processor/VXAudioProcessor.h"
#include "foundation/ValueTreeStream.h"

namespace VxLib
{
VLMAudioPluginWrapper::VLMAudioPluginWrapper (std::unique_ptr<juce::AudioProcessor> inner,
                                              std::function<void (juce::AudioProcessor&)> convert)
    : juce::AudioPluginInstance (BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      innerProcessor (std::move (inner)),
      convertUnversionedState (std::move (convert))
{
    jassert (innerProcessor != nullptr);
    innerProcessor->addListener (this);
}

VLMAudioPluginWrapper::~VLMAudioPluginWrapper()
{
    // Drops a latency update still queued, as its handler reads the inner processor that is
    // deleted below.
    cancelPendingUpdate();

    // An editor refers to its processor and must go first; the outer component may still be open
    // in a window and stays there, empty.
    if (lastEditor != nullptr)
        lastEditor->deleteInnerEditor();

    innerProcessor->removeListener (this);
    innerProcessor.reset();
}

bool VLMAudioPluginWrapper::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return innerProcessor->checkBusesLayoutSupported (layout);
}

bool VLMAudioPluginWrapper::setMainChannelCounts (int numInputs, int numOutputs)
{
    // Larger counts are no processor's; building their channel sets alone would be costly.
    constexpr int maxChannels = 4096;

    // Zero is accepted and leaves that direction without channels; negative counts are refused.
    if (! juce::isPositiveAndNotGreaterThan (numInputs, maxChannels)
        || ! juce::isPositiveAndNotGreaterThan (numOutputs, maxChannels))
        return false;

    auto layout = getBusesLayout();

    // Starts with each bus switched off, so that only the two main buses set below add to the
    // channel totals.
    for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
        for (auto& set : *buses)
            set = juce::AudioChannelSet::disabled();

    if (getBusCount (true) > 0)
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numInputs);

    if (getBusCount (false) > 0)
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numOutputs);

    if (! checkBusesLayoutSupported (layout) || ! setBusesLayout (layout))
        return false;

    return getTotalNumInputChannels() == numInputs && getTotalNumOutputChannels() == numOutputs;
}

void VLMAudioPluginWrapper::configureInnerProcessor (double sampleRate, int blockSize)
{
    // The wrapper only takes layouts the inner processor supports, so it can take the
    // very same one; the counts alone are the fallback.
    if (! innerProcessor->setBusesLayout (getBusesLayout()))
        innerProcessor->setPlayConfigDetails (getTotalNumInputChannels(), getTotalNumOutputChannels(), sampleRate, blockSize);

    // A bus layout carries no rate or block size, so they are set here whichever way the layout
    // was taken.
    innerProcessor->setRateAndBufferSizeDetails (sampleRate, blockSize);
}

void VLMAudioPluginWrapper::prepareToPlay (double sampleRate, int blockSize)
{
    configureInnerProcessor (sampleRate, blockSize);
    innerProcessor->prepareToPlay (sampleRate, blockSize);
    // Read only after preparing, because a processor may settle its latency while it prepares.
    takeOverInnerLatency();
}

void VLMAudioPluginWrapper::takeOverInnerLatency()
{
    if (getLatencySamples() != innerProcessor->getLatencySamples())
        setLatencySamples (innerProcessor->getLatencySamples());
}

void VLMAudioPluginWrapper::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails& details)
{
    // May come from the audio thread (a processor re-prepared inside a block).
    if (details.latencyChanged)
        triggerAsyncUpdate();
}

void VLMAudioPluginWrapper::handleAsyncUpdate()
{
    // Reads the latency current now, so several announcements merged into one update still end at
    // the latest value.
    takeOverInnerLatency();
}

void VLMAudioPluginWrapper::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (innerProcessor->getCallbackLock());
    // The buffer goes in without remapping, which works because configureInnerProcessor gave both
    // processors the same channel counts.
    innerProcessor->processBlock (buffer, midi);
}

juce::AudioProcessorEditor* VLMAudioPluginWrapper::createEditor()
{
    if (lastEditor != nullptr)
        lastEditor->deleteInnerEditor();

    std::unique_ptr<juce::AudioProcessorEditor> inner (innerProcessor->createEditor());

    if (inner == nullptr)
        return nullptr;

    auto* editor = new VLMAudioProcessorEditorWrapper (*this, std::move (inner));
    // This pointer turns null by itself when the window deletes the component, so the next
    // createEditor and the destructor can test it.
    lastEditor = editor;
    return editor;
}

void VLMAudioPluginWrapper::getCurrentProgramStateInformation (juce::MemoryBlock& destination)
{
    innerProcessor->getCurrentProgramStateInformation (destination);
}

void VLMAudioPluginWrapper::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    innerProcessor->setCurrentProgramStateInformation (data, sizeInBytes);
}

void VLMAudioPluginWrapper::getStateInformation (juce::MemoryBlock& destination)
{
    destination = ValueTreeStream::write (saveParameterState (*innerProcessor, true));
}

void VLMAudioPluginWrapper::setStateInformation (const void* data, int sizeInBytes)
{
    configureInnerProcessor (getSampleRate(), getBlockSize());

    // The bytes come from a stored graph: read them with the checking reader.
    const auto parameters = data != nullptr && sizeInBytes > 0
                                ? ValueTreeStream::read (data, (size_t) sizeInBytes)
                                : juce::ValueTree();

    // Null data, a size of zero or less, and bytes that give no valid tree end here, with no
    // parameter touched.
    if (! parameters.isValid())
        return;

    restoreParameterState (*innerProcessor, parameters, true, false);
    // Runs last, since the conversion works on the values just restored.
    convertIfUnversioned (parameters);
}

void VLMAudioPluginWrapper::convertIfUnversioned (const juce::ValueTree& parameters)
{
    if (convertUnversionedState == nullptr)
        return;

    const auto* block = parameters.getProperty (ProcessorKeys::state).getBinaryData();

    if (block == nullptr || block->getSize() == 0)
        return;

    const auto processorState = ValueTreeStream::read (block->getData(), block->getSize());

    // A missing version counts as 0 and is converted, like a stored 0; a state with version 1 is
    // left alone.
    if (processorState.isValid() && (int) processorState.getProperty (ProcessorKeys::formatVersion, 0) <= 0)
        convertUnversionedState (*innerProcessor);
}

void VLMAudioPluginWrapper::fillInPluginDescription (juce::PluginDescription& description) const
{
    if (auto* instance = dynamic_cast<juce::AudioPluginInstance*> (innerProcessor.get()))
        instance->fillInPluginDescription (description);
    else if (auto* internal = dynamic_cast<VXAudioProcessor*> (innerProcessor.get()))
        internal->fillInPluginDescription (description);
}

//==============================================================================
VLMAudioProcessorEditorWrapper::VLMAudioProcessorEditorWrapper (VLMAudioPluginWrapper& owner,
                                                                std::unique_ptr<juce::AudioProcessorEditor> inner)
    : juce::AudioProcessorEditor (owner),
      innerEditor (std::move (inner))
{
    innerEditor->setVisible (true);
    addAndMakeVisible (*innerEditor);
    setSize (innerEditor->getWidth(), innerEditor->getHeight());
    // Attached after the first size was copied by hand; later size changes arrive through
    // componentMovedOrResized.
    innerEditor->addComponentListener (this);
}

VLMAudioProcessorEditorWrapper::~VLMAudioProcessorEditorWrapper()
{
    deleteInnerEditor();
}

void VLMAudioProcessorEditorWrapper::deleteInnerEditor()
{
    // May run twice, called by the wrapper and again by the destructor; the second call finds null
    // and does nothing.
    if (innerEditor != nullptr)
        innerEditor->removeComponentListener (this);

    innerEditor.reset();
}

void VLMAudioProcessorEditorWrapper::resized()
{
    if (innerEditor != nullptr)
        innerEditor->setTopLeftPosition (0, 0);
}

void VLMAudioProcessorEditorWrapper::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Moves are ignored because resized itself moves the inner editor to the origin; only a new
    // size is followed.
    if (wasResized && innerEditor != nullptr)
        setSize (innerEditor->getWidth(), innerEditor->getHeight());
}
} // namespace VxLib
