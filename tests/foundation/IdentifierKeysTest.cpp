/*
 * Pins the text of the shared juce::Identifier constants in Keys, so that a changed spelling shows
 * up as a failing test instead of as stored state that no longer matches. keyTable pairs the
 * address of each constant with its text, and analyzerPropertyOrder lists the sequence expected of
 * Keys::analyzerConfigurationProperties. Two tests walk these tables. The others check how
 * identifiers pool, compare and serve as ValueTree property names, and how a band number is joined
 * to the GainQLink text.
 */
#include <gtest/gtest.h>

#include "foundation/IdentifierKeys.h"

#include <juce_data_structures/juce_data_structures.h>

#include <set>

namespace
{
using namespace VxLib;

// One row of keyTable. The text is written out by hand and not derived from the constant, since a
// derived text would follow a change of the constant and the comparison could not fail.
struct KeyCase
{
    // A pointer, so the row refers to the shared constant itself, and filling the table reads no
    // identifier that might not be constructed yet.
    const juce::Identifier* key;
    // Usually the same as the constant's name, but not for the layout keys: Keys::QLayout_Group
    // carries "__QLayout_Group__". Renaming a constant is therefore harmless to stored data, while
    // changing its text is not.
    const char* text;
};

// Every shared key with the text stored files carry.
const KeyCase keyTable[] {
    { &Keys::id, "id" },
    { &Keys::displayName, "displayName" },
    { &Keys::HostWindowOpen, "HostWindowOpen" },
    { &Keys::PluginHost, "PluginHost" },
    { &Keys::AudioFileTree, "AudioFileTree" },
    { &Keys::SampleData, "SampleData" },
    { &Keys::NumChannels, "NumChannels" },
    { &Keys::NumSamples, "NumSamples" },
    { &Keys::VXAudioProcessorData, "VXAudioProcessorData" },
    { &Keys::Parameters, "Parameters" },
    { &Keys::activePreset, "activePreset" },
    { &Keys::activePresetModified, "activePresetModified" },
    { &Keys::activeAudioChannels, "activeAudioChannels" },
    { &Keys::forceAudioUnitHighResolution, "forceAudioUnitHighResolution" },
    { &Keys::firstReconstructedVersionNumberID, "firstReconstructedVersionNumberID" },
    { &Keys::AuxSendState, "AuxSendState" },
    { &Keys::AuxSendIsActive, "AuxSendIsActive" },
    { &Keys::topBarVisible, "topBarVisible" },
    { &Keys::bottomBarVisible, "bottomBarVisible" },
    { &Keys::leftBarVisible, "leftBarVisible" },
    { &Keys::rightBarVisible, "rightBarVisible" },
    { &Keys::OpenGLEnabled, "OpenGLEnabled" },
    { &Keys::OpenGLChecked, "OpenGLChecked" },
    { &Keys::OpenGLErrorIndicatorFlag, "OpenGLErrorIndicatorFlag" },
    { &Keys::Configuration, "Configuration" },
    { &Keys::ShowPhase, "ShowPhase" },
    { &Keys::ShowSlider, "ShowSlider" },
    { &Keys::AnalyzerInOnInGUI, "AnalyzerInOnInGUI" },
    { &Keys::GuiWidth2, "GuiWidth2" },
    { &Keys::GuiHeight2, "GuiHeight2" },
    { &Keys::StrechLayout, "StrechLayout" },
    { &Keys::GainQLink, "GainQLink" },
    { &Keys::FactoryPresetHash, "FactoryPresetHash" },
    { &Keys::AnalyzerDefaultSettingsData, "AnalyzerDefaultSettingsData" },
    { &Keys::DisplayMinDbDefault, "DisplayMinDbDefault" },
    { &Keys::DisplayMaxDbDefault, "DisplayMaxDbDefault" },
    { &Keys::SpectrumAnalyzerConfiguration, "SpectrumAnalyzerConfiguration" },
    { &Keys::SpectrumAnalyzerConfigurationResistant, "SpectrumAnalyzerConfigurationResistant" },
    { &Keys::ChannelColourArray, "ChannelColourArray" },
    { &Keys::ActivePresetName, "ActivePresetName" },
    { &Keys::ActivePresetModified, "ActivePresetModified" },
    { &Keys::FrozenState, "FrozenState" },
    { &Keys::FrozenMagnitudeBuffer, "FrozenMagnitudeBuffer" },
    { &Keys::FrozenHoldBuffer, "FrozenHoldBuffer" },
    { &Keys::FrozenRMSBuffer, "FrozenRMSBuffer" },
    { &Keys::Frozen, "Frozen" },
    { &Keys::NumInputChannels, "NumInputChannels" },
    { &Keys::WhichInputChannelsToUse, "WhichInputChannelsToUse" },
    { &Keys::IsMidOrSideProcessing, "IsMidOrSideProcessing" },
    { &Keys::CorrespondingMidOrSideChannelID, "CorrespondingMidOrSideChannelID" },
    { &Keys::AttackSpeed, "AttackSpeed" },
    { &Keys::ReleaseSpeed, "ReleaseSpeed" },
    { &Keys::HoldOn, "HoldOn" },
    { &Keys::HoldSpeed, "HoldSpeed" },
    { &Keys::HoldTime, "HoldTime" },
    { &Keys::RMSOn, "RMSOn" },
    { &Keys::RMSIntegration, "RMSIntegration" },
    { &Keys::RMSSinusWeighted, "RMSSinusWeighted" },
    { &Keys::AnalzerMode, "AnalzerMode" },
    { &Keys::FFTWindow, "FFTWindow" },
    { &Keys::BandsPerOctave, "BandsPerOctave" },
    { &Keys::BandWidth, "BandWidth" },
    { &Keys::FilterSteepness, "FilterSteepness" },
    { &Keys::DefaultFFTSizePowerOfTwo, "DefaultFFTSizePowerOfTwo" },
    { &Keys::FFTSizePowerOfTwo, "FFTSizePowerOfTwo" },
    { &Keys::TimeBufferDivisor, "TimeBufferDivisor" },
    { &Keys::ShowPinkNoiseAsFlatFrequencyResponse, "ShowPinkNoiseAsFlatFrequencyResponse" },
    { &Keys::FrequencyResponseCompensationPerOctave, "FrequencyResponseCompensationPerOctave" },
    { &Keys::DefaultTimeBufferInMS, "DefaultTimeBufferInMS" },
    { &Keys::TimeBufferInMS, "TimeBufferInMS" },
    { &Keys::IsTimeBufferDefinedInMS, "IsTimeBufferDefinedInMS" },
    { &Keys::MinimunPitchDistancesInHalftonesOfDetectedFrequencies, "MinimunPitchDistancesInHalftonesOfDetectedFrequencies" },
    { &Keys::NumberOfPeakFrequenciesToDetect, "NumberOfPeakFrequenciesToDetect" },
    { &Keys::Smoothing, "Smoothing" },
    { &Keys::SmoothingAvg, "SmoothingAvg" },
    { &Keys::FrequencyPeakHold, "FrequencyPeakHold" },
    { &Keys::DisplayMinDb, "DisplayMinDb" },
    { &Keys::DisplayMaxDb, "DisplayMaxDb" },
    { &Keys::AutoAdjustMinMaxDbID, "AutoAdjustMinMaxDbID" },
    { &Keys::DefaultBrightness, "DefaultBrightness" },
    { &Keys::Brightness, "Brightness" },
    { &Keys::ShowContour, "ShowContour" },
    { &Keys::MixColours, "MixColours" },
    { &Keys::ThreeDEffectID, "ThreeDEffectID" },
    { &Keys::ShineTrough, "ShineTrough" },
    { &Keys::GapSize, "GapSize" },
    { &Keys::ShowFrequencyCoordinates, "ShowFrequencyCoordinates" },
    { &Keys::ShowLevelCoordinates, "ShowLevelCoordinates" },
    { &Keys::ShowStatisticalData, "ShowStatisticalData" },
    { &Keys::ChannelCombinerMode, "ChannelCombinerMode" },
    { &Keys::DbRangeIdFrom, "DbRangeIdFrom" },
    { &Keys::DbRangeIdTo, "DbRangeIdTo" },
    { &Keys::SinusWeightedId, "SinusWeightedId" },
    { &Keys::TabbedButtonBarInactiveColour, "TabbedButtonBarInactiveColour" },
    { &Keys::QLayout_Group, "__QLayout_Group__" },
    { &Keys::QLayout_Ignore, "__QLayout_Ignore__" },
    { &Keys::QLayout_Shrinkable, "__QLayout_Shrinkable__" },
    { &Keys::QLayout_BorderRight, "__QLayout_BorderRight__" },
    { &Keys::QLayout_BorderBottom, "__QLayout_BorderBottom__" },
    { &Keys::QLayout_BorderLeft, "__QLayout_BorderLeft__" },
    { &Keys::QLayout_BorderTop, "__QLayout_BorderTop__" },
    { &Keys::QLayout_Height, "__QLayout_Height__" },
    { &Keys::QLayout_Width, "__QLayout_Width__" },
    { &Keys::QLayout_Justification, "__QLayout_Justification__" },
    { &Keys::StretchableLayoutManagerState, "StretchableLayoutManagerState" },
    { &Keys::Item, "Item" },
    { &Keys::position, "position" },
};

// The order expected of Keys::analyzerConfigurationProperties, given as plain text so that both a
// swapped entry and a changed constant fail. The same texts stand in the same sequence in
// keyTable, from "NumInputChannels" to "ChannelCombinerMode". A property added to the
// configuration list has to be added here at the same position.
const char* const analyzerPropertyOrder[] {
    "NumInputChannels", "WhichInputChannelsToUse", "IsMidOrSideProcessing",
    "CorrespondingMidOrSideChannelID", "AttackSpeed", "ReleaseSpeed", "HoldOn", "HoldSpeed",
    "HoldTime", "RMSOn", "RMSIntegration", "RMSSinusWeighted", "AnalzerMode", "FFTWindow",
    "BandsPerOctave", "BandWidth", "FilterSteepness", "DefaultFFTSizePowerOfTwo",
    "FFTSizePowerOfTwo", "TimeBufferDivisor", "ShowPinkNoiseAsFlatFrequencyResponse",
    "FrequencyResponseCompensationPerOctave", "DefaultTimeBufferInMS", "TimeBufferInMS",
    "IsTimeBufferDefinedInMS", "MinimunPitchDistancesInHalftonesOfDetectedFrequencies",
    "NumberOfPeakFrequenciesToDetect", "Smoothing", "SmoothingAvg", "FrequencyPeakHold",
    "DisplayMinDb", "DisplayMaxDb", "AutoAdjustMinMaxDbID", "DefaultBrightness", "Brightness",
    "ShowContour", "MixColours", "ThreeDEffectID", "ShineTrough", "GapSize",
    "ShowFrequencyCoordinates", "ShowLevelCoordinates", "ShowStatisticalData", "ChannelCombinerMode"
};
} // namespace

TEST (IdentifierKeys, EveryKeyCarriesItsStoredText)
{
    // A set keeps equal texts once, so its size shows duplicates: if two of 107 rows carried
    // "Item", it would hold 106 entries.
    std::set<juce::String> texts;

    for (auto& c : keyTable)
    {
        EXPECT_EQ (c.key->toString(), juce::String (c.text));
        texts.insert (c.text);
    }

    // The fixed number catches a row lost from the table, which the loop above cannot notice. A
    // new key needs its own row and a higher number here.
    EXPECT_EQ (std::size (keyTable), 107u);
    // The set compares with regard to case, so "activePresetModified" and "ActivePresetModified"
    // count as two texts.
    EXPECT_EQ (texts.size(), std::size (keyTable)) << "two constants share one text";
}

TEST (IdentifierKeys, AnalyzerPropertiesKeepTheirOrder)
{
    // Must stop the test on failure, because the loop below indexes both lists with the same i and
    // would read past the end of a shorter one.
    ASSERT_EQ (Keys::analyzerConfigurationProperties.size(), std::size (analyzerPropertyOrder));

    // The position is printed with a failure, so two swapped neighbours show up as two mismatches
    // at adjacent indices.
    for (size_t i = 0; i < std::size (analyzerPropertyOrder); ++i)
        EXPECT_EQ (Keys::analyzerConfigurationProperties[i]->toString(), juce::String (analyzerPropertyOrder[i])) << i;
}

TEST (IdentifierKeys, TextReadLaterIsTheSameKeyButCaseMatters)
{
    // A property name read from a file pools to the very string the key holds.
    const juce::Identifier fromFile (juce::String ("AnalzerMode"));
    // juce::Identifier compares the addresses of pooled strings, not their characters. Equality
    // therefore depends on both identifiers having come through the same string pool.
    EXPECT_EQ (fromFile, Keys::AnalzerMode);
    // States the pooling directly: the text built at run time has ended up at the address the
    // constant already holds.
    EXPECT_EQ (fromFile.getCharPointer().getAddress(), Keys::AnalzerMode.getCharPointer().getAddress());

    // Two separate keys whose texts differ only in the first letter. Merging them would make one
    // property overwrite or hide the other.
    EXPECT_NE (Keys::activePresetModified, Keys::ActivePresetModified);
    // A lower-case first letter is enough to give a different key, so a lookup with the wrong case
    // finds nothing.
    EXPECT_NE (juce::Identifier ("hostWindowOpen"), Keys::HostWindowOpen);

    // Any valid type name would do for the node; only the property lookup is under test.
    juce::ValueTree tree (Keys::Configuration);
    // Set through an identifier made from text, as a loader would do, and looked up through the
    // constant below. The null argument means that no UndoManager records the change.
    tree.setProperty (juce::Identifier ("StrechLayout"), 1, nullptr);
    EXPECT_TRUE (tree.hasProperty (Keys::StrechLayout));
}

TEST (IdentifierKeys, GainQLinkPropertyCarriesTheBandNumber)
{
    // The band number is appended in decimal without a separator or padding, so band 12 gives
    // "GainQLink12".
    EXPECT_EQ (Keys::gainQLinkForBand (12).toString(), juce::String ("GainQLink12"));
    // Band 0 keeps its digit. Without it the result would be "GainQLink", the text of
    // Keys::GainQLink itself.
    EXPECT_EQ (Keys::gainQLinkForBand (0).toString(), juce::String ("GainQLink0"));
    // The composed name is pooled like any other, so it equals an identifier made from the same
    // text and finds the same property.
    EXPECT_EQ (Keys::gainQLinkForBand (12), juce::Identifier ("GainQLink12"));
}
