// The equalizer editor's settings menu: what has no control of its own (resets, the display
// range, view options, the analyser settings page, gain scaling, skins, manual, about).

#include "equalizer/editor/EqualizerPluginGUI.h"

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "chrome/AboutBox.h"
#include "chrome/MakerAddresses.h"
#include "chrome/StandardBasicGuiElements.h"
#include "chrome/StandardTopComponent.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"
#include "equalizer/editor/EqualizerSpectrumAnalyzerConfigurationBox.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/SystemOpener.h"
#include "gui/ComponentSwitcher.h"

namespace VxLib
{
namespace
{
/** The width of the analyser's display range; an inverted range counts as none. */
float readDisplayRangeDb (SpectrumAnalyzerConfiguration& configuration)
{
    const juce::ScopedLock sl (configuration.lock);
    return juce::jmax (configuration.getDisplayMaxDb() - configuration.getDisplayMinDb(), 0.0f);
}
} // namespace

juce::PopupMenu EqualizerPluginGUI::createSettingsMenu (EqualizerPluginGUI& editor)
{
    auto& processor = editor.processor;
    juce::PopupMenu menu;

    juce::PopupMenu reset;
    reset.addItem (resetToDefaultId, "Default");
    reset.addItem (resetToNoFiltersId, "No Filters");
    menu.addSubMenu ("Reset", reset);

    juce::PopupMenu range;
    for (const auto widthDb : offeredDisplayRangesDb)
        range.addItem (displayRangeBaseId + widthDb, juce::String (widthDb) + " dB", true,
                       readDisplayRangeDb (processor.getAnalyzerConfiguration()) == (float) widthDb);
    range.addItem (storeDisplayRangeId, "Save current state as default");
    menu.addSubMenu ("Display Range", range);

    juce::PopupMenu view;
    view.addItem (showPhaseId, "Phase Shift", true, processor.getConfiguration().getShowPhase());
    view.addItem (showSliderId, "Rotary Slider", true, processor.getConfiguration().getShowSlider());
    menu.addSubMenu ("View", view);

    menu.addItem (analyserSettingsId, "Analyzer Settings");

    juce::PopupMenu special;
    special.addItem (halveGainsId, "decrease gain 50%");
    special.addItem (doubleGainsId, "increase gain 200%");
    menu.addSubMenu ("Special", special);

    menu.addSectionHeader ("GUI");
    addSkinMenu (*editor.chrome->topBar, menu, editor);
    menu.addSeparator();

    menu.addItem (manualId, "Manual (Web)");
    menu.addItem (aboutId, "about " + processor.getProductName());
    return menu;
}

void EqualizerPluginGUI::showSettingsMenu (EqualizerPluginGUI& editor, const juce::PopupMenu::Options& options)
{
    const juce::Component::SafePointer<EqualizerPluginGUI> safeEditor (&editor);
    createSettingsMenu (editor).showMenuAsync (options, [safeEditor] (int result)
                                               { settingsMenuItemChosen (result, safeEditor.getComponent()); });
}

void EqualizerPluginGUI::addSkinMenu (StandardTopComponent& topBar, juce::PopupMenu& menu, EqualizerPluginGUI& editor)
{
    if (topBar.processor == nullptr)
        return;

    const auto description = topBar.processor->getSkinClientDescription();
    menu.addSubMenu ("Appearance", topBar.skinStore->createPopup (description, &editor));
}

void EqualizerPluginGUI::showRestartHostMessage (StandardBasicGuiElements& chrome)
{
    chrome.showMessage ({ restartHostMessage, "Continue", nullptr, {}, nullptr });
}

//==============================================================================
void EqualizerPluginGUI::settingsMenuItemChosen (int result, EqualizerPluginGUI* editor)
{
    if (editor == nullptr)
        return;

    auto& processor = editor->processor;
    auto& chrome = *editor->chrome;

    switch (result)
    {
        case resetToDefaultId:
        case resetToNoFiltersId:
            editor->queueReset (result == resetToDefaultId);
            return;

        case aboutId:
            chrome.switcher.showComponent (chrome.aboutBox.get());
            return;

        case manualId:
            openWithSystemHandler (juce::String (MakerAddresses::equalizerManualPage));
            return;

        case showPhaseId:
            processor.getConfiguration().setBool (Keys::ShowPhase, ! processor.getConfiguration().getShowPhase());
            editor->updateCurveAndKnobs();
            return;

        case showSliderId:
            processor.getConfiguration().setBool (Keys::ShowSlider, ! processor.getConfiguration().getShowSlider());
            // The sliders follow the flag at the processor's next change message.
            processor.requestChangeMessage();
            return;

        case analyserSettingsId:
            editor->toggleAnalyserSettingsPage();
            return;

        case halveGainsId:
        case doubleGainsId:
            editor->scaleAllBandGains (result == doubleGainsId);
            return;

        case storeDisplayRangeId:
            EqualizerPlugin::storeDisplayRangeAsDefault (processor);
            // Only that host keeps plug-in instances of a session alive across new ones.
            if (processor.wrapperType == juce::AudioProcessor::wrapperType_AAX)
                showRestartHostMessage (chrome);
            return;

        default:
            break;
    }

    if (result > displayRangeBaseId && result < storeDisplayRangeId)
        editor->setDisplayRangeWidth (result - displayRangeBaseId);
}

void EqualizerPluginGUI::queueReset (bool toDefaultBands)
{
    // The audio thread reaches the reset while the output is faded out and hands it to the
    // message thread, which builds the new bands (they cross-fade like any band change); the
    // output fades back in once their kernels have taken over from the old ones.
    const auto delay = (int) (processor.getSampleRate() * (double) resetDelaySeconds);
    processor.addJob (std::make_unique<VXAudioProcessor::FadeLevelJob> (processor, 0.0f, resetFadeOutSeconds));

    // A reset that found no room in the queue never comes: the output comes back as it was.
    if (! processor.addJob (std::make_unique<EqualizerPlugin::ResetJob> (processor, toDefaultBands, delay, resetFadeInSeconds)))
        processor.addJob (std::make_unique<VXAudioProcessor::FadeLevelJob> (processor, 1.0f, resetFadeInSeconds));
}

void EqualizerPluginGUI::scaleAllBandGains (bool doubled)
{
    // Every band, with or without a filter; the normalisation clamps to the gain's range.
    for (int band = 0; band < EqualizerPlugin::numBands; ++band)
    {
        const auto index = BandSlot::parameterIndex (band, BandSlot::gain);
        auto gain = processor.getBandParameter (index);
        gain = doubled ? gain + gain : gain * 0.5f;
        processor.setParameterNotifyingHost (index, EqualizerPlugin::normaliseParameterValue (index, gain));
    }
}

void EqualizerPluginGUI::setDisplayRangeWidth (int widthDb)
{
    auto& configuration = processor.getAnalyzerConfiguration();
    const juce::ScopedLock sl (configuration.lock);

    const auto minDb = configuration.getDisplayMinDb();
    const auto maxDb = configuration.getDisplayMaxDb();
    const auto centre = minDb + juce::jmax (maxDb - minDb, 0.0f) * 0.5f;
    const auto half = (float) widthDb * 0.5f;

    configuration.setProperty (Keys::DisplayMinDb, (double) (centre - half));
    configuration.setProperty (Keys::DisplayMaxDb, (double) (half + centre));
}

void EqualizerPluginGUI::toggleAnalyserSettingsPage()
{
    auto* page = analyzerSettingsPage.get();

    if (chrome->switcher.getCurrentComponent() != page && ! spectrumDisplay->isVisible())
        buttonClicked (&chrome->topBar->analyserButton);

    chrome->switcher.showComponent (page);
}
} // namespace VxLib
