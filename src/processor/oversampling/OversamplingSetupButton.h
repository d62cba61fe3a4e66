#pragma once

#include "dsp/oversampling/OverSamplingConfiguration.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace VxLib
{
class VXAudioProcessor;
class OversamplingConfigurationWindow;

/** The small button of a processor's editor that shows the oversampling factors
    ("x2", "x2 | x8") and opens a menu to choose the online and the offline factor, to open
    the expert settings window and to read the processor's latency. Every factor choice is
    written into the configuration and followed by a re-prepare of the processor.

    Message thread only. The configuration and the processor outlive the button; a menu
    still open when the button is deleted delivers its result to nothing.
*/
class OversamplingSetupButton : public juce::TextButton,
                                public juce::Button::Listener,
                                public juce::ChangeListener
{
public:
    enum MenuIds
    {
        offlineBase = 10000,
        expertSettings = 50000,
        offlineNote = 999998,
        latencyLine = 999999
    };

    OversamplingSetupButton (OverSamplingConfiguration& configuration, VXAudioProcessor& processor);
    ~OversamplingSetupButton() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

    /** The menu a click shows, built from the configuration as it is now. */
    juce::PopupMenu createMenu() const;

    /** Handles a menu result; a null button (deleted meanwhile) does nothing. */
    static void menuCallback (int result, OversamplingSetupButton* button);

    static juce::String getFactorMenuText (int factor) { return OverSamplingConfiguration::getFactorMenuText (factor); }

    OversamplingConfigurationWindow* getExpertWindow() const noexcept { return expertWindow.get(); }

private:
    void openExpertWindow();

    OverSamplingConfiguration& configuration;
    VXAudioProcessor* processor;
    std::unique_ptr<OversamplingConfigurationWindow> expertWindow;

    JUCE_DECLARE_NON_COPYABLE (OversamplingSetupButton)
};
} // namespace VxLib
