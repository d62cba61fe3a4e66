#pragma once

#include "analyser/display/SpectrumDisplayComponent.h"
#include "equalizer/EqualizerPlugin.h"
#include "equalizer/editor/FilterCurve.h"
#include "equalizer/editor/PluginParameterAssociated.h"
#include "gui/Fader.h"
#include "gui/FlatLookAndFeel.h"
#include "gui/NonModalInputBox.h"
#include "gui/SliderPopup.h"
#include "gui/StepwiseTeardown.h"
#include "processor/editor/VXAudioProcessorEditor.h"
#include "skins/SkinColourReference.h"
#include "skins/SkinStore.h"

#include <memory>
#include <vector>

namespace VxLib
{
class DiagramWithAxes;
class EqualizerSpectrumAnalyzerConfigurationBox;
class MSChannelSwitch;
class OversamplingSetupButton;
class StandardBasicGuiElements;
class StandardTopComponent;

/** The editor of the 50-band equalizer: the chrome's top bar, the response curve over the
    spectrum display in a frame with axes, a resizer bar, the row of band panels in a
    horizontally scrolling viewport and a bottom strip with the version text, the
    oversampling, output-gain and add-band buttons and a resize corner.

    Its size, the split between curve and band panels and whether the analyser is shown live
    in the processor's configuration ("GuiWidth2", "GuiHeight2", "StrechLayout",
    "AnalyzerInOnInGUI"), each read and written under the configuration's lock.

    Message thread only. The processor outlives the editor. */
class EqualizerPluginGUI : public VXAudioProcessorEditor,
                           public juce::ChangeListener,
                           public juce::Button::Listener,
                           public juce::MultiTimer,
                           public Fader::Listener,
                           public SpectrumDisplayComponent::Listener,
                           public FilterCurve::Owner,
                           public StepwiseTeardown
{
public:
    class FilterBandsPanel;
    class FilterBandParameterPanel;
    class StretchableLayoutResizerBarWithReset;

    /** The output-gain button, bound to host parameter 801. */
    class TextButtonMainGain : public juce::TextButton,
                               public PluginParameterAssociated
    {
    public:
        TextButtonMainGain() : juce::TextButton ("Output Gain"), PluginParameterAssociated (EqualizerPlugin::outputGainParameterIndex) {}
    };

    static constexpr int typedValueCommand = 1000;
    static constexpr int tickTimerId = 2;
    static constexpr int tickIntervalMs = 500;
    static constexpr int defaultWidth = 800, defaultHeight = 600;
    static constexpr int minWidth = 300, minHeight = 550, maxWidth = 1200, maxHeight = 900;
    static constexpr int minShownPanels = 6;
    static constexpr double stepBudgetMs = 1.0;
    /** How long the steps wait for the threads of the editor's parts to leave before the
        deletion waits for them instead. */
    static constexpr juce::uint32 partThreadsBoundMs = 2000;

    explicit EqualizerPluginGUI (EqualizerPlugin& processor);
    ~EqualizerPluginGUI() override;

    /** Before deletion, when the window has closed: first cuts the editor off from the
        processor, the timers and the menus, then deletes its parts a few at a time (the band
        panels, the M/S pages, the analyser settings page, the curve with the display, the
        chrome). Once begun, the editor is only deleted: it is not shown, laid out or
        painted again. */
    bool takeApartStep() override;

    //==============================================================================
    juce::ComponentBoundsConstrainer* getBoundsConstrainer() override { return &sizeConstrainer; }
    void saveEditorSize() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void handleCommandMessage (int commandId) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void faderValueChanged (Fader* fader) override;
    void faderGestureStarted (Fader* fader) override;
    void faderGestureEnded (Fader* fader) override;
    void peakFrequencyClicked (SpectrumDisplayComponent* display, float frequencyHz, float levelDb) override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback (int timerId) override;

    //==============================================================================
    /** The band the add-band button and a peak label would start: one above the highest band
        in use (0 when none is), or -1 when band 50 is in use. */
    int getNextFreeBand() const;

    /** max(6, highest band in use + 1). */
    int computeShownPanels() const;

    /** Redraws the curve and moves its knobs after a band change made here. */
    void updateCurveAndKnobs();

    /** Shows the M/S channel page of a band in the chrome's switcher; nothing for a band
        without a page. */
    void showMsChannelPage (int band) override;

    // What the curve asks of the editor.
    int getHighlightedBand() const override { return highlightedBand; }
    void setHighlightedBand (int band) override;
    SpectrumDisplayComponent* getSpectrumDisplay() override { return spectrumDisplay; }
    /** The settings menu at the mouse (a right-click on the curve). */
    void showSettingsMenu() override { showSettingsMenu (*this, juce::PopupMenu::Options()); }
    void showFilterTypeChooser (int band, float frequencyHz, float levelDb) override;

    //==============================================================================
    // The settings menu: built anew at each opening, shown asynchronously; the chosen id
    // reaches settingsMenuItemChosen unless the editor has gone meanwhile.

    /** The ids of the settings menu's items; a display range of N dB is displayRangeBase + N. */
    enum SettingsMenuId
    {
        resetToDefaultId = 1,
        resetToNoFiltersId = 2,
        aboutId = 30,
        manualId = 31,
        showPhaseId = 40,
        showSliderId = 41,
        analyserSettingsId = 50,
        halveGainsId = 5001,
        doubleGainsId = 5002,
        displayRangeBaseId = 8000,
        storeDisplayRangeId = 9000
    };

    /** The display ranges the menu offers, in dB. */
    static constexpr int offeredDisplayRangesDb[] = { 24, 36, 48, 60, 72, 84 };

    static constexpr float resetFadeOutSeconds = 0.05f;
    static constexpr float resetFadeInSeconds = 0.15f;
    /** How long after the fade-out starts the reset runs: int (sample rate x this) samples. */
    static constexpr float resetDelaySeconds = 0.05f;

    static constexpr const char* restartHostMessage =
        "Please restart the host-software to activate the default settings for new plugin instances.";

    /** Builds the settings menu for the editor's current state and shows it asynchronously
        with the caller's options. */
    static void showSettingsMenu (EqualizerPluginGUI& editor, const juce::PopupMenu::Options& options);

    /** The settings menu as showSettingsMenu shows it. */
    static juce::PopupMenu createSettingsMenu (EqualizerPluginGUI& editor);

    /** Carries out a result of the settings menu; nothing for a null editor, for 0 (dismissed),
        -1 (the skin items act themselves) and ids the menu does not have. */
    static void settingsMenuItemChosen (int result, EqualizerPluginGUI* editor);

    /** Adds the skin store's menu for the processor's skin client as sub-menu "Appearance". */
    static void addSkinMenu (StandardTopComponent& topBar, juce::PopupMenu& menu, EqualizerPluginGUI& editor);

    /** Queues the note that stored defaults apply to instances the host creates later. */
    static void showRestartHostMessage (StandardBasicGuiElements& chrome);

    /** Applies the analyser configuration's level range to the curve when it changed. */
    void updateCurveRange();

    /** Opens the output-gain popup at the output-gain button. */
    void showOutputGainPopup();

    EqualizerPlugin& getEqualizer() const noexcept { return processor; }
    FilterBandsPanel& getBandsPanel() const noexcept { return *bandsPanel; }
    FilterBandParameterPanel& getBandPanel (int band) const;
    juce::Viewport& getBandViewport() noexcept { return bandViewport; }
    DiagramWithAxes& getCurveFrame() const noexcept { return *curveFrame; }
    FilterCurve& getCurve() const noexcept { return *curve; }
    StandardBasicGuiElements& getChrome() const noexcept { return *chrome; }
    EqualizerSpectrumAnalyzerConfigurationBox& getAnalyzerSettingsPage() const noexcept { return *analyzerSettingsPage; }
    MSChannelSwitch* getMsChannelPage (int band) const noexcept;
    juce::TextButton& getAddBandButton() noexcept { return addBandButton; }
    TextButtonMainGain& getOutputGainButton() noexcept { return outputGainButton; }
    OversamplingSetupButton& getOversamplingButton() const noexcept { return *oversamplingButton; }
    juce::ResizableCornerComponent& getResizeCorner() const noexcept { return *resizeCorner; }
    juce::StretchableLayoutManager& getStretchableLayout() noexcept { return stretchLayout; }
    StretchableLayoutResizerBarWithReset& getResizerBar() const noexcept { return *resizerBar; }
    juce::Component& getLayoutSpacer() noexcept { return layoutSpacer; }
    SliderPopup* getGainPopup() const noexcept { return gainPopup.getComponent(); }
    NonModalInputBox& getInputBox() noexcept { return inputBox; }

    /** Sets the four items of the stretchable layout as a fresh editor has them. */
    static void setDefaultLayoutItems (juce::StretchableLayoutManager& layout);

    /** The band under the mouse (panel or curve), -1 for none. */
    int highlightedBand = -1;

private:
    /** What the deletion undoes outside the editor, done once: the listeners, the timer,
        open menus, the analysis it started and the stored analyser visibility. */
    void detach();
    /** Asks the threads of the editor's parts to leave, without waiting; true once all have. */
    bool letPartThreadsLeave();
    void updateFromProcessor();
    void synchroniseGainPopup();
    void applyBottomButtonColours();
    void toggleAnalyser();
    void openChooserForNextFreeBand (juce::Component* target, bool offerNone, float frequency);
    void queueReset (bool toDefaultBands);
    void scaleAllBandGains (bool doubled);
    void setDisplayRangeWidth (int widthDb);
    void toggleAnalyserSettingsPage();
    void storeSplit();
    juce::ValueTree readStoredSplit() const;

    juce::Viewport bandViewport;
    FlatLookAndFeel lookAndFeel;
    EqualizerPlugin& processor;
    std::unique_ptr<juce::Drawable> logo;
    juce::TextButton addBandButton { "add EQ Band" };
    TextButtonMainGain outputGainButton;
    std::unique_ptr<OversamplingSetupButton> oversamplingButton;
    std::unique_ptr<DiagramWithAxes> curveFrame;
    FilterCurve* curve = nullptr;
    SpectrumDisplayComponent* spectrumDisplay = nullptr;
    FilterBandsPanel* bandsPanel = nullptr;
    bool detached = false, lookAndFeelReleased = false;
    juce::uint32 partThreadsDeadline = 0;
    juce::ComponentBoundsConstrainer sizeConstrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;
    std::unique_ptr<EqualizerSpectrumAnalyzerConfigurationBox> analyzerSettingsPage;
    std::vector<std::unique_ptr<MSChannelSwitch>> msChannelPages;
    std::unique_ptr<StandardBasicGuiElements> chrome;
    NonModalInputBox inputBox;
    juce::Component::SafePointer<SliderPopup> gainPopup;
    juce::StretchableLayoutManager stretchLayout;
    juce::Component layoutSpacer;
    std::unique_ptr<StretchableLayoutResizerBarWithReset> resizerBar;

    SkinColourReference surfaceTopLine { "FlatDesign__Surface_Top_Line" };
    SkinColourReference surfaceGradient1 { "FlatDesign__Surface_Gradient_1" };
    SkinColourReference surfaceGradient2 { "FlatDesign__Surface_Gradient_2" };
    SkinColourReference surfaceGradient3 { "FlatDesign__Surface_Gradient_3" };
    SkinColourReference surfaceBottomLine { "FlatDesign__Surface_Bottom_line" };
    SkinColourReference bottomTopLine { "FlatDesign__Bottom_TopLine" };
    SkinColourReference bottomGradient1 { "FlatDesign__Bottom_Gradient_1" };
    SkinColourReference bottomGradient2 { "FlatDesign__Bottom_Gradient_2" };
    SkinColourReference displayOutlineTop { "Spectrum_Display_Outline_Top" };
    SkinColourReference displayOutlineBottom { "Spectrum_Display_Outline_Bottom" };
    SkinColourReference displayOuterTop { "Spectrum_Display_Outer_Background_Top" };
    SkinColourReference displayOuterBottom { "Spectrum_Display_Outer_Background_Bottom" };
    SkinDb::SharedSkinStore skinStore;

    bool shownAnalyserRunning = false;

    JUCE_DECLARE_NON_COPYABLE (EqualizerPluginGUI)
};

/** The horizontal bar between the curve and the band panels (layout item 1); a double-click
    puts the split back to 43 : 57 and stores it. */
class EqualizerPluginGUI::StretchableLayoutResizerBarWithReset : public juce::StretchableLayoutResizerBar
{
public:
    StretchableLayoutResizerBarWithReset (juce::StretchableLayoutManager* layout, int itemIndex, bool isVertical,
                                          EqualizerPluginGUI& owner)
        : juce::StretchableLayoutResizerBar (layout, itemIndex, isVertical), owner (owner), layout (*layout)
    {
    }

    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    EqualizerPluginGUI& owner;
    juce::StretchableLayoutManager& layout;
};
} // namespace VxLib
