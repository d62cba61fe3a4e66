#pragma once

#include "skins/SkinStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VxLib
{
/** Repaints every component on the desktop, the last one first: the skin store's repaint
    after a change, installed by the first look-and-feel that is made. Message thread only. */
void repaintAllDesktopWindows();

/** The kit's look-and-feel: juce::LookAndFeel_V2 with shaded rounded shapes for buttons,
    combo boxes, tabs and the menu bar, whose gradient stops are lighter and darker shades of
    one base colour made in L*a*b*, plus its own rotary knobs, resizer bars and file-browser
    rows. Every shape is painted through drawButtonShape and drawTabShape, so a subclass can
    restyle them all at once.

    The application installs one as the default look-and-feel; the skin store then writes its
    bound skin colours into this object's colour table. The three static painters are used
    directly by other components.

    Holds the shared skin store for its lifetime. Message thread only.
*/
class VXLookAndFeel : public juce::LookAndFeel_V2
{
public:
    VXLookAndFeel();
    ~VXLookAndFeel() override;

    /** File-name extensions (without the dot) that file-browser rows hide, matched case-exactly. */
    juce::StringArray hiddenFileExtensions;

    /** The name a file-browser row shows for a file name. */
    juce::String getDisplayedFileName (const juce::String& fileName) const;

    //==============================================================================
    /** Appends one closed sub-path: a rectangle whose chosen corners are quarter circles of
        radius cornerSize, drawn as straight segments every 0.05 radians, clockwise from the
        top-left. */
    static void createRoundedRectanglePath (juce::Path& path, bool roundTopLeft, bool roundTopRight,
                                            bool roundBottomLeft, bool roundBottomRight,
                                            float x, float y, float width, float height, float cornerSize);

    /** The shaded button shape. A negative corner size rounds by half the smaller side; a
        flat side has square corners and reaches one pixel further. */
    static void drawShinyButtonShape (juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                                      juce::Colour baseColour, bool outline, bool flatOnLeft, bool flatOnRight,
                                      bool flatOnTop, bool flatOnBottom, bool pressed);

    /** The shaded tab shape. */
    static void drawShinyTabShape (juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                                   float topHighlightHeight, juce::Colour baseColour, bool outline, bool flatOnLeft,
                                   bool flatOnRight, bool flatOnTop, bool flatOnBottom, bool shinyHighlight,
                                   bool lightBottom);

    /** The colour of a shape's shade: lightness raised by offset x 100 L* units. */
    static juce::Colour shade (juce::Colour base, float offset);

    /** The highlight step of the button shape: 0.1 for bright greys, else 0.15. */
    static float getHighlightStep (juce::Colour base);

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    /** JUCE's layout, then the browser's own texts (its file list and its labels) get colours
        that read well on what they are drawn over: the list's background, or for the labels
        the background of the window around the browser. The application's text colours are
        light for its dark windows; a file dialog is light. */
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar, bool isMouseOver,
                                          bool isMouseDragging) override;
    int getTabButtonOverlap (int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;

    /** Hook for every button-like shape; by default drawShinyButtonShape. */
    virtual void drawButtonShape (juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                                  juce::Colour baseColour, bool outline, bool flatOnLeft, bool flatOnRight,
                                  bool flatOnTop, bool flatOnBottom, bool pressed);

    /** Hook for every tab shape; by default drawShinyTabShape. */
    virtual void drawTabShape (juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                               float topHighlightHeight, juce::Colour baseColour, bool outline, bool flatOnLeft,
                               bool flatOnRight, bool flatOnTop, bool flatOnBottom, bool shinyHighlight,
                               bool lightBottom);

protected:
    /** The focus and highlight rule of button colours: saturation x 1.3 with the keyboard
        focus on the component or a child (else x 0.9), contrasting when highlighted, half
        alpha when disabled. */
    static juce::Colour buttonColourFor (juce::Colour colour, juce::Component& component, float contrastWhenHighlighted,
                                         bool highlighted);

    /** The button background of both looks: the focus and highlight rule, corner size 3,
        flat on the connected sides, pressed while down. */
    void paintButtonBackground (juce::Graphics&, juce::Button&, juce::Colour backgroundColour, bool isMouseOverButton,
                                bool isButtonDown, bool outline);

    /** The combo box of both looks: the text part flat on the right, the button part flat on
        the left with the arrow; with focusInset the shapes step in by one pixel while the box
        has the keyboard focus. */
    void paintComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                        int buttonW, int buttonH, juce::ComboBox&, bool outline, bool focusInset);

    /** Three grip dots of radius dotRadius at the bar's centre and spacing before and after it
        along the bar, each filled with the gradient made for it; a hovered or dragged bar is
        filled blue first and its dots drawn at full alpha. */
    static void drawResizerGrips (juce::Graphics&, int w, int h, bool isVerticalBar, bool highlighted, float idleAlpha,
                                  float dotRadius, float spacing,
                                  const std::function<juce::ColourGradient (float x, float y, float radius, float alpha)>& gradientFor);

private:
    SkinDb::SharedSkinStore skinStore;

    JUCE_DECLARE_NON_COPYABLE (VXLookAndFeel)
};
} // namespace VxLib
