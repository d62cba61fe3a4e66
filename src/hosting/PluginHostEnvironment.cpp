/*
 * Holds the plug-in formats and the known plug-in list, mirrors that list into the settings, and
 * keeps the audio device state in a file beside them. The constructor loads the stored list before
 * it starts listening; from then on the list's change messages lead to a store. The destructor
 * stops listening, then saves the device state and closes the device. Settings and device manager
 * may each be null, and the work that needs them is then skipped.
 */
#include "hosting/PluginHostEnvironment.h"

#include "foundation/StoredFileWriter.h"
#include "foundation/XmlText.h"
#include "hosting/HostingKeys.h"
#include "hosting/InternalPluginFormat.h"
#include "hosting/VLMAudioPluginFormat.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace VxLib
{
PluginHostEnvironment::PluginHostEnvironment (juce::AudioDeviceManager* devices, MultiProcessPropertiesFileWrapper* settingsToUse,
                                              PluginHostEnvironmentCallback* callbackToUse)
    : deviceManager (devices),
      settings (settingsToUse),
      callback (callbackToUse),
      scanExecutable (juce::File::getSpecialLocation (juce::File::currentExecutableFile))
{
   #if JUCE_PLUGINHOST_VST3
    formatManager.addFormat (new juce::VST3PluginFormat());
   #endif
    formatManager.addFormat (new InternalPluginFormat());

    reloadKnownPluginsIfChanged();
    // Registered after the load: a list without listeners sends no change message, so filling it
    // from the settings does not write it straight back.
    knownPluginList.addChangeListener (this);

    if (settings != nullptr)
        deadMansPedalFile = settings->getFile().getSiblingFile (HostingKeys::deadMansPedalFileName);
}

PluginHostEnvironment::~PluginHostEnvironment()
{
    knownPluginList.removeChangeListener (this);

    // Without settings an empty File is passed, which skips the writing but still closes the
    // device.
    if (deviceManager != nullptr)
        saveAudioDeviceState (*deviceManager, settings != nullptr ? settings->getFile() : juce::File());
}

void PluginHostEnvironment::addFormat (std::unique_ptr<juce::AudioPluginFormat> format)
{
    if (format != nullptr)
        formatManager.addFormat (format.release());
}

//==============================================================================
void PluginHostEnvironment::changeListenerCallback (juce::ChangeBroadcaster*)
{
    storeKnownPluginList();
}

void PluginHostEnvironment::storeKnownPluginList()
{
    if (settings == nullptr)
        return;

    // Merged with what the scanning child or another process stored meanwhile; this
    // process's other unsaved values are saved with it, never reverted.
    const auto xml = knownPluginList.createXml();
    settings->setValue (HostingKeys::pluginList, xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

// Compares nothing, whatever the list held before: stored text that parses replaces the entries
// and the blacklist, and a missing or malformed value leaves both alone. A scan calls this after
// each child run, once the settings are read again.
void PluginHostEnvironment::reloadKnownPluginsIfChanged()
{
    if (settings == nullptr)
        return;

    // The list comes from a file another process writes: parse it as outside text.
    const auto xml = XmlText::parseDocument (settings->getValue (HostingKeys::pluginList));

    if (xml != nullptr)
        knownPluginList.recreateFromXml (*xml);
}

juce::PluginDescription PluginHostEnvironment::makeEqualizerDescription()
{
    return VLMAudioPluginFormat::makeDescription ("Tovenna Equalizer", "VLM_Equalizer_Plugin_Internal");
}

void PluginHostEnvironment::repairKnownPluginList()
{
    for (auto& type : knownPluginList.getTypes())
    {
        // The empty identifier marks the old entry; the one added below has an identifier and is
        // not matched. getTypes returns a copy, so removing inside the loop does not disturb it.
        if (type.name == "Tovenna Equalizer" && type.manufacturerName == "Velmora" && type.fileOrIdentifier.isEmpty())
        {
            knownPluginList.removeType (type);
            break;
        }
    }

    // addType overwrites an entry with the same identifier and unique id, so repeating this at
    // each start does not pile up equalizers.
    knownPluginList.addType (makeEqualizerDescription());
}

//==============================================================================
void PluginHostEnvironment::showAudioMidiSetup (juce::Component* owner)
{
    if (deviceManager == nullptr)
        return;

    if (callback != nullptr)
        callback->audioSetupAboutToOpen (owner);

    auto selector = createAudioMidiSetup();

    juce::DialogWindow::LaunchOptions options;
    // The unique_ptr keeps ownership, and runModal returns only after the dialog has closed, so
    // the selector outlives its window.
    options.content.setNonOwned (selector.get());
    options.dialogTitle = "Audio/Midi Setup";
    options.dialogBackgroundColour = juce::LookAndFeel::getDefaultLookAndFeel()
                                         .findColour (juce::ResizableWindow::backgroundColourId);
    options.componentToCentreAround = owner != nullptr && owner->isShowing() ? owner : nullptr;
    options.useNativeTitleBar = false;
    options.resizable = false;

   #if JUCE_MODAL_LOOPS_PERMITTED
    options.runModal();
   #endif
}

std::unique_ptr<AudioMidiSetupComponent> PluginHostEnvironment::createAudioMidiSetup() const
{
    if (deviceManager == nullptr)
        return {};

    auto selector = std::make_unique<AudioMidiSetupComponent> (*deviceManager, minInputChannels, maxInputChannels,
                                                               minOutputChannels, maxOutputChannels);
    selector->setSize (500, 450);
    return selector;
}

//==============================================================================
void saveAudioDeviceState (juce::AudioDeviceManager& deviceManager, const juce::File& settingsFile)
{
    // createStateXml returns null while no setup was explicitly chosen; an existing state file
    // then stays untouched.
    if (auto xml = deviceManager.createStateXml(); xml != nullptr && settingsFile != juce::File())
    {
        // The channel lists of a choice are what the device reported as active right after it
        // opened. A JACK device reports the ports the server shows connected, and the server
        // may show the connections it was just asked for only a period later: the choice would
        // be kept with no channels. By now the device reports the channels it plays.
        if (auto* device = deviceManager.getCurrentAudioDevice())
        {
            // Only attributes already present are replaced: a setup on default channels has none,
            // and adding one would pin it to a fixed list. The text is binary with the highest
            // channel first, so channels 0 and 1 give "11" and channel 1 alone gives "10".
            const auto keepActive = [&xml] (const char* attribute, const juce::BigInteger& active)
            {
                if (xml->hasAttribute (attribute) && ! active.isZero())
                    xml->setAttribute (attribute, active.toString (2));
            };

            keepActive ("audioDeviceInChans", device->getActiveInputChannels());
            keepActive ("audioDeviceOutChans", device->getActiveOutputChannels());
        }

        // The device opens with its defaults next time; the reason goes to the log.
        const auto written = StoredFileWriter::replaceWithText (settingsFile.getSiblingFile (HostingKeys::audioDeviceStateFileName), xml->toString());

        if (written.failed())
            juce::Logger::writeToLog ("The audio device settings were not saved. " + written.getErrorMessage());
    }

    // Must come last, because the active channels above are read from the open device.
    deviceManager.closeAudioDevice();
}

std::unique_ptr<juce::XmlElement> loadAudioDeviceState (const juce::File& settingsFile)
{
    if (settingsFile == juce::File())
        return {};

    const auto stateFile = settingsFile.getSiblingFile (HostingKeys::audioDeviceStateFileName);

    // A first start without the file is normal and returns null unlogged. A link whose target is
    // gone fails exists() too, but goes on to the read so that its failure is logged.
    if (! stateFile.exists() && ! stateFile.isSymbolicLink())
        return {};

    juce::String text;

    if (const auto read = XmlText::loadFile (stateFile, text, maxAudioDeviceStateBytes); read.failed())
    {
        juce::Logger::writeToLog ("The saved audio device settings were not used. " + read.getErrorMessage());
        return {};
    }

    return XmlText::parseDocument (text);
}
} // namespace VxLib
