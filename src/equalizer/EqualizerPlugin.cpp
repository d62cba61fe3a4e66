/*
 * Sets up and controls a 50-band equalizer and carries changes between the host, the bands and the
 * editor. A host value enters through a parameter wrapper, becomes a plain value in its band,
 * marks the bands for a recount and ends in a throttled change message. Resets go a longer way: a
 * queued job only notes the reset in a ring, a message-thread timer then rebuilds the bands, and a
 * second job arms the fade-in. Construction order matters, since the wrappers read bands that are
 * created after the parameters.
 */
#include "equalizer/EqualizerPlugin.h"

#include "analyser/SpectrumAnalyzerThread.h"
#include "equalizer/EqualizerFactoryPresets.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"
#include "equalizer/EqualizerSkins.h"
#include "equalizer/editor/EqualizerPluginGUIScaleWrapper.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/ValueTreeStream.h"

#include <cmath>
#include <vector>

namespace VxLib
{
namespace
{
/** "GainQLink0" .. "GainQLink49", made once so the resets (on the audio thread) build no text. */
const std::array<juce::Identifier, EqualizerPlugin::numBands>& gainQLinkKeys()
{
    static const auto keys = []
    {
        std::array<juce::Identifier, EqualizerPlugin::numBands> made;

        for (int band = 0; band < EqualizerPlugin::numBands; ++band)
            made[(size_t) band] = Keys::gainQLinkForBand (band);

        return made;
    }();

    return keys;
}

juce::Identifier gainQLinkKey (int band)
{
    // A band outside 0 .. 49 gets its key built on the spot, because indexing the table with it
    // would read past the array.
    return juce::isPositiveAndBelow (band, EqualizerPlugin::numBands) ? gainQLinkKeys()[(size_t) band] : Keys::gainQLinkForBand (band);
}

} // namespace

juce::AudioProcessor::BusesProperties EqualizerPlugin::stereoBuses()
{
    return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

//==============================================================================
EqualizerPlugin::Configuration::Configuration()
    : Settings (Keys::Configuration)
{
}

bool EqualizerPlugin::Configuration::getShowPhase() const
{
    return getBool (Keys::ShowPhase, false);
}

bool EqualizerPlugin::Configuration::getShowSlider() const
{
    return getBool (Keys::ShowSlider, true);
}

EqualizerPlugin::PresetIndepenent::PresetIndepenent()
    : Settings (ProcessorKeys::PresetIndependentState)
{
}

EqualizerPlugin::EqualizerPluginAppProperties::EqualizerPluginAppProperties()
    : PluginProperties ("Tovenna Equalizer", "Velmora", "~", false)
{
}

namespace
{
/** A display-range default from the product settings, as the single-precision value the
    display works with. The file can be edited by hand: a text that is no number, or one
    beyond single precision, gives the built-in value. */
double readStoredDisplayDb (juce::PropertiesFile* settingsFile, const juce::Identifier& key, double builtIn)
{
    if (settingsFile == nullptr)
        return builtIn;

    const auto text = settingsFile->getValue (key.toString()).trim();
    // getDoubleValue turns text without a number into 0, which would pass for a real level, so the
    // characters are checked first. This also refuses "inf" and "nan", and a lone "-" or "e" fails
    // for want of a digit.
    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE") || ! text.containsAnyOf ("0123456789"))
        return builtIn;

    // The finite test has to follow the narrowing: 1e60 is finite as a double but infinite as a
    // float.
    const auto value = (float) text.getDoubleValue();
    return std::isfinite (value) ? (double) value : builtIn;
}
} // namespace

//==============================================================================
/** Polls for reached resets while reset jobs wait in the queue. */
class EqualizerPlugin::ReachedResetTimer final : public juce::Timer
{
public:
    explicit ReachedResetTimer (EqualizerPlugin& owner) : processor (owner) {}

    void timerCallback() override
    {
        processor.runReachedResetsOnMessageThread();

        // The counter is read before the ring. A job pushes its reset first and counts itself down
        // afterwards, so once the counter shows it gone, its entry is already visible to isEmpty.
        if (processor.resetJobsWaiting->load() <= 0 && processor.reachedResets.isEmpty())
            stopTimer();
    }

    // A reached reset waits about this long at most before its bands change, plus whatever holds
    // up the message thread.
    static constexpr int intervalMilliseconds = 10;

private:
    EqualizerPlugin& processor;
};

EqualizerPlugin::EqualizerPlugin()
    : VXAudioProcessor (stereoBuses())
{
    // Builds the key table now, so that no later lookup pays for making fifty identifiers.
    gainQLinkKeys();
    getOversamplingConfiguration().offerOnlyFirstGeneration = true;

    // The order of the addParameter calls fixes the host indices, which the rest of the class
    // relies on: 0 is the placeholder, band 2 slot 3 is 16 x 2 + 3 + 1 = 36, and the output gain
    // must come last to land on 801.
    for (int index = 0; index < outputGainParameterIndex; ++index)
        addParameter (new OldStylePluginParameterWrapper (*this, index));

    addParameter (outputGain = new AudioProcessorParameterDB ("Output Gain", -120.0, 24.0, 0.0));
    outputGain->addChangeListener (this);
    changeBroadcaster.addChangeListener (this);

    analyzerConfiguration = std::make_unique<SpectrumAnalyzerConfiguration>();

    {
        const juce::ScopedLock sl (analyzerConfiguration->lock);
        analyzerConfiguration->setProperty (Keys::DisplayMinDb, -48.0);
        analyzerConfiguration->setProperty (Keys::DisplayMaxDb, 0.0);
        analyzerConfiguration->storeCurrentStateAsDefault();
    }

    restoreAnalyzerDefaults();

    auto* settingsFile = appProperties->propertiesFile.get();
    // Written after the saved analyser settings are restored, so the separately stored display
    // range, or -48 .. 0 without one, replaces the range those settings brought along.
    analyzerConfiguration->setProperty (Keys::DisplayMinDb, readStoredDisplayDb (settingsFile, Keys::DisplayMinDbDefault, -48.0));
    analyzerConfiguration->setProperty (Keys::DisplayMaxDb, readStoredDisplayDb (settingsFile, Keys::DisplayMaxDbDefault, 0.0));

    analyzerThread = std::make_unique<SpectrumAnalyzerThread> (*analyzerConfiguration, 8, 49152);
    reachedResetTimer = std::make_unique<ReachedResetTimer> (*this);

    // Until this loop has run the band pointers are null, and reading or setting a band parameter
    // through its wrapper would dereference one. The bands all get the processor's callback lock.
    for (auto& band : bands)
        band = std::make_unique<Filter> (getCallbackLock());

    // A function-local static, so only the first equalizer of the process fills the pools. It
    // comes before the resets below, which are the first to draw on them.
    static const bool poolsWarmed = (warmPools(), true);
    juce::ignoreUnused (poolsWarmed);

    for (auto& band : bands)
        band->resetToDefaults();

    setDefaultBands();

    // The parameter defaults are taken from the finished layout instead of a second table, so this
    // must follow setDefaultBands. A change to the default bands changes what the host sees as
    // default values too.
    for (auto* parameter : getParameters())
        defaultParameterValues.push_back (parameter->getValue());

    installFactoryPresets();
    EqualizerSkins::installAndRestore (getSkinStore(), getSkinClientDescription(), *appProperties, appProperties->knownAppearance);

    initialiseDefaultAndABState();
}

EqualizerPlugin::~EqualizerPlugin()
{
    // Listeners and both timers are detached before anything is torn down, so no callback can
    // reach bands or analyser objects that are already gone.
    outputGain->removeChangeListener (this);
    changeBroadcaster.removeChangeListener (this);
    stopTimer();
    reachedResetTimer->stopTimer();

    EqualizerSkins::storeAppearance (getSkinStore(), getSkinClientDescription(), *appProperties, appProperties->knownAppearance);

    notifyDeletionListeners();

    // The analyser thread may be inside a long block: it goes without being waited for.
    SpectrumAnalyzerThread::retire (std::move (analyzerThread), std::move (analyzerConfiguration));

    // Queued jobs refer to the bands, which go before the base's control thread stops:
    // drop them under the lock that thread runs jobs with.
    const juce::ScopedLock sl (getCallbackLock());

    // The queue owns the jobs it still holds. Deleting a ResetJob that never ran also takes it off
    // the count of waiting resets, in its destructor.
    while (! getJobFifo().isEmpty())
        delete getJobFifo().pop();

    for (auto it = bands.rbegin(); it != bands.rend(); ++it)
        it->reset();
}

void EqualizerPlugin::restoreAnalyzerDefaults()
{
    auto* settingsFile = appProperties->propertiesFile.get();

    if (settingsFile == nullptr)
        return;

    // The settings file can be edited or damaged: the checked reader refuses what does
    // not add up, and the defaults stay.
    if (const auto tree = ValueTreeStream::readBase64 (settingsFile->getValue (Keys::AnalyzerDefaultSettingsData)); tree.isValid())
        analyzerConfiguration->restoreFromValueTree (tree, false);
}

void EqualizerPlugin::storeAnalyzerDefaultSettings (EqualizerPlugin& processor)
{
    auto* properties = processor.getPluginProperties();
    auto* settingsFile = properties != nullptr ? properties->propertiesFile.get() : nullptr;
    if (settingsFile == nullptr)
        return;

    // copyState holds the configuration's lock; the stream is written after it is released.
    const auto text = ValueTreeStream::writeBase64 (processor.getAnalyzerConfiguration().copyState());

    // The file saves itself shortly after the last change.
    settingsFile->setValue (Keys::AnalyzerDefaultSettingsData.toString(), text);
}

void EqualizerPlugin::installFactoryPresets()
{
    auto* settingsFile = appProperties->propertiesFile.get();

    if (settingsFile == nullptr)
        return;

    // The preset folder lies beside the settings file, so without a settings file neither the
    // folder, the extension nor the factory presets are set up.
    const auto folder = settingsFile->getFile().getParentDirectory().getChildFile (presetFolderName);
    presetFolder = folder.getFullPathName();
    presetFileExtension = presetExtension;

    if (! folder.exists())
        folder.createDirectory();

    EqualizerFactoryPresets::install (folder, presetExtension, getFactoryPresets(), *settingsFile,
                                      EqualizerFactoryPresets::folderIsWritable);
}

FactoryPresetList EqualizerPlugin::getFactoryPresets()
{
    return EqualizerFactoryPresets::makeList();
}

SkinDbClientDescription EqualizerPlugin::getSkinClientDescription()
{
    return { "EqualizerPluginGUI", "2", { "FlatDesignColourGroup", "SpectrumDisplayColourGroup", "DiagramColourGroup" } };
}

void EqualizerPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description.name = getName();
    // The ids are a hash of the name, so renaming the product gives it a new identity, and
    // anything that finds it by id no longer matches.
    description.deprecatedUid = description.uniqueId = description.name.hashCode();
    description.category = "Internal";
    description.pluginFormatName = "VLMAudioPluginFormat";
    description.manufacturerName = "Velmora";
    description.version = "1.0";
    description.isInstrument = false;
    description.fileOrIdentifier = "VLM_Equalizer_Plugin_Internal";
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
}

juce::AudioProcessorEditor* EqualizerPlugin::createEditor()
{
    return new EqualizerPluginGUIScaleWrapper (*this);
}

juce::String EqualizerPlugin::getChannelInfoText() const
{
    juce::String text;
    text << "Input Channels:" << getTotalNumInputChannels() << "\nOutput Channels:" << getTotalNumOutputChannels()
         << "\nUsed Channels:";

    // The limit keeps the loop inside the 64 entries the signal scan fills. Count and flags are
    // separate atomics read without a lock, so the text may mix the states of two audio blocks.
    for (int channel = 0; channel < juce::jmin (usedChannelCount.load(), maxScannedChannels); ++channel)
        text << (channelHasSignal[(size_t) channel].load() ? "X" : "-");

    return text;
}

float EqualizerPlugin::getDefaultParameterValue (int index) const noexcept
{
    // An index outside the list gives 0, and so does every index while the constructor has not yet
    // collected the values.
    return juce::isPositiveAndBelow (index, (int) defaultParameterValues.size()) ? defaultParameterValues[(size_t) index] : 0.0f;
}

void EqualizerPlugin::warmPools()
{
    // Enough for the Default reset of all bands, whose old objects may still wait for the
    // background delete queue: a reset then takes its objects from the pools.
    constexpr int designsPerType = 12;
    std::vector<std::unique_ptr<Dsp::Filter>> designs;

    // These are the types setDefaultBands uses. A type added there needs adding here, or the first
    // reset has to allocate its designs.
    for (const auto type : { 21, 10, 7 })
    {
        for (int i = 0; i < designsPerType; ++i)
        {
            Dsp::Filter* mono = nullptr;
            Dsp::Filter* smoothed = nullptr;
            createFilterDesign (type, type, &mono, &smoothed);
            designs.emplace_back (mono);
            designs.emplace_back (smoothed);
        }
    }

    // All 72 designs (3 types, 12 rounds, mono and smoothed) stay alive until here. Freed one by
    // one, each could be reused for the next, and the pools would end up holding only a few.
    designs.clear();

    juce::CriticalSection unusedLock;
    // A throwaway band, only there because a kernel needs one to refer to. It is declared before
    // the kernels, so that they are destroyed first.
    Filter band (unusedLock);
    std::vector<std::unique_ptr<Filter::FilterKernel>> kernels;

    for (int i = 0; i < Filter::FilterKernel::poolCapacity; ++i)
        kernels.push_back (std::make_unique<Filter::FilterKernel> (nullptr, band));
}

EqualizerPlugin::Filter& EqualizerPlugin::getBand (int band) const
{
    jassert (juce::isPositiveAndBelow (band, numBands));
    // In a release build a wrong index is clamped instead of read out of bounds: -1 gives band 0
    // and 60 gives band 49. Callers that must not touch a neighbouring band have to check the
    // range themselves.
    return *bands[(size_t) juce::jlimit (0, numBands - 1, band)];
}

//==============================================================================
void EqualizerPlugin::clearBands()
{
    for (int band = 0; band < numBands; ++band)
    {
        getBand (band).resetToDefaults();
        setGainQLinkMode (configuration, band, noLink);
    }

    // The mark follows the changes, since an audio block that consumed it earlier would count the
    // old bands.
    markBandsChanged();
    requestChangeMessage();
}

void EqualizerPlugin::setBandDefaults (int band, int type, double frequency, bool bypassed)
{
    auto& filter = getBand (band);
    filter.setType (type);
    filter.setPlainValue (BandSlot::frequency, frequency);

    // Bypass is only ever switched on here, never off, so the band must have been cleared
    // beforehand, as setDefaultBands does.
    if (bypassed)
        filter.setPlainValue (BandSlot::bypass, 1.0);
}

void EqualizerPlugin::setDefaultBands()
{
    // Clears all fifty bands first, so bands 6 .. 49 end up in their cleared state and the link
    // modes are back at noLink.
    clearBands();
    placeholderValue.store (0.0f);

    setBandDefaults (0, 21, 70.0, true);
    setBandDefaults (1, 10, 200.0, false);
    setBandDefaults (2, 10, 600.0, false);
    setBandDefaults (3, 10, 1700.0, false);
    setBandDefaults (4, 10, 4500.0, false);
    setBandDefaults (5, 7, 10000.0, false);

    outputGain->setDecibels (false, 0.0);

    // clearBands has already set this mark, but the audio thread may have consumed it before the
    // six bands were filled in, so it is set again.
    markBandsChanged();
    requestChangeMessage();
}

int EqualizerPlugin::getGainQLinkMode (Configuration& config, int band)
{
    // A band whose key is absent counts as unlinked.
    return config.getInt (gainQLinkKey (band), noLink);
}

void EqualizerPlugin::setGainQLinkMode (Configuration& config, int band, int mode)
{
    config.setInt (gainQLinkKey (band), mode);
}

float EqualizerPlugin::getBandParameter (int index) const
{
    if (! BandSlot::isBandParameter (index))
        return 0.0f;

    const auto slot = BandSlot::slotOfParameter (index);
    const auto& band = getBand (BandSlot::bandOfParameter (index));

    switch (slot)
    {
        // The filter type reads as 0 here just like the unused slots, so this method cannot be
        // used to find out a band's type.
        case BandSlot::filterType:
        case BandSlot::unused5:
        case BandSlot::unused11:
        case BandSlot::unused12:
        case BandSlot::unused13:
            return 0.0f;

        case BandSlot::bypass:
            return band.getPlainValue (slot) != 0.0 ? 0.0f : 1.0f;

        default:
            return (float) band.getPlainValue (slot);
    }
}

void EqualizerPlugin::setParameterNotifyingHost (int index, float hostValue)
{
    const auto& parameters = getParameters();

    if (! juce::isPositiveAndBelow (index, parameters.size()))
        return;

    auto* parameter = parameters.getUnchecked (index);
    // The value is set before the listeners are told, so a listener that reads the parameter back
    // finds the new one. For a band parameter this call also updates the band and requests the
    // change message.
    parameter->setValue (hostValue);
    parameter->sendValueChangedMessageToListeners (hostValue);
}

void EqualizerPlugin::stepBandWidth (int band, bool upwards, float step)
{
    if (! juce::isPositiveAndBelow (band, numBands))
        return;

    const auto delta = upwards ? step : -step;
    const auto& filter = getBand (band);
    const auto& parameters = getParameters();

    // Moves one parameter by a host-value step inside a gesture, so that the host takes it as a
    // user's edit. The result is held in 0 .. 1: a Q at 0.98 stepped by 0.05 stops at 1.
    const auto move = [&] (int index, float by)
    {
        beginParameterGesture (index);
        setParameterNotifyingHost (index, juce::jlimit (0.0f, 1.0f, parameters[index]->getValue() + by));
    };

    if (filter.displayDesignHas (Dsp::idQ))
        move (BandSlot::parameterIndex (band, BandSlot::q), delta);
    else if (filter.hasBandwidthParameter())
        move (BandSlot::parameterIndex (band, BandSlot::bandwidth), -delta);
}

juce::String EqualizerPlugin::getMsModeName (int value)
{
    switch (value)
    {
        case 0: return "All";
        case 1: return "Mid";
        case 2: return "Side";
        case 3: return "Left";
        case 4: return "Right";
        default: break;
    }

    // Left and Right are the first two channels, so numbering goes on from 3: value 5 reads
    // "Channel 3" and value 10 "Channel 8".
    if (value >= 5 && value <= 10)
        return "Channel " + juce::String (value - 2);

    return "unknown";
}

void EqualizerPlugin::storeDisplayRangeAsDefault (EqualizerPlugin& processor)
{
    auto* properties = processor.getPluginProperties();
    auto* settingsFile = properties != nullptr ? properties->propertiesFile.get() : nullptr;
    if (settingsFile == nullptr)
        return;

    float minDb = 0.0f, maxDb = 0.0f;
    {
        auto& configuration = processor.getAnalyzerConfiguration();
        // Both ends are read under one lock so that they belong to the same range. The lock is
        // released before the settings file is touched.
        const juce::ScopedLock sl (configuration.lock);
        minDb = configuration.getDisplayMinDb();
        maxDb = configuration.getDisplayMaxDb();
    }

    // The file saves itself shortly after the last change.
    settingsFile->setValue (Keys::DisplayMinDbDefault.toString(), (double) minDb);
    settingsFile->setValue (Keys::DisplayMaxDbDefault.toString(), (double) maxDb);
}

void EqualizerPlugin::requestChangeMessage()
{
    const auto load = (int) (editorLoad.load() * 50.0f);
    // The wait grows with the editor's load: 0 gives 50 ms, 0.5 gives 25 + 50 = 75 ms, and from 4
    // upwards it stays at 250 ms. A negative load counts as none.
    const auto interval = load < 0 ? 50 : (load < 200 ? load + 50 : 250);
    const auto now = juce::Time::currentTimeMillis();

    if (now - lastChangeMessageTime.load() <= interval)
    {
        // Every early request restarts the timer, but a steady stream cannot hold the message
        // back: the first request after the interval has passed skips this branch and sends at
        // once.
        startTimer (interval);
        return;
    }

    lastChangeMessageTime.store (now);
    // A pending timer would only repeat the message sent here.
    stopTimer();
    sendChangeMessageNow();
}

void EqualizerPlugin::sendChangeMessageNow()
{
    changeBroadcaster.sendChangeMessage();
}

void EqualizerPlugin::timerCallback()
{
    sendChangeMessageNow();
    // JUCE timers repeat until stopped, and one late message is all that is wanted.
    stopTimer();
    lastChangeMessageTime.store (juce::Time::currentTimeMillis());
}

void EqualizerPlugin::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The output gain has no wrapper to request the message, so its changes join the throttle
    // here. The preset is marked modified when the throttled message arrives, not at the moment a
    // parameter is set.
    if (source == outputGain)
        requestChangeMessage();
    else if (source == &changeBroadcaster)
        setActivePresetModified (true);
}

//==============================================================================
void EqualizerPlugin::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The bands reset their kernels under their own locks: the callback lock comes first.
    const juce::ScopedLock sl (getCallbackLock());
    VXAudioProcessor::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
}

//==============================================================================
EqualizerPlugin::OldStylePluginParameterWrapper::OldStylePluginParameterWrapper (EqualizerPlugin& owner, int parameterIndex)
    : processor (owner), index (parameterIndex)
{
}

float EqualizerPlugin::OldStylePluginParameterWrapper::getValue() const
{
    if (index == placeholderParameterIndex)
        return processor.getPlaceholderValue();

    const auto slot = BandSlot::slotOfParameter (index);
    // The wrapper keeps no value of its own. The band's plain value is the only copy, so changes
    // made directly to a band, as by a reset, show up here without any syncing.
    return (float) BandSlot::hostValueFromPlain (slot, processor.getBand (BandSlot::bandOfParameter (index)).getPlainValue (slot));
}

void EqualizerPlugin::OldStylePluginParameterWrapper::setValue (float newValue)
{
    if (index == placeholderParameterIndex)
    {
        processor.setPlaceholderValue (newValue);
    }
    else
    {
        const auto slot = BandSlot::slotOfParameter (index);
        auto& band = processor.getBand (BandSlot::bandOfParameter (index));

        // A recount is requested only when setPlainValue returns true, whereas the change message
        // below follows every call.
        if (band.setPlainValue (slot, BandSlot::plainFromHostValue (slot, (double) newValue)))
            processor.markBandsChanged();
    }

    processor.requestChangeMessage();
}

float EqualizerPlugin::OldStylePluginParameterWrapper::getDefaultValue() const
{
    return processor.getDefaultParameterValue (index);
}

juce::String EqualizerPlugin::OldStylePluginParameterWrapper::getName (int maximumStringLength) const
{
    if (index == placeholderParameterIndex)
        return "-";

    // Bands are numbered from 1 for the user: index 17 is band 1, slot 0 and reads "Band 2"
    // followed by the slot's name. The slot names lie in the filter type table, starting at
    // firstSlotNameIndex.
    const auto name = "Band " + juce::String (BandSlot::bandOfParameter (index) + 1) + " "
                    + juce::String (filterTypeNames[firstSlotNameIndex + BandSlot::slotOfParameter (index)]);
    // A length of 0 or less means no limit.
    return maximumStringLength > 0 ? name.substring (0, maximumStringLength) : name;
}

juce::String EqualizerPlugin::OldStylePluginParameterWrapper::getText (float normalisedValue, int) const
{
    if (index == placeholderParameterIndex)
        return "-";

    if (! BandSlot::isBandParameter (index))
        return {};

    const auto slot = BandSlot::slotOfParameter (index);
    const auto plain = BandSlot::plainFromHostValue (slot, (double) normalisedValue);

    switch (slot)
    {
        case BandSlot::filterType:
            return getFilterTypeName ((int) plain);

        case BandSlot::frequency:
            // Decimals shrink as the number grows: 70 reads "70.00Hz", 250 reads "250.0Hz" and
            // 1500 reads "1.50kHz".
            if (plain >= 1000.0)
                return juce::String (plain / 1000.0, 2) + "kHz";

            return juce::String (plain, plain >= 100.0 ? 1 : 2) + "Hz";

        case BandSlot::gain:
            return juce::String (plain, plain >= 10.0 ? 1 : 2) + "dB";

        case BandSlot::bandwidth:
            return juce::String (plain, 2) + "Oct.";

        case BandSlot::q:
        case BandSlot::slope:
        case BandSlot::rippleDb:
        case BandSlot::stopDb:
        case BandSlot::transitionWidth:
            return juce::String (plain, 2);

        case BandSlot::order:
            return juce::String ((int) plain);

        case BandSlot::msMode:
            return getMsModeName ((int) plain);

        case BandSlot::bypass:
            return normalisedValue > 0.5f ? "Off (bypassed)" : "On";

        default:
            return "-";
    }
}

float EqualizerPlugin::OldStylePluginParameterWrapper::getValueForText (const juce::String& text) const
{
    const auto value = normaliseParameterValue (index, (float) text.getDoubleValue());
    // Band parameters are held in the host's 0 .. 1 range, while the placeholder keeps whatever
    // value it is given.
    return index == placeholderParameterIndex ? value : juce::jlimit (0.0f, 1.0f, value);
}

//==============================================================================
EqualizerPlugin::GainQLink::GainQLink (EqualizerPlugin& owner, int bandIndex)
    : processor (owner), band (bandIndex)
{
    // Takes the starting values, so that the first update compares against the state at creation
    // and does not see a move.
    refresh();
}

float EqualizerPlugin::GainQLink::readValue (int parameterIndex) const
{
    const auto* parameter = processor.getParameters()[parameterIndex];
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void EqualizerPlugin::GainQLink::update()
{
    // Works with the mode cached at the last refresh, so a newly chosen link first applies to the
    // move after the next update.
    if (cachedMode == proportional || cachedMode == inverse)
    {
        const auto sign = cachedMode == proportional ? 1.0f : -1.0f;
        const auto gainIndex = BandSlot::parameterIndex (band, BandSlot::gain);
        const auto qIndex = BandSlot::parameterIndex (band, BandSlot::q);

        // Exactly one of the two must have moved; if both did, as after a preset load, neither is
        // adjusted. With gain 0.50 and Q 0.30 cached, a Q moved to 0.40 takes the gain to 0.60
        // when proportional and to 0.40 when inverse.
        if (readValue (gainIndex) == cachedGain && readValue (qIndex) != cachedQ)
        {
            processor.beginParameterGesture (gainIndex);
            processor.setParameterNotifyingHost (gainIndex, juce::jlimit (0.0f, 1.0f, cachedGain + sign * (readValue (qIndex) - cachedQ)));
        }

        // Cannot fire after the block above has run, because the Q then still differs from its
        // cached value.
        if (readValue (gainIndex) != cachedGain && readValue (qIndex) == cachedQ)
        {
            processor.beginParameterGesture (qIndex);
            processor.setParameterNotifyingHost (qIndex, juce::jlimit (0.0f, 1.0f, cachedQ + sign * (readValue (gainIndex) - cachedGain)));
        }
    }

    // Adopts the new pair, including the value just written, so that the next update does not take
    // the link's own change for a user's move.
    refresh();
}

void EqualizerPlugin::GainQLink::refresh()
{
    cachedMode = getGainQLinkMode (processor.getConfiguration(), band);
    cachedGain = readValue (BandSlot::parameterIndex (band, BandSlot::gain));
    cachedQ = readValue (BandSlot::parameterIndex (band, BandSlot::q));
}

//==============================================================================
EqualizerPlugin::ResetJob::ResetJob (EqualizerPlugin& owner, bool setDefaultBands, int countdownSamples, float fadeInSeconds)
    : processor (owner), toDefaults (setDefaultBands), fadeIn (fadeInSeconds), jobsWaiting (owner.resetJobsWaiting)
{
    countdown = countdownSamples;
    // Counted when the job is made, before it can be reached, so the count never lags behind the
    // audio thread.
    processor.resetJobQueued();
}

EqualizerPlugin::ResetJob::~ResetJob()
{
    // Each job leaves the count exactly once: here if it was dropped unrun, otherwise when its
    // reset was reached.
    if (! executed)
        jobsWaiting->fetch_sub (1);
}

void EqualizerPlugin::ResetJob::execute()
{
    executed = true;
    processor.resetJobReachedFromAudioThread (toDefaults, fadeIn);
}

//==============================================================================
void EqualizerPlugin::resetJobQueued()
{
    // Counts before starting the timer; the other way round, a tick in between could find nothing
    // waiting and stop it.
    resetJobsWaiting->fetch_add (1);
    reachedResetTimer->startTimer (ReachedResetTimer::intervalMilliseconds);
}

void EqualizerPlugin::resetJobReachedFromAudioThread (bool toDefaultBands, float fadeInSeconds) noexcept
{
    // The ring holds more than the job queue can; only when no message loop has taken
    // the reached resets for a long time does a later one find no room, and is dropped.
    reachedResets.push ({ toDefaultBands, fadeInSeconds });
    // Must stay after the push, since the timer stops once it sees a zero count and then an empty
    // ring. A reset that found no room is counted down as well, so it cannot keep the timer
    // running.
    resetJobsWaiting->fetch_sub (1);
}

void EqualizerPlugin::runReachedResetsOnMessageThread()
{
    float fadeInSeconds = 0.0f;

    {
        // Held while the resets run, not just while they are taken out, so two callers cannot mix
        // their band changes.
        const juce::ScopedLock sl (reachedResetsLock);

        while (! reachedResets.isEmpty())
        {
            const auto reached = reachedResets.pop();

            if (reached.toDefaultBands)
                setDefaultBands();
            else
                clearBands();

            // Several resets share one fade-in, the longest: 0.05 s and 0.2 s together queue a
            // single job of 0.2 s.
            fadeInSeconds = juce::jmax (fadeInSeconds, reached.fadeInSeconds);
        }
    }

    // The new bands' kernels are handed over now: the output comes back once they have
    // taken over from the old ones.
    if (fadeInSeconds > 0.0f)
        addJob (std::make_unique<FadeInWithNewKernelsJob> (*this, fadeInSeconds));
}

EqualizerPlugin::FadeInWithNewKernelsJob::FadeInWithNewKernelsJob (EqualizerPlugin& owner, float fadeInSeconds)
    : processor (owner), seconds (fadeInSeconds)
{
}

void EqualizerPlugin::FadeInWithNewKernelsJob::execute()
{
    processor.armedFadeInSeconds = seconds;
    // The wait is kept in samples because the audio thread counts it down block by block. Both
    // fields are plain values guarded by the callback lock that jobs run under, and a later job
    // replaces a fade-in still armed.
    processor.armedFadeInWaitLeft = (int) (processor.getSampleRate() * longestWaitSeconds);
}

bool EqualizerPlugin::isWaitingForResets() const
{
    // The timer itself is the record: it starts when a job is made and stops at the first tick
    // that finds no job waiting and the ring empty.
    return reachedResetTimer->isTimerRunning();
}

EqualizerPlugin::SetParameterAsOriginalValueNotifyingHostJob::SetParameterAsOriginalValueNotifyingHostJob (
    EqualizerPlugin& owner, int index, float plain, int countdownSamples)
    : processor (owner), parameterIndex (index), plainValue (plain)
{
    countdown = countdownSamples;
}

void EqualizerPlugin::SetParameterAsOriginalValueNotifyingHostJob::execute()
{
    // The plain value, such as a frequency in Hz, becomes a host value only when the job runs.
    processor.setParameterNotifyingHost (parameterIndex, normaliseParameterValue (parameterIndex, plainValue));
}
} // namespace VxLib
