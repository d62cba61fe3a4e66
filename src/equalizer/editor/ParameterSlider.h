#pragma once

#include "equalizer/editor/FilterBandParameterPanel.h"

namespace VxLib
{
/** One band value in a band panel: its name, its current value as text, a vertical drag on
    the slider changes it (400 pixels for the whole range, ten times finer with a modifier
    key), a double-click asks for a typed value, an optional rotary knob turns it and, on the
    Q slider, a button chooses how gain and Q are coupled. The order slider shows the
    steepness selector instead of the value text. Message thread only. */
class EqualizerPluginGUI::FilterBandParameterPanel::ParameterSlider : public juce::Component,
                                                                      public PluginParameterAssociated,
                                                                      public juce::Slider::Listener,
                                                                      public juce::ChangeListener,
                                                                      public juce::Button::Listener
{
public:
    class SteepnessSelecter;

    static constexpr float dragPixelsForRange = 400.0f;
    static constexpr float fineDragPixelsForRange = 4000.0f;

    ParameterSlider (EqualizerPlugin& processor, EqualizerPluginGUI& editor, FilterBandParameterPanel& panel,
                     int parameterIndex, int band);
    ~ParameterSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The gain/Q link menu of the link button. */
    juce::PopupMenu createLinkMenu() const;
    void linkMenuItemChosen (int result);

    /** Re-reads the parameter and the band after a processor change. */
    void updateFromProcessor();
    /** Acts on a new selection of the steepness selector. */
    void steepnessChanged();

    bool isOrderSlider() const noexcept;
    int getSlot() const noexcept { return BandSlot::slotOfParameter (parameterIndex); }
    /** The parameter's 0..1 value, 0 without a parameter. */
    float getParameterValue() const;
    /** The parameter's text for its current value, empty without a parameter. */
    juce::String getParameterText() const;
    /** "Enter " and the slot name, as the typed-value box is titled. */
    juce::String getInputBoxTitle() const;

    const juce::String& getCaption() const noexcept { return caption; }
    bool isShowingRotary() const noexcept { return showRotary; }

    juce::Slider rotarySlider;
    std::unique_ptr<SteepnessSelecter> steepnessSelecter;
    juce::Label nameLabel;
    juce::TextButton linkButton { "PROP" };

private:
    juce::AudioProcessorParameter* getParameter() const;
    void applySkinColours();
    void dragTo (int mouseY, const juce::ModifierKeys& modifiers);
    bool isValidBand() const noexcept { return juce::isPositiveAndBelow (band, EqualizerPlugin::numBands); }

    EqualizerPlugin& processor;
    EqualizerPluginGUI& editor;
    FilterBandParameterPanel& panel;
    const int band;

    float dragStartValue = 0.0f;
    bool dragging = false;
    int lastMouseY = 0;
    float dragAccumulated = 0.0f;
    juce::String caption;
    SkinDb::SharedSkinStore skinStore;
    SkinColourReference captionColour { "FlatDesign__Surface_Text" };
    bool showRotary = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterSlider)
    JUCE_DECLARE_NON_COPYABLE (ParameterSlider)
};

/** The order slider's grid of buttons: "Off", 6 to 42 dB per octave and "more" (a menu of
    the higher orders). A new selection is broadcast as a change message. */
class EqualizerPluginGUI::FilterBandParameterPanel::ParameterSlider::SteepnessSelecter : public juce::Component,
                                                                                         public juce::Button::Listener,
                                                                                         public juce::ChangeBroadcaster,
                                                                                         public juce::ChangeListener
{
public:
    static constexpr int numValueButtons = 8;
    static constexpr int moreButtonIndex = 8;
    static constexpr int informationItemId = 1000;

    SteepnessSelecter (EqualizerPlugin& processor, int band);
    ~SteepnessSelecter() override;

    void setSelection (int order, int limit, bool notify);
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The order menu of the "more" button. */
    juce::PopupMenu createOrderMenu() const;
    void orderMenuItemChosen (int result);

    /** The order from which a band of this type rebuilds its filter on every change, for the
        information line; 0 for types without such a line. */
    static int getCrossfadeOrder (int type);

    int getSelection() const noexcept { return selection; }
    int getMaxOrder() const noexcept { return maxOrder; }
    juce::TextButton& getButton (int index) const { return *stepButtons[index]; }

private:
    void applySkinColours();

    juce::OwnedArray<juce::TextButton> stepButtons;
    SkinDb::SharedSkinStore skinStore;
    int selection = 0;
    int maxOrder = 0;
    EqualizerPlugin& processor;
    const int band;
    QLayout layout;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SteepnessSelecter)
    JUCE_DECLARE_NON_COPYABLE (SteepnessSelecter)
};
} // namespace VxLib
