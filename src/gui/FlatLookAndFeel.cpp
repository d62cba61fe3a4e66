/*
 * Draws JUCE widgets in one style: buttons, tick boxes, alert windows, sliders, resizers and tabs.
 * One instance can serve many users: acquireShared and releaseShared count handles under a spin
 * lock, create the look for the first and delete its holder with the last, so each acquire needs a
 * release through the same handle. Measuring and drawing of button text both start from
 * getButtonTextPlacement, so that a layout asked for in advance fits the drawn text. Alert windows
 * are built and enlarged in createAlertWindow and later painted by drawAlertBox.
 */
#include "gui/FlatLookAndFeel.h"

#include "gui/ColourRules.h"
#include "gui/TextFitting.h"

namespace VxLib
{
FlatLookAndFeel::FlatLookAndFeel() = default;
FlatLookAndFeel::~FlatLookAndFeel() = default;

//==============================================================================
namespace
{
juce::SpinLock sharedLock;
int sharedUsers = 0;
FlatLookAndFeel::SharedHolder* sharedHolder = nullptr;
} // namespace

void FlatLookAndFeel::acquireShared (SharedHolder*& handle)
{
    const juce::SpinLock::ScopedLockType sl (sharedLock);

    // Only the step from 0 to 1 creates the look, inside the lock, so a second thread can't get a
    // half-built one. With the count at 0 sharedHolder is already null and the delete does
    // nothing. The handle's old value isn't looked at: acquiring twice into one handle counts two
    // users but allows only one release.
    if (++sharedUsers == 1)
    {
        delete sharedHolder;
        sharedHolder = new SharedHolder();
        sharedHolder->lookAndFeel = std::make_unique<FlatLookAndFeel>();
    }

    handle = sharedHolder;
}

void FlatLookAndFeel::releaseShared (SharedHolder*& handle)
{
    const juce::SpinLock::ScopedLockType sl (sharedLock);

    if (handle == nullptr)
        return;

    handle = nullptr;

    // After two acquires the first release leaves the count at 1 and keeps the holder; the second
    // takes it to 0 and deletes it. Plain copies of the pointer dangle from then on, and the next
    // acquire makes a new holder.
    if (--sharedUsers == 0)
    {
        delete sharedHolder;
        sharedHolder = nullptr;
    }
}

int FlatLookAndFeel::getSharedUserCount()
{
    const juce::SpinLock::ScopedLockType sl (sharedLock);
    return sharedUsers;
}

//==============================================================================
void FlatLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                            bool isMouseOverButton, bool isButtonDown)
{
    // Without the outline an unpressed button gets the drop shadow instead.
    paintButtonBackground (g, button, backgroundColour, isMouseOverButton, isButtonDown, false);
}

FlatLookAndFeel::ButtonTextPlacement FlatLookAndFeel::getButtonTextPlacement (juce::TextButton& button, bool isButtonDown)
{
    const int width = button.getWidth(), height = button.getHeight();
    const auto font = getTextButtonFont (button, height);
    // A 100 by 24 button gets a yIndent of 4, as 0.3 * 24 rounds to 7, and a cornerSize of 12. Its
    // side indents are then 8, or 5 on a side joined to another button, unless 0.6 of the font
    // height is less.
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const int cornerSize = juce::jmin (width, height) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    float minimumScale = 0.8f;

    // Small buttons with a short text (a letter or a number) may squeeze it harder.
    if (width <= 30 && button.getButtonText().length() <= 3)
    {
        leftIndent = rightIndent = 2;
        minimumScale = 0.4f;
    }

    // Pressing moves the text down a pixel without changing its height. The width can come out
    // negative: a 5 pixel button with a longer text may get indents of 3 on each side, leaving -1,
    // which drawButtonText has to check for.
    return { font, { leftIndent, isButtonDown ? yIndent + 1 : yIndent, width - leftIndent - rightIndent, height - yIndent * 2 },
             minimumScale };
}

WordBreakLayout FlatLookAndFeel::getButtonTextLayout (juce::TextButton& button)
{
    // Laid out as unpressed; pressing only shifts the area, so the line breaks are the same. Line
    // count and minimum scale must match those in drawButtonText, or the layout would differ from
    // the text on screen.
    const auto placement = getButtonTextPlacement (button, false);
    return layOutTextAtWordBreaks (button.getButtonText(), placement.font, placement.area, buttonTextLines, placement.minimumScale);
}

void FlatLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    if (button.getWidth() < 5 || button.getHeight() < 5)
        return;

    const auto placement = getButtonTextPlacement (button, isButtonDown);
    g.setFont (placement.font);
    g.setColour (dimmedUnlessEnabled (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                                  : juce::TextButton::textColourOffId),
                                      button.isEnabled()));

    if (placement.area.getWidth() > 0)
        drawFittedTextAtWordBreaks (g, button.getButtonText(), placement.area, juce::Justification::centred, buttonTextLines,
                                    placement.minimumScale);
}

void FlatLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown)
{
    juce::LookAndFeel_V2::drawToggleButton (g, button, isMouseOverButton, isButtonDown);
}

void FlatLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                   bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown)
{
    auto colour = component.findColour (juce::TextButton::buttonColourId).withMultipliedSaturation (1.3f);

    if (isButtonDown)
        colour = colour.contrasting (0.2f);
    else if (isMouseOverButton)
        colour = colour.contrasting (0.1f);

    // The layer fades the box as one picture instead of each drawing step by itself. It ends
    // before the tick, which gets its own half alpha.
    if (! isEnabled)
        g.beginTransparencyLayer (0.5f);

    drawButtonShape (g, x, y + 2.0f, w - 4.0f, h - 4.0f, 3.0f, colour, false, false, false, false, false, false);

    if (! isEnabled)
        g.endTransparencyLayer();

    if (ticked)
    {
        juce::Path tick;
        // The tick is defined on a grid of 7.5 units laid over the box. For w and h of 24 the
        // scale is 20 / 7.5, about 2.67, so the first point lands at x + 4, y + 10. The transform
        // applies to the points before stroking, so the stroke stays 2.5 pixels thick.
        tick.startNewSubPath (1.5f, 3.0f);
        tick.lineTo (3.0f, 5.5f);
        tick.lineTo (6.0f, 1.5f);

        auto tickColour = component.findColour (juce::TextButton::textColourOffId);
        g.setColour (isEnabled ? tickColour : tickColour.withAlpha ((juce::uint8) 0x80));
        g.strokePath (tick, juce::PathStrokeType (2.5f),
                      juce::AffineTransform::scale ((w - 4.0f) / 7.5f, (h - 4.0f) / 7.5f).translated (x, y + 2.0f));
    }
}

//==============================================================================
juce::AlertWindow* FlatLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                       const juce::String& button1, const juce::String& button2,
                                                       const juce::String& button3, juce::MessageBoxIconType iconType,
                                                       int numButtons, juce::Component* associatedComponent)
{
    auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                            numButtons, associatedComponent);

    window->setColour (juce::AlertWindow::textColourId, alertText);
    window->setColour (juce::AlertWindow::backgroundColourId, alertBackground);
    window->setColour (juce::AlertWindow::outlineColourId, alertText);

    // The window is laid out with this look's fonts and button height.
    window->setLookAndFeel (this);

    // Adding and removing a custom component makes the window lay itself out again.
    juce::Component empty;
    // The component lives on the stack, so it has to be out of the window before this method
    // returns. Index 0 is the right one because the window was just made and holds no other custom
    // component.
    window->addCustomComponent (&empty);
    window->removeCustomComponent (0);

    // expanded() moves the top-left corner out by alertMargin and adds twice that to width and
    // height. Children keep their position relative to the corner, so the buttons are shifted
    // right by the margin to stay where they were horizontally. This has to follow the layout
    // above, which would place them anew.
    window->setBounds (window->getBounds().expanded (alertMargin));

    for (auto* child : window->getChildren())
        if (dynamic_cast<juce::TextButton*> (child) != nullptr)
            child->setTopLeftPosition (child->getX() + alertMargin, child->getY() + alertButtonDrop);

    return window;
}

void FlatLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                    juce::TextLayout& textLayout)
{
    const int W = alert.getWidth();
    const int H = juce::jmax (2, alert.getHeight());
    const int iw = W < 3 ? 0 : W - 2;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 4.0f, 2.0f);

    g.reduceClipRegion (1, 1, iw, H - 2);

    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) iw, (float) (H - 2), 4.0f);

    bool iconDrawn = false;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // At H 200 s is 130; with three buttons and a text area 40 high it drops to 90. A tenth of
        // the square hangs over the top-left corner, where the clip cuts it off: with s 130 it
        // runs from -13 to 117.
        int s = juce::jmin (130, H + 18);

        if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
            s = juce::jmin (s, textArea.getHeight() + 50);

        const juce::Rectangle<int> square (s / -10, s / -10, s, s);
        const auto r = square.toFloat();
        juce::Path icon;
        juce::uint32 colour;
        const char* glyph;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            colour = 0x66ff2a00;
            glyph = "!";
            icon.addTriangle (r.getCentreX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), r.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            colour = 0x6600b0b9;
            glyph = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
            icon.addEllipse (r);
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (r.getHeight() * 0.9f, juce::Font::bold), glyph, r.getX(), r.getY(),
                              r.getWidth(), r.getHeight(), juce::Justification::centred, 1);
        glyphs.createPath (icon);
        // With even-odd filling the glyph, lying inside the shape, counts as a second layer and
        // stays open, so the background shows through it. Non-zero winding could fill it in.
        icon.setUsingNonZeroWinding (false);

        g.setColour (juce::Colour (colour));
        g.fillPath (icon);
        iconDrawn = true;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // Drawn last, over the translucent icon: the text starts at x 81, while an icon of 130 reaches
    // to 117.
    textLayout.draw (g, juce::Rectangle<int> (iconDrawn ? 81 : 1, 30, iw,
                                              H - getAlertWindowButtonHeight() - 22).toFloat());
}

//==============================================================================
void FlatLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                    int buttonW, int buttonH, juce::ComboBox& box)
{
    paintComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box, false, false);
}

void FlatLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float minSliderPos, float maxSliderPos,
                                             juce::Slider::SliderStyle style, juce::Slider& slider)
{
    using S = juce::Slider;
    const float radius = (float) (getSliderThumbRadius (slider) - 2);
    const bool enabled = slider.isEnabled();

    auto colour = slider.findColour (S::thumbColourId)
                      .withMultipliedSaturation (slider.hasKeyboardFocus (false) && enabled ? 1.3f : 0.9f);

    if (enabled)
    {
        if (slider.isMouseButtonDown())
            colour = colour.contrasting (0.2f);
        else if (slider.isMouseOverOrDragging())
            colour = colour.contrasting (0.1f);
    }

    const float outlineThickness = enabled ? 0.8f : 0.3f;
    const bool vertical = style == S::LinearVertical || style == S::TwoValueVertical || style == S::ThreeValueVertical;

    // The three-value styles get this sphere as well as the two end plates drawn below; the
    // two-value styles get the plates alone.
    if (style == S::LinearHorizontal || style == S::LinearVertical
        || style == S::ThreeValueHorizontal || style == S::ThreeValueVertical)
    {
        const float cx = vertical ? (float) x + (float) width * 0.5f : sliderPos;
        const float cy = vertical ? sliderPos : (float) y + (float) height * 0.5f;
        drawGlassSphere (g, cx - radius, cy - radius, radius * 2.0f, colour, outlineThickness);
    }

    if (style == S::TwoValueHorizontal || style == S::TwoValueVertical
        || style == S::ThreeValueHorizontal || style == S::ThreeValueVertical)
    {
        if (vertical)
        {
            drawButtonShape (g, (float) x, minSliderPos - 7.0f, (float) width, 7.0f, 2.0f, colour, false, true, true, false, false, false);
            drawButtonShape (g, (float) x, maxSliderPos, (float) width, 7.0f, 2.0f, colour, false, true, true, false, false, false);
        }
        else
        {
            // The facing edges mark the values: with positions 100 and 160 the plates cover 93 to
            // 100 and 160 to 167, and the range between them stays free.
            drawButtonShape (g, minSliderPos - 7.0f, (float) y, 7.0f, (float) height, 2.0f, colour, false, true, true, false, false, false);
            drawButtonShape (g, maxSliderPos, (float) y, 7.0f, (float) height, 2.0f, colour, false, true, true, false, false, false);
        }
    }
}

void FlatLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The 3 pixels kept free hold the value arc. A knob needs both sides to be at least 20: 20 / 2
    // - 3 is 7, while 19 gives 6 and nothing is drawn.
    const int r = juce::jmin (width / 2, height / 2) - 3;

    if (r <= 6)
        return;

    const float radius = (float) r, d = 2.0f * radius;
    const float cx = (float) x + (float) width * 0.5f, cy = (float) y + (float) height * 0.5f;
    const float tx = cx - radius, ty = cy - radius;
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    const auto range = slider.getRange();
    // The arc starts at the double-click value instead of the minimum: with a range of -1 to 1 and
    // a return value of 0, origin is 0.5 and the arc grows from the middle to either side. An
    // empty range gives 0 rather than a division by zero.
    const double origin = range.getLength() > 0.0 ? (slider.getDoubleClickReturnValue() - range.getStart()) / range.getLength() : 0.0;
    const float originAngle = rotaryStartAngle + (float) origin * (rotaryEndAngle - rotaryStartAngle);

    const juce::Colour k = knobColour;
    const bool enabled = slider.isEnabled();

    if (! enabled)
        g.beginTransparencyLayer (0.5f);

    g.setColour (juce::Colour (0x4c000000));
    g.fillEllipse (tx, ty + 1.5f, d, d);

    juce::ColourGradient body (shade (k, 0.45f), 0.0f, ty, shade (k, -0.3f), 0.0f, ty + d, false);
    body.addColour (0.1, shade (k, 0.2f));
    body.addColour (0.5, k);
    g.setGradientFill (body);
    g.fillEllipse (tx, ty, d, d);

    const float d1 = juce::jmax (0.0f, d - 3.0f);
    const auto glare = shade (k, 0.45f);
    g.setGradientFill (juce::ColourGradient (glare, 0.0f, ty + 1.5f, glare.withAlpha (0.0f), 0.0f, ty + 1.5f + d1 / 3.0f, false));
    g.fillEllipse (tx + 1.5f, ty + 1.5f, d1, d1);

    const float d2 = juce::jmax (0.0f, d1 - 2.0f);
    juce::ColourGradient face (shade (k, 0.1f), 0.0f, ty + 2.5f, shade (k, -0.1f), 0.0f, ty + 2.5f + d2, false);
    face.addColour (0.5, k);
    g.setGradientFill (face);
    g.fillEllipse (tx + 2.5f, ty + 2.5f, d2, d2);

    juce::Path arc;
    // For radius 20 the arc's outer edge is at 23 and its inner one at 23 * 20 / 21.5, about 21.4,
    // so a thin gap stays between knob and arc.
    arc.addPieSegment (tx - 3.0f, ty - 3.0f, d + 6.0f, d + 6.0f, originAngle, angle, radius / (radius + 1.5f));
    g.setColour (arcColour);
    g.fillPath (arc);

    {
        // The scope takes the clip off again before endTransparencyLayer, which has to find the
        // state that beginTransparencyLayer left.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path faceCircle;
        faceCircle.addEllipse (tx + 2.5f, ty + 2.5f, d2, d2);
        g.reduceClipRegion (faceCircle);

        juce::Path pointer;
        // The line points straight up, where angle 0 is, and is then turned about the knob's
        // centre. It starts at the full radius, and the clip trims it to the face, whose edge is
        // 2.5 pixels further in.
        pointer.addLineSegment (juce::Line<float> (0.0f, -radius, 0.0f, -radius * 0.5f), radius * 0.2f);
        g.setColour (pointerColour);
        g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
    }

    if (! enabled)
        g.endTransparencyLayer();
}

void FlatLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const float fw = (float) w, fh = (float) h;

    // p 0 gives the longest diagonal and 0.9 the shortest, nearest the corner: at 20 by 20, p 0.3
    // runs from (6, 21) to (21, 6). The white line, shifted up and left by a pixel, makes the dark
    // one look engraved.
    for (float p : { 0.0f, 0.3f, 0.6f, 0.9f })
    {
        g.setColour (juce::Colour (0x66000000));
        g.drawLine (p * fw, fh + 1.0f, fw + 1.0f, p * fh, 1.0f);
        g.setColour (juce::Colour (0x66ffffff));
        g.drawLine (p * fw - 1.0f, fh + 1.0f, fw + 1.0f, p * fh - 1.0f, 1.0f);
    }
}

void FlatLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar,
                                                       bool isMouseOver, bool isMouseDragging)
{
    drawResizerGrips (g, w, h, isVerticalBar, isMouseOver || isMouseDragging, 0.75f,
                      juce::jmax (2.5f, 0.3f * (float) juce::jmin (w, h)), 15.0f,
                      [] (float dx, float dy, float cr, float alpha)
                      {
                          return juce::ColourGradient (juce::Colours::white.withAlpha (alpha), dx, dy - cr,
                                                       juce::Colours::black.withAlpha (alpha), dx, dy + cr, true);
                      });
}

void FlatLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    auto& bar = button.getTabbedButtonBar();
    const int index = button.getIndex();
    const auto base = bar.getTabBackgroundColour (index);
    const auto fill = buttonColourFor (base, button, 0.1f, isMouseOver);
    const bool front = button.isFrontTab();
    const bool notFirst = index != 0, notLast = index != bar.getNumTabs() - 1;
    const bool vertical = bar.isVertical();

    drawButtonShape (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 3.0f, fill, false,
                     ! vertical && notFirst, ! vertical && notLast, vertical && notFirst, vertical && notLast, front);

    const int colourId = front ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;
    auto* parentBar = button.findParentComponentOfClass<juce::TabbedButtonBar>();
    juce::Colour textColour;

    // The bar's own colour comes first, then this look's, then a contrast to the tab's background.
    // Only the last varies with the state: alpha 0x4c when disabled, even under the mouse, 0xff
    // when hovered or pressed, 0xcc otherwise. Without a bar above the button this look's colour
    // isn't consulted.
    if (parentBar != nullptr && parentBar->isColourSpecified (colourId))
        textColour = parentBar->findColour (colourId);
    else if (parentBar != nullptr && isColourSpecified (colourId))
        textColour = findColour (colourId);
    else
        textColour = base.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f).contrasting()
                         .withAlpha ((juce::uint8) (! button.isEnabled() ? 0x4c
                                                    : (isMouseOver || button.isDown()) ? 0xff : 0xcc));

    auto area = button.getTextArea().toFloat();
    float length = area.getWidth(), depth = area.getHeight();

    // On a vertical bar the text runs along the tab's height: an area 30 wide and 100 high gives
    // length 100, depth 30 and a font of 15.
    if (vertical)
        std::swap (length, depth);

    juce::Font font (depth * 0.5f);
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (button.getButtonText().trim(), font, textColour);

    juce::TextLayout layout;
    layout.createLayout (text, length);

    const float pi = juce::MathConstants<float>::pi;
    juce::AffineTransform t;

    switch (bar.getOrientation())
    {
        // At the left the text starts at the bottom and reads upwards; at the right it starts at
        // the top and reads downwards. The rotation is about the origin, so it has to come before
        // the move to the area's corner.
        case juce::TabbedButtonBar::TabsAtLeft:  t = t.rotated (pi * -0.5f).translated (area.getX(), area.getBottom()); break;
        case juce::TabbedButtonBar::TabsAtRight: t = t.rotated (pi * 0.5f).translated (area.getRight(), area.getY()); break;
        default:                                 t = t.translated (area.getX(), area.getY()); break;
    }

    // The transform isn't taken back here, so anything drawn after it would be turned and moved as
    // well. The front tab's text sits a pixel further along the depth.
    g.addTransform (t);
    layout.draw (g, { 0.0f, front ? 1.0f : 0.0f, length, depth });
}
} // namespace VxLib
