/*
 * Sets up and tears down the base processor's timers, control thread and callbacks, and answers
 * its smaller requests: channel labels, bus layouts, notices, track details and diagnostics.
 * Notices and editor messages follow one path: the text is stored under the message lock, a
 * broadcaster signals the change, and a reader later takes the text out, which removes it. The
 * helpers hold references to the processor, so the destructor stops them before the members they
 * use go away.
 */
#include "processor/ProcessorInternals.h"

#include "foundation/IppLayer.h"
#include "foundation/PluginProperties.h"
#include "foundation/ThreadStop.h"
#include "foundation/ValueTreeStream.h"
#include "processor/VersionCheckerNonModal.h"

namespace VxLib
{
namespace
{
constexpr int midiBufferReserveBytes = 2048;
constexpr int freshStateMilliseconds = 4000;
constexpr int queueControlStopMilliseconds = 3000;
} // namespace

//==============================================================================
VXAudioProcessor::VXAudioProcessor (const BusesProperties& buses)
    : juce::AudioProcessor (buses),
      creationTimeMs (juce::Time::currentTimeMillis())
{
    // Only created here; the constructor does not start it.
    parameterRefreshTimer = std::make_unique<OneShotTimer> ([this] { refreshParameters(); });
    gestureTimer = std::make_unique<ParameterGestureTimer> (*this);
    freshStateTimer = std::make_unique<OneShotTimer> ([this] { stateIsFresh = false; });
    // The flag starts out true, so isStateFresh() answers true for the first 4000 ms unless
    // something else clears it sooner.
    freshStateTimer->start (freshStateMilliseconds);
    openGLErrorTimer = std::make_unique<OneShotTimer> ([this]
    {
        // getPluginProperties is pure virtual in this class, so it may be called when the timer
        // fires but not from the constructor itself. Both the properties and their file may be
        // null.
        if (auto* properties = getPluginProperties(); properties != nullptr && properties->propertiesFile != nullptr)
            properties->propertiesFile->setValue (Keys::OpenGLErrorIndicatorFlag.toString(), true);
    });
    audioPathNotices = std::make_unique<AudioPathNotices> (*this);

    // The base members are initialised by now, but the subclass is not yet constructed while this
    // thread starts.
    queueControlThread = std::make_unique<QueueControlThread> (*this);
    queueControlThread->startThread();

    presetStatePoll = std::make_unique<PresetStatePoll> (*this);
    internalCallbacks = std::make_unique<InternalCallbacks> (*this);

    // Reserved now so that slicing and delaying events does not allocate on the audio thread.
    for (auto* buffer : { &midiSlice, &midiSplitA, &midiSplitB, &midiPending, &midiNext, &midiIncoming })
        buffer->ensureSize (midiBufferReserveBytes);

    ensureIppInitialised();

    // The callback reaches pure virtual methods such as getProductName, so it must not run before
    // the concrete processor is complete.
    diagnostics.registerProvider ("Plugin", this, [this] { return getDiagnosticsText(); });
}

VersionCheckerNonModal& VXAudioProcessor::getVersionChecker()
{
    // Made on demand because the product name and version come from the subclass and are not
    // available in the base constructor. There is no lock around the test, so concurrent first
    // calls would race.
    if (versionChecker == nullptr)
        versionChecker = std::make_unique<VersionCheckerNonModal> (getProductName(), getVersionString());

    return *versionChecker;
}

VXAudioProcessor::~VXAudioProcessor()
{
    parameterRefreshTimer->stop();
    // Listeners hear of the deletion while the base members still exist; the subclass part has
    // already been destroyed.
    notifyDeletionListeners();
    internalCallbacks.reset();
    presetStatePoll.reset();

    // The control thread runs queued jobs and deletes executed ones, so it has to end before its
    // object is released and before the remaining jobs are cleared below.
    stopThreadPromptly (*queueControlThread, queueControlStopMilliseconds);
    queueControlThread.reset();

    freshStateTimer->stop();
    gestureTimer->stopTimer();
    audioPathNotices.reset();

    // Jobs still queued, and the current one, are deleted without being executed.
    deleteRetiredJobs();
}

//==============================================================================
juce::String VXAudioProcessor::channelDisplayName (const juce::String& preparedName, int index, bool shortForm)
{
    // Examples: "SC:R" becomes "Sidechain Right", or "SC:R" in short form; "Ls" at index 4 becomes
    // "Ls (5)", or just "Ls". Indexes count from 0, displayed numbers from 1.
    const auto number = juce::String (index + 1);
    const auto isSidechain = preparedName.startsWith ("SC:");
    const auto prefix = isSidechain ? juce::String (shortForm ? "SC:" : "Sidechain ") : juce::String();
    const auto name = isSidechain ? preparedName.substring (3) : preparedName;

    static const std::pair<const char*, const char*> knownNames[] = { { "L", "Left" }, { "R", "Right" }, { "M", "Mono" }, { "C", "Center" } };

    // The match ignores case and returns the table's spelling, so "l" is shown as "L" or "Left".
    for (const auto& [shortName, longName] : knownNames)
        if (name.equalsIgnoreCase (shortName))
            return prefix + (shortForm ? shortName : longName);

    // Without a prepared name the position decides: the first two channels are taken as left and
    // right, and index 2 becomes "Channel 3", or "3" in short form.
    if (name.isEmpty())
    {
        if (index == 0)
            return shortForm ? "L" : "Left";

        if (index == 1)
            return shortForm ? "R" : "Right";

        return prefix + (shortForm ? number : "Channel " + number);
    }

    return prefix + (shortForm ? name : name + " (" + number + ")");
}

juce::String VXAudioProcessor::getInputChannelDisplayName (int index, bool shortForm) const
{
    juce::String name;

    {
        // The lock covers only the copy, so prepare can swap in new lists while the label is being
        // formatted. An index outside the list yields an empty name, which then gets a label from
        // its position.
        const juce::ScopedLock sl (channelNamesLock);
        name = inputChannelNames[index];
    }

    return channelDisplayName (name, index, shortForm);
}

juce::String VXAudioProcessor::getOutputChannelDisplayName (int index, bool shortForm) const
{
    juce::String name;

    {
        const juce::ScopedLock sl (channelNamesLock);
        name = outputChannelNames[index];
    }

    return channelDisplayName (name, index, shortForm);
}

bool VXAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // With free layouts only the channel counts are limited; input and output may differ, and
    // either may be empty.
    if (allowsAnyChannelLayout())
        return in.size() <= getMaxNumInputChannels() && out.size() <= getMaxNumOutputChannels();

    // This compares channel sets, not just counts, so two sets of equal size but different
    // speakers are refused. The one permitted difference is one channel in and two out, if the
    // subclass allows it.
    if (in != out && ! (allowsMonoToStereo() && in.size() == 1 && out.size() == 2))
        return false;

    // On this path a layout without main inputs is refused, which also rules out matching empty
    // input and output sets.
    if (in.size() == 0 || in.size() > getMaxNumInputChannels() || out.size() > getMaxNumOutputChannels())
        return false;

    layoutAccepted (layouts);
    return true;
}

//==============================================================================
void VXAudioProcessor::postMessage (const juce::String& text)
{
    // takeOldestNotice returns an empty text to mean that nothing is waiting, so an empty notice
    // must not enter the list.
    if (text.isEmpty())
        return;

    {
        const juce::ScopedLock sl (messageLock);
        notices.add (text);
    }

    // Sent after the lock is released, so the lock is held only for the list change.
    noticeBroadcaster.sendChangeMessage();
}

juce::String VXAudioProcessor::takeOldestNotice()
{
    // What the audio path recorded and the message thread has not written yet comes first.
    postAudioPathNotices();

    const juce::ScopedLock sl (messageLock);

    if (notices.isEmpty())
        return {};

    // Copied before the removal shifts the list. With "A" and "B" waiting, this call returns "A"
    // and the next one "B".
    const auto oldest = notices[0];
    notices.remove (0);
    return oldest;
}

void VXAudioProcessor::postEditorMessage (const juce::String& text)
{
    {
        const juce::ScopedLock sl (messageLock);
        editorMessages.add (text);
    }

    editorMessageBroadcaster.sendChangeMessage();
}

juce::StringArray VXAudioProcessor::takeEditorMessages()
{
    const juce::ScopedLock sl (messageLock);
    juce::StringArray taken;
    // Swapping with an empty array empties the shared list in one step under the lock, so each
    // message is handed out once and none added meanwhile is lost.
    taken.swapWith (editorMessages);
    return taken;
}

void VXAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // Name and colour change under one lock, so a reader holding it cannot see the new name with
    // the old colour.
    const juce::ScopedLock sl (trackLock);
    trackName = properties.name;
    trackColour = properties.colour.getARGB();
}

juce::String VXAudioProcessor::getTrackName() const
{
    const juce::ScopedLock sl (trackLock);
    return trackName;
}

//==============================================================================
juce::String VXAudioProcessor::getVersionDescription() const
{
    // Each format name brings its own leading space, so an undefined or LV2 wrapper adds nothing.
    // Version "1.2.3" as VST3 begins "v1.2.3 R VST3 64i".
    juce::String format;

    switch (wrapperType)
    {
        case wrapperType_VST:         format = " VST"; break;
        case wrapperType_VST3:        format = " VST3"; break;
        case wrapperType_AudioUnit:   format = " AU"; break;
        case wrapperType_AudioUnitv3: format = " AU3"; break;
        case wrapperType_AAX:         format = " AAX"; break;
        case wrapperType_Standalone:  format = " StandAlone"; break;
        case wrapperType_Unity:       format = " Unity"; break;
        case wrapperType_Undefined:
        case wrapperType_LV2:
        default:                      break;
    }

    return "v" + getVersionString() + " R" + format + " 64" + "i" + " " + " internal"
         + " " + juce::SystemStats::getJUCEVersion().replace ("JUCE", "J");
}

void VXAudioProcessor::startOpenGLErrorDetection()
{
    // The flag is written only when this timer runs out; if the process ends sooner, the timer
    // leaves the stored value untouched.
    openGLErrorTimer->start (openGLErrorDetectionMs);
}

bool VXAudioProcessor::isOpenGLErrorDetectionRunning() const
{
    return openGLErrorTimer->isRunning();
}

juce::String VXAudioProcessor::getDiagnosticsText()
{
    const auto yesNo = [] (bool value) { return juce::String (value ? "yes" : "no"); };
    auto* properties = getPluginProperties();
    auto* file = properties != nullptr ? properties->propertiesFile.get() : nullptr;

    // The subclass's default applies only when the file exists but lacks the key. Without a
    // settings file both OpenGL lines read "no".
    const auto openGL = file != nullptr && file->getBoolValue ("OpenGLEnabled", isOpenGLEnabledByDefault());
    const auto openGLChecked = file != nullptr && file->getBoolValue ("OpenGLChecked", false);

    juce::MemoryBlock state;
    // The state is serialised and then parsed back, so the report shows what the binary stream
    // really contains. If it does not parse as a tree, the XML part stays empty and the other
    // lines still appear.
    writeState (state);
    juce::String stateXml;

    if (const auto tree = ValueTreeStream::read (state.getData(), state.getSize()); tree.isValid())
        if (const auto xml = tree.createXml())
            stateXml = xml->toString();

    return "ProductID:" + getProductName() + "\n"
         + "Version:" + getVersionDescription() + "\n"
         + "OpenGL:" + yesNo (openGL) + "\n"
         + "OpenGL-Check:" + yesNo (openGLChecked) + "\n"
         + "Plugin State:" + "\n"
         + stateXml + "\n";
}
} // namespace VxLib
