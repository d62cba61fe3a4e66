#pragma once

#include "chrome/TopBarButtons.h"
#include "foundation/ScopedChangeListener.h"
#include "gui/ABSwitchButton.h"
#include "gui/AnalyzerButton.h"
#include "gui/ArrowButton.h"
#include "gui/NonModalInputBox.h"
#include "gui/SVGButton.h"
#include "gui/ScopedListeners.h"
#include "gui/WarningButton.h"
#include "processor/AuxSend.h"
#include "skins/SkinColourReference.h"

#include <memory>

namespace VxLib
{
class StandardBasicGuiElements;
class VXAudioProcessor;

/** The bar across the top of an internal plug-in's editor: the product logo (and an
    optional product text) on the left, on the right a row of buttons chosen by option
    bits: preset navigation, options (shift-click: diagnostics report), A/B and A=B,
    bypass, aux send with its naming dialog, analyser, four panel switches, refresh, warning
    and the home-page link; an optional status line. A left click beside the buttons opens
    the about page.
    It keeps its buttons in step with the skin, the processor's panel flags, the pager, the
    aux-send registry, the active preset and the bypass parameter.
    Message thread only; the processor, the frame and the logo outlive the bar.
*/
class StandardTopComponent : public juce::Component,
                             public juce::ChangeListener,
                             public juce::Button::Listener,
                             public juce::Timer
{
public:
    enum Options
    {
        showAnalyser = 0x1,
        showAuxSend = 0x2,
        showAB = 0x4,
        showTopPanel = 0x8,
        showRightPanel = 0x10,
        showBottomPanel = 0x20,
        showLeftPanel = 0x40,
        topAndRightExclusive = 0x80,
        showRefresh = 0x100,
        showWarning = 0x200,
        withoutPresetNavigation = 0x400,
        withoutOptions = 0x800,
        hideBar = 0x1000,
        allowHomePage = 0x2000,
        showBypass = 0x4000
    };

    static constexpr const char* abHelpText
        = "When you have the settings you like, press A=B. Then make some changes to see if you can improve on these settings. "
          "You can flip between the original settings and the new settings by pressing A/B.";
    static constexpr int auxNameCommand = 1;
    static constexpr int minimumHomePageWidth = 131;

    StandardTopComponent (VXAudioProcessor* processor, StandardBasicGuiElements& elements, juce::Drawable& logo,
                          float logoHeight, int topBarOptions, bool showStatusText);
    ~StandardTopComponent() override;

    static void setTopBarVisible (VXAudioProcessor& processor, bool visible);
    static void setRightBarVisible (VXAudioProcessor& processor, bool visible);
    static juce::String getAuxSendName (VXAudioProcessor& processor);

    /** The Presets button's text for the active preset: its name without hash tags, "*"
        when modified (as its row shows it); "Presets" without one. Follows the processor's
        presetStateBroadcaster. */
    juce::String makePresetsLabel();
    void updatePresetsLabel();

    /** "Diagnostics Report:", the system information and every provider's text. */
    juce::String makeDiagnosticsReport();
    void showDiagnosticsReport();

    /** The status line: version, precision and oversampling, channel counts. */
    juce::String makeStatusText();

    void updateBypassState();
    void updateABButtons();
    void applySkinColours();

    /** Confirms the aux-send name typed into the naming dialog. */
    void confirmAuxSendName (const juce::String& name);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void handleCommandMessage (int command) override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    VXAudioProcessor* processor;
    StandardBasicGuiElements& elements;
    juce::Drawable& logo;
    juce::Rectangle<float> logoArea;
    float logoHeight;
    const int buttonWidth = 35;
    const int buttonGap = 5;
    bool reserveRefreshSpace = true;

    ArrowButton previousPresetButton { true };
    juce::TextButton presetsButton { "Presets" };
    ArrowButton nextPresetButton { false };
    OptionsButton optionsButton;
    AnalyzerButton analyserButton;
    AuxSendButton auxSendButton;
    PanelButton topPanelButton { false, false, true, false };
    PanelButton rightPanelButton { false, true, false, false };
    PanelButton bottomPanelButton { false, false, false, true };
    PanelButton leftPanelButton { true, false, false, false };
    VelHomePageTextButton homePageButton;
    RefreshButton refreshButton;
    WarningButton warningButton;
    juce::String warningText;
    BypassButton bypassButton;
    ABSwitchButton abSwitchButton;
    ABCopyButton abCopyButton;

    juce::Rectangle<float> logoBounds;
    juce::RectanglePlacement logoPlacement { juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid };

    SkinDb::SharedSkinStore skinStore;
    SkinColourReference gradientTopColour { "FlatDesign__Top_Gradient_1" };
    SkinColourReference gradientBottomColour { "FlatDesign__Top_Gradient_2" };
    SkinColourReference bottomLineColour { "FlatDesign__Top_Bottom_Line" };

    const bool showStatusText;
    juce::String statusText;
    int buttonRowLeft = 0;
    int statusTextRight = 0;
    const int topBarOptions;

    AuxManager<float> auxManager;
    NonModalInputBox auxNameInputBox;
    ScopedChangeListener changeCallbacks;
    ScopedButtonListener buttonCallbacks;

private:
    class BypassWatcher;
    std::unique_ptr<BypassWatcher> bypassWatcher;

    juce::Colour contrastColour() const;

    JUCE_DECLARE_NON_COPYABLE (StandardTopComponent)
};
} // namespace VxLib
