#pragma once

#include "dsp/oversampling/OverSamplingConfiguration.h"
#include "gui/AppearsOnScreenDetector.h"
#include "gui/TextButtonWithPopupChooser.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace VxLib
{
class VXAudioProcessor;
class DiagramWithAxes;
class FilterKernelDisplay;

/** The expert oversampling settings of a processor: algorithm and filter phase, online and
    offline factor, FIR kernel size or minimum-phase order, filter cut-off, the filter's
    kernel or spectrum computed in the background, the processor's latency and a Reset
    button. Every change is written into the configuration and followed by a re-prepare.

    The controls are filled only while the panel is showing (the first time shortly after it
    appears), and again after every change message of the configuration.

    Message thread only, apart from the kernel provider, which runs on the display's worker
    and reads only its own copy of the configuration and its own oversampler. The
    configuration and the processor outlive the panel.
*/
class OversamplingConfigurationComponent : public juce::Component,
                                           public juce::Timer,
                                           public juce::ChangeListener,
                                           public juce::Slider::Listener,
                                           public juce::Button::Listener,
                                           public AppearsOnScreenDetector
{
public:
    static constexpr int sliderDelayMs = 500;
    static constexpr int kernelLength = 32768;

    OversamplingConfigurationComponent (OverSamplingConfiguration& configuration, VXAudioProcessor& processor,
                                        juce::BorderSize<int> border);
    ~OversamplingConfigurationComponent() override;

    /** Refreshes every control from the configuration; only while the panel is showing. */
    void update();

    /** Starts the background computation of the kernel (false) or its spectrum (true). */
    void updateFilterKernelDisplay (bool showSpectrum);

    /** The impulse response of the oversampling filter at the raised rate for a copy of a
        configuration: the whole block for the spectrum, up to its last positive sample for
        the kernel. None for a sample rate of 0 or less or a factor below 2. Any thread. */
    static std::unique_ptr<juce::AudioBuffer<float>> computeKernel (const OverSamplingConfiguration& copy,
                                                                      double sampleRate, bool showSpectrum);

    /** The menu a right click on the display shows. */
    juce::PopupMenu createDisplayMenu();

    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void appearedOnScreen() override;

    FilterKernelDisplay& getKernelDisplay() const noexcept { return *kernelDisplay; }
    DiagramWithAxes& getDiagram() const noexcept { return *diagram; }

    juce::Label algorithmLabel;
    TextButtonWithPopupChooser algorithmChooser;
    juce::Label onlineFactorLabel;
    TextButtonWithPopupChooser onlineFactorChooser;
    juce::Label offlineFactorLabel;
    TextButtonWithPopupChooser offlineFactorChooser;
    juce::Label offlineNoteLabel;
    juce::Label cutOffLabel;
    juce::Slider cutOffSlider;
    juce::Label kernelSizeLabel;
    TextButtonWithPopupChooser kernelSizeChooser;
    juce::Label filterOrderLabel;
    juce::Slider filterOrderSlider;
    juce::Label spectrumLabel;
    juce::Label latencyLabel;
    juce::TextButton resetButton;

private:
    void chooseAlgorithm (OverSamplingConfiguration::Algorithm algorithm, bool minimumPhase);
    void applyChange();

    OverSamplingConfiguration& configuration;
    VXAudioProcessor* processor;
    FilterKernelDisplay* kernelDisplay = nullptr;
    std::unique_ptr<DiagramWithAxes> diagram;
    juce::BorderSize<int> border;
    // Which slider the user moved since the last write: only that one is written.
    bool cutOffMoved = false, orderMoved = false;

    JUCE_DECLARE_NON_COPYABLE (OversamplingConfigurationComponent)
};

/** The floating window "Oversampling Configuration" around the panel, centred on an anchor
    component and kept inside the display's user area. Its close button only sends the
    window's change message: the setup button that opened it deletes it. Message thread. */
class OversamplingConfigurationWindow : public juce::DocumentWindow,
                                        public juce::ChangeBroadcaster
{
public:
    static constexpr int baseWidth = 400, baseHeight = 570;

    OversamplingConfigurationWindow (OverSamplingConfiguration& configuration, VXAudioProcessor& processor,
                                     juce::Component* anchor);
    ~OversamplingConfigurationWindow() override;

    float getDesktopScaleFactor() const override;
    void closeButtonPressed() override;

    OversamplingConfigurationComponent& getPanel() const;

    /** The window's bounds in its own (scaled) coordinates: size (400, 570) x scale, centred on
        the anchor's screen bounds and moved into the user area. */
    static juce::Rectangle<int> placeWindow (juce::Rectangle<int> anchorOnScreen, juce::Rectangle<int> userArea, float scale);

private:
    float scaleFactor = 1.0f;
};
} // namespace VxLib
