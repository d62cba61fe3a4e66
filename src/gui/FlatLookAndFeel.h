#pragma once

#include "gui/TextFitting.h"
#include "gui/VXLookAndFeel.h"
#include "skins/SkinColourReference.h"

#include <memory>

namespace VxLib
{
/** The look of the plug-in editors: the kit's look-and-feel with outline-free buttons and
    combo boxes, joined tab rows, thin range markers on sliders, simple tick boxes, a
    skin-coloured rotary knob with a value arc, grip dots on resizer bars and flat alert
    windows. Knob and alert colours follow the skin.

    One instance is shared by its users per process (acquireShared / releaseShared, or a
    ScopedSharedInstance): the first user creates it, the last deletes it. Only the shared
    instance's user count and pointer are locked (a spin lock); drawing runs on the message
    thread.
*/
class FlatLookAndFeel : public VXLookAndFeel
{
public:
    FlatLookAndFeel();
    ~FlatLookAndFeel() override;

    //==============================================================================
    /** Owns the shared instance while it has users. */
    struct SharedHolder
    {
        std::unique_ptr<FlatLookAndFeel> lookAndFeel;
    };

    /** Counts one user more; the first one creates the shared instance. The handle points
        to the current holder afterwards. */
    static void acquireShared (SharedHolder*& handle);

    /** Counts one user less; the last one deletes the shared instance. Clears the handle. */
    static void releaseShared (SharedHolder*& handle);

    static int getSharedUserCount();

    /** A user of the shared instance for its own lifetime. */
    class ScopedSharedInstance
    {
    public:
        ScopedSharedInstance() { acquireShared (holder); }
        ~ScopedSharedInstance() { releaseShared (holder); }
        FlatLookAndFeel& get() const noexcept { return *holder->lookAndFeel; }
        FlatLookAndFeel* operator->() const noexcept { return holder->lookAndFeel.get(); }

    private:
        SharedHolder* holder = nullptr;
        JUCE_DECLARE_NON_COPYABLE (ScopedSharedInstance)
    };

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    /** Where and how a text button's text goes: its font, its area inside the button and how
        far a line may be squeezed. At most two lines, broken only between words. */
    struct ButtonTextPlacement
    {
        juce::Font font;
        juce::Rectangle<int> area;
        float minimumScale;
    };

    static constexpr int buttonTextLines = 2;
    ButtonTextPlacement getButtonTextPlacement (juce::TextButton&, bool isButtonDown);
    /** The lines (and the font) of a text button's text as drawButtonText draws them. */
    WordBreakLayout getButtonTextLayout (juce::TextButton&);
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override { return 40; }
    juce::Font getAlertWindowTitleFont() override { return juce::Font (18.0f, juce::Font::bold); }
    juce::Font getAlertWindowMessageFont() override { return juce::Font (16.0f); }
    juce::Font getAlertWindowFont() override { return juce::Font (14.0f); }

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar, bool isMouseOver,
                                          bool isMouseDragging) override;
    int getTabButtonSpaceAroundImage() override { return 0; }
    int getTabButtonOverlap (int) override { return 0; }
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) override {}

    /** How far alert windows grow on every side, and how far their buttons move. */
    static constexpr int alertMargin = 25, alertButtonDrop = 40;

private:
    SkinColourReference knobColour { SkinColourIds::FlatDesign_Slider },
                        arcColour { SkinColourIds::FlatDesign_Slider_Indicator },
                        pointerColour { SkinColourIds::FlatDesign_Slider_Marker },
                        alertBackground { SkinColourIds::FlatDesign_Default_Background },
                        alertText { SkinColourIds::FlatDesign_Text };
    SkinDb::SharedSkinStore skinStore;

    JUCE_DECLARE_NON_COPYABLE (FlatLookAndFeel)
};
} // namespace VxLib
