#pragma once

#include "equalizer/EqualizerParameters.h"
#include "equalizer/editor/EqualizerPluginGUI.h"
#include "equalizer/editor/FilterTypChooser.h"
#include "foundation/QLayout.h"

#include <array>
#include <memory>

namespace VxLib
{
/** The row of the 50 band panels, side by side from the left, each `panelWidth` wide; the
    editor decides how many are shown and how wide they are. Message thread only. */
class EqualizerPluginGUI::FilterBandsPanel : public juce::Component
{
public:
    static constexpr int initialPanelWidth = 86;

    FilterBandsPanel (EqualizerPlugin& processor, EqualizerPluginGUI& editor);
    ~FilterBandsPanel() override;

    void resized() override;
    void paint (juce::Graphics&) override {}

    FilterBandParameterPanel& getPanel (int band) const { return *panels[(size_t) band]; }

    /** Deletes the last band's panel still there (the editor's teardown in steps; no band's
        panel is asked for after it began); false when none is left. */
    bool deleteLastPanel();

    int panelWidth = initialPanelWidth;
    int shownPanels = 0;

private:
    std::array<std::unique_ptr<FilterBandParameterPanel>, EqualizerPlugin::numBands> panels;
    QLayout layout;
    EqualizerPlugin& processor;
};

/** One band's column of controls: on/off and M/S mode buttons, the filter-type icon and
    name buttons, an "out of range" warning and the nine value sliders, of which only those
    the band's design uses are shown. Highlights its band on the curve while the mouse is
    over it; follows the processor's change messages. Message thread only. */
class EqualizerPluginGUI::FilterBandParameterPanel : public juce::Component,
                                                      public juce::ChangeListener,
                                                      public juce::Button::Listener
{
public:
    class ParameterSlider;

    /** A text button bound to one host parameter; its clicks go to the panel. */
    class ParameterAssociatedTextButton : public juce::TextButton,
                                          public PluginParameterAssociated
    {
    public:
        ParameterAssociatedTextButton (const juce::String& text, int index)
            : juce::TextButton (text), PluginParameterAssociated (index)
        {
        }
    };

    /** What the filter-type chooser carries from opening to the result. */
    struct FilterTypChooseParameters
    {
        float frequency = 0.0f;
        float gain = 0.0f;
    };

    /** The menu item ids of the M/S menu. */
    static constexpr int msPagesItemId = 40;
    static constexpr juce::uint32 outOfRangeTextColour = 0xffffffff;
    static constexpr juce::uint32 outOfRangeBackground = 0xffff0000;

    FilterBandParameterPanel (EqualizerPlugin& processor, EqualizerPluginGUI& editor, FilterBandsPanel& owner, int band);
    ~FilterBandParameterPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Shows or hides the "out of range" warning for the band's outputInvalid flag. */
    void updateOutOfRange (bool outputInvalid);

    /** Re-reads the band after a processor change. */
    void updateFromProcessor();

    /** The M/S menu of the band. */
    juce::PopupMenu createMsMenu() const;
    void msMenuItemChosen (int result);

    //==============================================================================
    // The filter-type chooser.

    /** The icon list (one entry per basic type) or the text list of the types that share
        the band's basic type; a text list without items opens the icon list. */
    static void showFilterTypChooser (bool showIcons, juce::Component* target, FilterBandParameterPanel* panel,
                                      bool offerNone, float frequency, float gain);

    /** The chooser's menu; empty for a text list without items. */
    static juce::PopupMenu createFilterTypMenu (bool showIcons, const FilterBandParameterPanel& panel, bool offerNone);

    /** The result of the chooser for a panel that may be gone. */
    static void filterTypChosen (int result, juce::Component::SafePointer<FilterBandParameterPanel> panel,
                                 FilterTypChooseParameters parameters);

    /** The icon entry's result for basic type b and family f: the lowest shown type of
        basic type b in family f, else the lowest shown type of basic type b, else 0. */
    static int getIconResultType (int basicType, int family);

    //==============================================================================
    int getBand() const noexcept { return band; }
    EqualizerPluginGUI& getEditor() const noexcept { return editor; }
    EqualizerPlugin& getProcessor() const noexcept { return processor; }
    juce::Colour getBandColour() const noexcept { return bandColour; }
    bool isShowingOutOfRange() const noexcept { return shownOutOfRange; }
    EqualizerPlugin::GainQLink& getGainQLink() noexcept { return *gainQLink; }
    /** Takes the link mode and the gain and Q values anew, at the start of an edit. */
    void refreshGainQLink();
    /** The band's current type (0 for an invalid band). */
    int getCurrentType() const;

    /** The slider of a slot (frequency, Q, gain, bandwidth, slope, order, ripple, stopband,
        transition width); null for other slots. */
    ParameterSlider* getSlider (int slot) const noexcept;

    ParameterAssociatedTextButton onOffButton;
    ParameterAssociatedTextButton msModeButton;
    BasicFilterTypButton typeIconButton;
    ParameterAssociatedTextButton typeNameButton;
    juce::Label outOfRangeLabel { {}, "out of range" };

private:
    void applySkinColours();
    void setHighlighted (int newBand);
    bool isValidBand() const noexcept { return juce::isPositiveAndBelow (band, EqualizerPlugin::numBands); }

    const int band;
    EqualizerPlugin& processor;
    std::unique_ptr<ParameterSlider> gainSlider, qSlider, bandwidthSlider, frequencySlider, slopeSlider, orderSlider,
        rippleSlider, stopbandSlider, transitionWidthSlider;
    QLayout layout;
    float lastTypeValue = -2.0f;
    juce::Colour bandColour;
    bool shownOutOfRange = false;
    EqualizerPluginGUI& editor;
    FilterBandsPanel& owner;
    SkinDb::SharedSkinStore skinStore;
    std::unique_ptr<EqualizerPlugin::GainQLink> gainQLink;
    float shownTransparency = 0.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FilterBandParameterPanel)
    JUCE_DECLARE_NON_COPYABLE (FilterBandParameterPanel)
};
} // namespace VxLib
