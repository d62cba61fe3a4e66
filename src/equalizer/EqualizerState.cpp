/*
 * Writes the equalizer's own settings into a state tree and reads them back: the configuration,
 * the analyzer settings and one child of M/S flags per band. Both directions hold processLock
 * throughout and take the settings lock inside it, an order to keep. Children are found by name,
 * so a part the stored tree lacks keeps its present values.
 */
#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerPlugin.h"
#include "foundation/IdentifierKeys.h"

namespace VxLib
{
namespace
{
juce::Identifier filterBandKey (int band)
{
    return Keys::FilterBand.toString() + juce::String (band);
}

juce::Identifier msChannelKey (int pair)
{
    return Keys::MsCh.toString() + juce::String (pair);
}
} // namespace

void EqualizerPlugin::addToState (juce::ValueTree& root)
{
    const juce::ScopedLock stateLock (processLock);

    {
        const juce::ScopedLock sl (configuration.settingsLock);
        // The oversampling settings must enter the tree before it is copied. A copy is appended
        // because a ValueTree node can have only one parent, and the live tree stays with the
        // configuration.
        getOversamplingConfiguration().saveToValueTree (configuration.state);
        root.appendChild (configuration.state.createCopy(), nullptr);
    }

    juce::ValueTree analyzerState;

    {
        const juce::ScopedLock sl (analyzerConfiguration->lock);
        analyzerState = analyzerConfiguration->copyState();
        analyzerState.appendChild (analyzerConfiguration->copyResistantState(), nullptr);
    }

    root.appendChild (analyzerState, nullptr);

    for (int band = 0; band < numBands; ++band)
    {
        juce::ValueTree flags (filterBandKey (band));

        for (int pair = 0; pair < Filter::numMsChannelFlags; ++pair)
            flags.setProperty (msChannelKey (pair), getBand (band).isMsChannelActive (pair), nullptr);

        root.appendChild (flags, nullptr);
    }

    // Marks the band gains as stored at the present scale; a state without this mark gets them
    // halved after restoring.
    root.setProperty (ProcessorKeys::formatVersion, 1, nullptr);
}

void EqualizerPlugin::restoreFromState (const juce::ValueTree& root, bool)
{
    const juce::ScopedLock stateLock (processLock);

    if (const auto stored = root.getChildWithName (Keys::Configuration); stored.isValid())
    {
        const juce::ScopedLock sl (configuration.settingsLock);
        // The tree object stays, with its listeners: an open editor hears the change.
        configuration.state.copyPropertiesAndChildrenFrom (stored, nullptr);
        // Must follow the copy above, since it reads the oversampling settings from the tree just
        // replaced.
        getOversamplingConfiguration().restoreFromValueTree (configuration.state);
    }

    if (const auto stored = root.getChildWithName (Keys::SpectrumAnalyzerConfiguration); stored.isValid())
        analyzerConfiguration->restoreFromValueTree (stored, true);

    for (int band = 0; band < numBands; ++band)
    {
        const auto stored = root.getChildWithName (filterBandKey (band));

        if (! stored.isValid())
            continue;

        // Through the band's atomic flags and change message, so open M/S pages follow.
        for (int pair = 0; pair < Filter::numMsChannelFlags; ++pair)
            getBand (band).setMsChannelActive (pair, (bool) stored.getProperty (msChannelKey (pair), pair == 0));
    }

    // The next audio block recounts the active bands, and the output gain starts at its target
    // instead of gliding there from the old one.
    markBandsChanged();
    resetOutputGainSmoothing();
}
} // namespace VxLib
