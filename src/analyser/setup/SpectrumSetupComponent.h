#pragma once

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "analyser/setup/SpectrumAnalyzerPresets.h"
#include "chrome/PresetBox.h"
#include "foundation/QLayout.h"
#include "skins/SkinColourReference.h"
#include "skins/SkinStore.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

namespace VxLib
{
class SpectrumSetupComponent;

/** Lets a host restrict what the analyser setup panel offers. The default allows
    everything and ignores the notifications. Message thread only. */
class SpectrumAnalyzerWorkModeModificator
{
public:
    virtual ~SpectrumAnalyzerWorkModeModificator() = default;

    /** After every user change and once when the panel is built. */
    virtual void configurationChanged (SpectrumAnalyzerConfiguration&) {}
    /** Once when the panel is built, before configurationChanged. */
    virtual void setSetupComponent (SpectrumSetupComponent*) {}
    /** Whether the "Bands Per Octave" item may be chosen; suffix is appended to its text. */
    virtual bool isBandsPerOctaveAvailable (int /*bandsPerOctave*/, juce::String& /*suffix*/) { return true; }
    virtual bool isShowMaximumAvailable() { return true; }
    virtual juce::String getShowMaximumUnavailableText() { return {}; }
};

/** The settings panel of the spectrum analyser: a tab bar over up to eight pages whose
    controls are each bound to the configuration by one row of a table (what the control
    shows, what a user change writes). Every user change is written at once; the
    configuration's change message brings the panel back in step. The panel keeps no state
    beyond its controls.

    Message thread only. The configuration must outlive the panel.
*/
class SpectrumSetupComponent : public juce::Component,
                               public juce::ComboBox::Listener,
                               public juce::ChangeListener,
                               public juce::Button::Listener,
                               public juce::Slider::Listener
{
public:
    /** The swatch at the start of a channel row: shows a channel colour and edits it
        with a colour picker shown in a pop-up menu. */
    class ColourBox : public juce::Component,
                      public juce::ChangeListener
    {
    public:
        ColourBox (SpectrumSetupComponent& owner, int channelIndex);
        ~ColourBox() override;

        void setChannelIndex (int index);
        int getChannelIndex() const noexcept { return channelIndex; }
        /** The shown colour: the stored one, or opaque black beyond the stored list. */
        juce::Colour getChannelColour() const;
        juce::ColourSelector* getColourSelector() const noexcept { return colourSelector.get(); }

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        /** Opens the picker in its pop-up menu (what a click does). */
        void openColourMenu();

    private:
        static void colourMenuClosed (int, ColourBox*) {}

        SpectrumSetupComponent& owner;
        int channelIndex;
        std::unique_ptr<juce::ColourSelector> colourSelector;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourBox)
    };

    /** The analyser preset list on the first page: the preset browser over the shared store. */
    class PresetSelector : public PresetBox,
                           public juce::ChangeListener
    {
    public:
        PresetSelector (SpectrumSetupComponent& owner, const juce::String& ownerName);
        ~PresetSelector() override;

        const juce::String& getOwnerName() const noexcept { return ownerName; }
        SpectrumAnalyzerConfigurationSharedProperties::SpectrumAnalyzerProperties& getStore() { return *store; }

        int getNumPresets() override;
        juce::String getPresetPath (int index) override;
        juce::String getPresetName (int index) override;
        bool isFactoryPreset (int index) override;
        bool isIdle() override { return true; }
        juce::String getActivePresetName() override;
        void setActivePresetName (const juce::String& name) override;
        bool isActivePresetModified() override;
        void setActivePresetModified (bool modified) override;
        void loadPreset (int index) override;
        void deletePreset (int index) override;
        SaveAnswer savePreset (juce::String& name, const juce::String& group) override;
        bool isNameAllowed (const juce::String&) override { return true; }
        juce::String getPresetGroup (int index) override;
        bool hasEditButton() override { return false; }
        void editButtonPressed (juce::Button*) override {}

        /** Any change of the configuration marks the active preset edited. */
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

    private:
        SpectrumAnalyzerConfigurationSharedProperties::SpectrumAnalyzerProperties& openStore();

        SpectrumSetupComponent& ownerPanel;
        juce::String ownerName;
        SpectrumAnalyzerConfigurationSharedProperties::SharedStore store;
    };

    /** Page numbers with the presets page; without it "Presets" is 999 and the others move down by one. */
    enum Page { presetsPage, resolutionPage, peaksPage, holdPage, rmsPage, channelsPage, displayPage, otherPage, numPages };

    SpectrumSetupComponent (SpectrumAnalyzerConfiguration& configuration, const juce::String& ownerName,
                            bool keepDisplayRangeOnPresetLoad, bool withPresetsPage,
                            SpectrumAnalyzerWorkModeModificator* workModeHook);
    ~SpectrumSetupComponent() override;

    void resized() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    SpectrumAnalyzerConfiguration& getConfiguration() noexcept { return config; }
    bool shouldKeepDisplayRangeOnPresetLoad() const noexcept { return keepDisplayRangeOnPresetLoad; }
    int getPageNumber (Page page) const noexcept { return pageNumbers[page]; }
    juce::TabbedButtonBar& getTabBar() noexcept { return tabBar; }

    // The controls, for hosts and tests.
    juce::ComboBox analyserTypeCombo, fftSizeCombo, windowCombo, bandsCombo, bandwidthCombo, steepnessCombo,
        timeUnitCombo, divisorCombo, viewCombo, channelCountCombo, effectsCombo;
    juce::Slider timeSlider, attackSlider, releaseSlider, peakCountSlider, pitchDistanceSlider, peakHoldSlider,
        holdTimeSlider, holdReleaseSlider, rmsSlider, rangeSlider { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox },
        opacitySlider, shineSlider, slopeSlider, gapSlider, averageSmoothingSlider, maximumSmoothingSlider;
    juce::ToggleButton releaseToggle { "maximum" }, holdToggle { "On" }, rmsToggle { "On" },
        sineToggle { "Full-Scale Sine Wave (RMS + 3dBFS)" }, autoAdjustToggle { "On" }, contourToggle { "Visible" },
        pinkNoiseToggle { "Pink Noise Calibrated" }, levelCoordinatesToggle { "show Level Coordinates" },
        frequencyCoordinatesToggle { "show Frequency Coordinates" }, statisticsToggle { "On" };
    juce::Label intervalLabel { {}, "-" }, levelSummaryLabel, rmsNoteLabel;

    juce::OwnedArray<juce::ComboBox> inputCombos, modeCombos, partnerCombos;
    juce::OwnedArray<ColourBox> colourBoxes;
    std::unique_ptr<PresetSelector> presetSelector;

    /** The plain labels, in creation order. */
    const juce::OwnedArray<juce::Label>& getLabels() const noexcept { return labels; }
    juce::Label* findLabel (const juce::String& text) const;

    static constexpr int tabBarHeight = 30;

private:
    void updateFromConfiguration();
    void applySkinColours();
    void setGroupVisible (int pageNumber, bool visible);
    juce::Label* addLabel (const juce::String& text);
    void addControl (juce::Component& c, Page page);
    /** One control bound to the configuration: the value it shows (a slider's value, a
        combo box's item id, a toggle's state as 0 or 1) and what a user change of it writes. */
    struct ControlRow
    {
        juce::Component* control = nullptr;
        /** Null for a control updateFromConfiguration shows by its own rule. */
        std::function<double (const SpectrumAnalyzerConfiguration&)> read;
        std::function<void (double)> write;
        /** Shown with an asynchronous notification: the value it can show comes back as a change. */
        bool echo = false;
    };

    /** The table: every control the user changes, with its read and write. */
    void bindControls();
    void bindChannelRow (int row);
    /** Any control's change: its row's write, then the work-mode hook. */
    void controlChanged (juce::Component* control);
    void write (const juce::Identifier& key, const juce::var& value);
    void writeSingle (const juce::Identifier& key, double value);
    void rangeChanged();
    bool isCurrentPage (Page page) const;

    SpectrumAnalyzerConfiguration& config;
    SpectrumAnalyzerWorkModeModificator defaultWorkModeHook;
    SpectrumAnalyzerWorkModeModificator* workModeHook;
    QLayout layout;
    juce::OwnedArray<juce::Label> labels;
    juce::TabbedButtonBar tabBar { juce::TabbedButtonBar::TabsAtTop };
    bool keepDisplayRangeOnPresetLoad;
    int pageNumbers[numPages] {};
    juce::Label* fftSizeLabel = nullptr;
    juce::Label* windowLabel = nullptr;
    juce::Label* bandsLabel = nullptr;
    juce::Label* bandwidthLabel = nullptr;
    juce::Label* steepnessLabel = nullptr;
    juce::Label* rmsLabel = nullptr;
    juce::Label* rmsIntegrationLabel = nullptr;
    SkinDb::SharedSkinStore skinStore;
    std::unique_ptr<SkinColourReference> buttonColour, buttonTextColour;
    std::vector<ControlRow> controlRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumSetupComponent)
};
} // namespace VxLib
