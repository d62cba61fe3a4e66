#pragma once

#include <juce_core/juce_core.h>

#include <array>

/*  The keys of value-tree types and properties, settings, component properties and
    drag descriptions that the whole program shares.

    Every text here reaches project files, processor state, settings files or skins:
    it is written exactly as it is stored, misspellings included ("AnalzerMode",
    "StrechLayout", "ShineTrough"). Never correct one; old files would stop loading.

    Each constant carries the name of its text. The row-layout keys drop their
    surrounding double underscores, which C++ reserves for the implementation.

    The keys are inline variables, so any static initialiser in a file that includes
    this header may already use them, and every file shares one object per text.
    They are pooled once, so comparing one with a property name compares pointers.
    Immutable after start-up: any thread, the audio thread included, may read them.
*/
namespace VxLib::Keys
{
// Shared by every subsystem: the aux send's number and display name in processor state.
inline const juce::Identifier id { "id" };
inline const juce::Identifier displayName { "displayName" };

// Application shell, project, hosting and main window.
inline const juce::Identifier HostWindowOpen { "HostWindowOpen" };
inline const juce::Identifier PluginHost { "PluginHost" };
inline const juce::Identifier AudioFileTree { "AudioFileTree" };

// An audio buffer stored in a value tree.
inline const juce::Identifier SampleData { "SampleData" };
inline const juce::Identifier NumChannels { "NumChannels" };
inline const juce::Identifier NumSamples { "NumSamples" };

// Processor state of the internal processors and their editors' settings.
inline const juce::Identifier VXAudioProcessorData { "VXAudioProcessorData" };
inline const juce::Identifier Parameters { "Parameters" };
inline const juce::Identifier activePreset { "activePreset" };
inline const juce::Identifier activePresetModified { "activePresetModified" };
inline const juce::Identifier PresetDescription { "PresetDescription" };
inline const juce::Identifier activeAudioChannels { "activeAudioChannels" };
inline const juce::Identifier forceAudioUnitHighResolution { "forceAudioUnitHighResolution" };
inline const juce::Identifier firstReconstructedVersionNumberID { "firstReconstructedVersionNumberID" };
inline const juce::Identifier AuxSendState { "AuxSendState" };
inline const juce::Identifier AuxSendIsActive { "AuxSendIsActive" };
inline const juce::Identifier topBarVisible { "topBarVisible" };
inline const juce::Identifier bottomBarVisible { "bottomBarVisible" };
inline const juce::Identifier leftBarVisible { "leftBarVisible" };
inline const juce::Identifier rightBarVisible { "rightBarVisible" };
inline const juce::Identifier OpenGLEnabled { "OpenGLEnabled" };
inline const juce::Identifier OpenGLChecked { "OpenGLChecked" };
inline const juce::Identifier OpenGLErrorIndicatorFlag { "OpenGLErrorIndicatorFlag" };

// Equalizer configuration and settings file.
inline const juce::Identifier Configuration { "Configuration" };
inline const juce::Identifier ShowPhase { "ShowPhase" };
inline const juce::Identifier ShowSlider { "ShowSlider" };
inline const juce::Identifier AnalyzerInOnInGUI { "AnalyzerInOnInGUI" };
inline const juce::Identifier GuiWidth2 { "GuiWidth2" };
inline const juce::Identifier GuiHeight2 { "GuiHeight2" };
inline const juce::Identifier StrechLayout { "StrechLayout" };
/** Only a prefix: the stored property carries the band number, see gainQLinkForBand(). */
inline const juce::Identifier GainQLink { "GainQLink" };
inline const juce::Identifier FactoryPresetHash { "FactoryPresetHash" };
inline const juce::Identifier AnalyzerDefaultSettingsData { "AnalyzerDefaultSettingsData" };
inline const juce::Identifier DisplayMinDbDefault { "DisplayMinDbDefault" };
inline const juce::Identifier DisplayMaxDbDefault { "DisplayMaxDbDefault" };
inline const juce::Identifier Appearance { "Appearance" };
/** Only prefixes: "FilterBand_" + band number, "MsCh" + channel pair number. */
inline const juce::Identifier FilterBand { "FilterBand_" };
inline const juce::Identifier MsCh { "MsCh" };

/** The per-band gain/Q link property: "GainQLink" followed by the band number in decimal.
    Builds and pools the text on each call: not for the audio thread. */
inline juce::Identifier gainQLinkForBand (int band)
{
    return juce::Identifier (GainQLink.toString() + juce::String (band));
}

// Spectrum analyser configuration. Note "ActivePresetModified" differs from the
// processor's "activePresetModified" by case alone: they are two keys.
inline const juce::Identifier SpectrumAnalyzerConfiguration { "SpectrumAnalyzerConfiguration" };
inline const juce::Identifier SpectrumAnalyzerConfigurationResistant { "SpectrumAnalyzerConfigurationResistant" };
inline const juce::Identifier ChannelColourArray { "ChannelColourArray" };
inline const juce::Identifier ActivePresetName { "ActivePresetName" };
inline const juce::Identifier ActivePresetModified { "ActivePresetModified" };
inline const juce::Identifier FrozenState { "FrozenState" };
inline const juce::Identifier FrozenMagnitudeBuffer { "FrozenMagnitudeBuffer" };
inline const juce::Identifier FrozenHoldBuffer { "FrozenHoldBuffer" };
inline const juce::Identifier FrozenRMSBuffer { "FrozenRMSBuffer" };
inline const juce::Identifier Frozen { "Frozen" };

inline const juce::Identifier NumInputChannels { "NumInputChannels" };
inline const juce::Identifier WhichInputChannelsToUse { "WhichInputChannelsToUse" };
inline const juce::Identifier IsMidOrSideProcessing { "IsMidOrSideProcessing" };
inline const juce::Identifier CorrespondingMidOrSideChannelID { "CorrespondingMidOrSideChannelID" };
inline const juce::Identifier AttackSpeed { "AttackSpeed" };
inline const juce::Identifier ReleaseSpeed { "ReleaseSpeed" };
inline const juce::Identifier HoldOn { "HoldOn" };
inline const juce::Identifier HoldSpeed { "HoldSpeed" };
inline const juce::Identifier HoldTime { "HoldTime" };
inline const juce::Identifier RMSOn { "RMSOn" };
inline const juce::Identifier RMSIntegration { "RMSIntegration" };
inline const juce::Identifier RMSSinusWeighted { "RMSSinusWeighted" };
inline const juce::Identifier AnalzerMode { "AnalzerMode" };
inline const juce::Identifier FFTWindow { "FFTWindow" };
inline const juce::Identifier BandsPerOctave { "BandsPerOctave" };
inline const juce::Identifier BandWidth { "BandWidth" };
inline const juce::Identifier FilterSteepness { "FilterSteepness" };
inline const juce::Identifier DefaultFFTSizePowerOfTwo { "DefaultFFTSizePowerOfTwo" };
inline const juce::Identifier FFTSizePowerOfTwo { "FFTSizePowerOfTwo" };
inline const juce::Identifier TimeBufferDivisor { "TimeBufferDivisor" };
inline const juce::Identifier ShowPinkNoiseAsFlatFrequencyResponse { "ShowPinkNoiseAsFlatFrequencyResponse" };
inline const juce::Identifier FrequencyResponseCompensationPerOctave { "FrequencyResponseCompensationPerOctave" };
inline const juce::Identifier DefaultTimeBufferInMS { "DefaultTimeBufferInMS" };
inline const juce::Identifier TimeBufferInMS { "TimeBufferInMS" };
inline const juce::Identifier IsTimeBufferDefinedInMS { "IsTimeBufferDefinedInMS" };
inline const juce::Identifier MinimunPitchDistancesInHalftonesOfDetectedFrequencies { "MinimunPitchDistancesInHalftonesOfDetectedFrequencies" };
inline const juce::Identifier NumberOfPeakFrequenciesToDetect { "NumberOfPeakFrequenciesToDetect" };
inline const juce::Identifier Smoothing { "Smoothing" };
inline const juce::Identifier SmoothingAvg { "SmoothingAvg" };
inline const juce::Identifier FrequencyPeakHold { "FrequencyPeakHold" };
inline const juce::Identifier DisplayMinDb { "DisplayMinDb" };
inline const juce::Identifier DisplayMaxDb { "DisplayMaxDb" };
inline const juce::Identifier AutoAdjustMinMaxDbID { "AutoAdjustMinMaxDbID" };
inline const juce::Identifier DefaultBrightness { "DefaultBrightness" };
inline const juce::Identifier Brightness { "Brightness" };
inline const juce::Identifier ShowContour { "ShowContour" };
inline const juce::Identifier MixColours { "MixColours" };
inline const juce::Identifier ThreeDEffectID { "ThreeDEffectID" };
inline const juce::Identifier ShineTrough { "ShineTrough" };
inline const juce::Identifier GapSize { "GapSize" };
inline const juce::Identifier ShowFrequencyCoordinates { "ShowFrequencyCoordinates" };
inline const juce::Identifier ShowLevelCoordinates { "ShowLevelCoordinates" };
inline const juce::Identifier ShowStatisticalData { "ShowStatisticalData" };
inline const juce::Identifier ChannelCombinerMode { "ChannelCombinerMode" };

/** The analyser configuration's plain properties in the order the analyser handles them. */
inline constexpr std::array<const juce::Identifier*, 44> analyzerConfigurationProperties {
    &NumInputChannels, &WhichInputChannelsToUse, &IsMidOrSideProcessing,
    &CorrespondingMidOrSideChannelID, &AttackSpeed, &ReleaseSpeed, &HoldOn, &HoldSpeed,
    &HoldTime, &RMSOn, &RMSIntegration, &RMSSinusWeighted, &AnalzerMode, &FFTWindow,
    &BandsPerOctave, &BandWidth, &FilterSteepness, &DefaultFFTSizePowerOfTwo,
    &FFTSizePowerOfTwo, &TimeBufferDivisor, &ShowPinkNoiseAsFlatFrequencyResponse,
    &FrequencyResponseCompensationPerOctave, &DefaultTimeBufferInMS, &TimeBufferInMS,
    &IsTimeBufferDefinedInMS, &MinimunPitchDistancesInHalftonesOfDetectedFrequencies,
    &NumberOfPeakFrequenciesToDetect, &Smoothing, &SmoothingAvg, &FrequencyPeakHold,
    &DisplayMinDb, &DisplayMaxDb, &AutoAdjustMinMaxDbID, &DefaultBrightness, &Brightness,
    &ShowContour, &MixColours, &ThreeDEffectID, &ShineTrough, &GapSize,
    &ShowFrequencyCoordinates, &ShowLevelCoordinates, &ShowStatisticalData,
    &ChannelCombinerMode
};

// GUI kit: level-meter settings and the flat look-and-feel's tab bar colour.
inline const juce::Identifier DbRangeIdFrom { "DbRangeIdFrom" };
inline const juce::Identifier DbRangeIdTo { "DbRangeIdTo" };
inline const juce::Identifier SinusWeightedId { "SinusWeightedId" };
inline const juce::Identifier TabbedButtonBarInactiveColour { "TabbedButtonBarInactiveColour" };

// Component properties read by VxLib::QLayout. The group number is for the owners only.
inline const juce::Identifier QLayout_Group { "__QLayout_Group__" };
inline const juce::Identifier QLayout_Ignore { "__QLayout_Ignore__" };
inline const juce::Identifier QLayout_Shrinkable { "__QLayout_Shrinkable__" };
inline const juce::Identifier QLayout_BorderRight { "__QLayout_BorderRight__" };
inline const juce::Identifier QLayout_BorderBottom { "__QLayout_BorderBottom__" };
inline const juce::Identifier QLayout_BorderLeft { "__QLayout_BorderLeft__" };
inline const juce::Identifier QLayout_BorderTop { "__QLayout_BorderTop__" };
inline const juce::Identifier QLayout_Height { "__QLayout_Height__" };
inline const juce::Identifier QLayout_Width { "__QLayout_Width__" };
inline const juce::Identifier QLayout_Justification { "__QLayout_Justification__" };

// Skins: a client's presets tree with its two properties, and the group of a colour
// entry that was created before its id was registered.
inline const juce::Identifier Presets { "Presets" };
inline const juce::Identifier lastPresetSelected { "lastPresetSelected" };
inline const juce::Identifier wasChanged { "wasChanged" };
inline const juce::Identifier none { "none" };

// Skins: a skin tree ("Skin" with its "Colours", one "c" per colour), a preset's name and
// factory mark, a client's saved skin state, and the stand-ins for a colour without id
// or group.
inline const juce::Identifier Skin { "Skin" };
inline const juce::Identifier Colours { "Colours" };
inline const juce::Identifier c { "c" };
inline const juce::Identifier colour { "colour" };
inline const juce::Identifier colourInitialized { "colourInitialized" };
inline const juce::Identifier group { "group" };
inline const juce::Identifier name { "name" };
inline const juce::Identifier factory { "factory" };
inline const juce::Identifier CurrentState { "CurrentState" };
inline const juce::Identifier unknown { "unknown" };
inline const juce::Identifier unknownGroup { "unknownGroup" };

// Stored state of a stretchable layout.
inline const juce::Identifier StretchableLayoutManagerState { "StretchableLayoutManagerState" };
inline const juce::Identifier Item { "Item" };
inline const juce::Identifier position { "position" };
/** The size the positions were taken at (absent in older states). */
inline const juce::Identifier totalSize { "totalSize" };
} // namespace VxLib::Keys
