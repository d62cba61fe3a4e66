/*
 * Turns a base colour, a rectangle and a few flags into stacked, vertically shaded fills, and uses
 * them to paint buttons, combo boxes, tabs and the menu bar. Data runs from the JUCE paint
 * callbacks through the colour rule and the two virtual shape hooks to the static painters, which
 * build a path and gradient for each layer and rely on back-to-front order. Knobs, resizer grips,
 * file rows and the tab shadow are painted directly, without those hooks. The painters keep
 * nothing between calls except the colours they read from components and from this object's colour
 * table. The constructor also connects skin changes to a repaint of the desktop windows.
 */
#include "gui/VXLookAndFeel.h"

#include "foundation/LabColour.h"
#include "gui/ColourRules.h"
#include "gui/ContrastColour.h"
#include "gui/SkinnerWindow.h"

#include <optional>

namespace VxLib
{
void repaintAllDesktopWindows()
{
    auto& desktop = juce::Desktop::getInstance();

    // The decrement sits in the condition, so three components are visited as 2, 1, 0 and an empty
    // desktop never enters the body.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i))
            window->repaint();
}

VXLookAndFeel::VXLookAndFeel()
{
    // A process that draws with the kit has windows: let skin changes repaint them.
    SkinDb::SkinStoreInternal::setWindowRepainter (repaintAllDesktopWindows);
    SkinnerWindow::installEditorWindowCalls();
    // This grey has all channels at 211, which is just bright enough for getHighlightStep to give
    // it the gentler 0.1 step.
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd3d3d3));
}

VXLookAndFeel::~VXLookAndFeel() = default;

juce::Colour VXLookAndFeel::shade (juce::Colour base, float offset)
{
    return LabColour (base).withLuminanceOffset (offset);
}

float VXLookAndFeel::getHighlightStep (juce::Colour base)
{
    const int largest = juce::jmax (base.getRed(), base.getGreen(), base.getBlue());
    const int smallest = juce::jmin (base.getRed(), base.getGreen(), base.getBlue());

    // Bright here means a largest channel of at least 211: 211 / 255 is 0.82745, while 210 / 255
    // is 0.8235 and falls through to 0.15. With 8-bit channels the smallest non-zero spread is 1 /
    // 255, about 0.004, so only exact greys pass the 0.001 test. Testing largest first keeps black
    // from dividing by zero.
    if (largest > 0 && largest / 255.0 >= 0.82745 && (double) (largest - smallest) / largest < 0.001)
        return 0.1f;

    return 0.15f;
}

//==============================================================================
namespace
{
// Appends the arc to the sub-path already begun by the caller. Because y grows downwards, angle 0
// points right, half pi down, pi left and one and a half pi up, so a rising angle runs clockwise
// on screen. A radius of zero or less adds nothing, and the caller's straight lines then meet in a
// square corner.
void addQuarterCircle (juce::Path& path, float cx, float cy, float radius, float startAngle, float endAngle)
{
    if (radius <= 0.0f)
        return;

    auto pointAt = [&] (float angle) { return juce::Point<float> (cx + radius * std::cos (angle), cy + radius * std::sin (angle)); };

    // A quarter turn is about 1.571 radians, so this adds 32 points, from 0 to 1.55 past the
    // start. The step does not land on the end angle, so the exact end point is added after the
    // loop; otherwise the next edge would start slightly off the curve.
    for (float angle = startAngle; angle < endAngle; angle += 0.05f)
        path.lineTo (pointAt (angle));

    path.lineTo (pointAt (endAngle));
}

// True means that the corner is rounded. roundedCorners fills the fields by position, so their
// order must match its initialiser.
struct ShapeCorners
{
    bool topLeft, topRight, bottomLeft, bottomRight;
};

// A corner stays round only if neither of the two sides meeting there is flat. With flatOnLeft
// alone the result is false, true, false, true: both left corners are square and both right ones
// round.
ShapeCorners roundedCorners (bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom)
{
    return { ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
             ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom) };
}

// Fills with whatever colour or gradient was last set on g, so callers must set the fill before
// each call.
void fillRounded (juce::Graphics& g, const ShapeCorners& corners, float x, float y, float w, float h, float cs)
{
    juce::Path p;
    VXLookAndFeel::createRoundedRectanglePath (p, corners.topLeft, corners.topRight, corners.bottomLeft,
                                               corners.bottomRight, x, y, w, h, cs);
    g.fillPath (p);
}

// Both points share the same x, so the colour varies with y alone. The points span the full y to y
// + h of the shape even though the layers filled with it are inset, which keeps the shading of
// stacked layers aligned.
juce::ColourGradient verticalGradient (float y, float h, std::initializer_list<std::pair<double, juce::Colour>> stops)
{
    juce::ColourGradient gradient;
    gradient.point1 = { 0.0f, y };
    gradient.point2 = { 0.0f, y + h };
    gradient.isRadial = false;

    // addColour keeps the stops sorted by position, so callers may list the two ends first and the
    // middle afterwards. The callers here supply stops at both 0 and 1.
    for (auto& [proportion, colour] : stops)
        gradient.addColour (proportion, colour);

    return gradient;
}
} // namespace

// Walks clockwise, stopping each straight edge where the next arc begins. For a 100 by 20
// rectangle at the origin with cs 3 and round corners, it starts at (0, 3), curves to (3, 0), runs
// to (97, 0), curves to (100, 3) and so on. The radius is used as given: a negative corner size
// must be resolved by the caller first, as the shape painters do.
void VXLookAndFeel::createRoundedRectanglePath (juce::Path& path, bool roundTopLeft, bool roundTopRight,
                                                bool roundBottomLeft, bool roundBottomRight,
                                                float x, float y, float w, float h, float cs)
{
    using juce::MathConstants;
    const float pi = MathConstants<float>::pi;

    path.startNewSubPath (x, roundTopLeft ? y + cs : y);

    if (roundTopLeft)
        addQuarterCircle (path, x + cs, y + cs, cs, pi, 1.5f * pi);

    path.lineTo (roundTopRight ? x + w - cs : x + w, y);

    if (roundTopRight)
        addQuarterCircle (path, x + w - cs, y + cs, cs, 1.5f * pi, 2.0f * pi);

    path.lineTo (x + w, roundBottomRight ? y + h - cs : y + h);

    if (roundBottomRight)
        addQuarterCircle (path, x + w - cs, y + h - cs, cs, 0.0f, 0.5f * pi);

    path.lineTo (roundBottomLeft ? x + cs : x, y + h);

    if (roundBottomLeft)
        addQuarterCircle (path, x + cs, y + h - cs, cs, 0.5f * pi, pi);

    // Closing draws the left edge, from the end of the bottom-left corner back up to the starting
    // point.
    path.closeSubPath();
}

// Paints up to three layers from back to front: a dark rim or drop shadow, the body, and a face
// inset one pixel further, so that a thin ring of each layer shows around the next. The order
// matters because each layer covers most of the one before it.
void VXLookAndFeel::drawShinyButtonShape (juce::Graphics& g, float x, float y, float w, float h, float cornerSize,
                                          juce::Colour base, bool outline, bool flatOnLeft, bool flatOnRight,
                                          bool flatOnTop, bool flatOnBottom, bool pressed)
{
    const auto corners = roundedCorners (flatOnLeft, flatOnRight, flatOnTop, flatOnBottom);
    // These cancel the one-pixel inset on a flat left or top side. With flatOnLeft the body starts
    // at x instead of x + 1 and is one pixel wider, so its right edge stays at x + w - 1.
    const float fL = flatOnLeft ? 1.0f : 0.0f, fT = flatOnTop ? 1.0f : 0.0f;
    // Worked out before h can change below, so a pressed shape keeps the corner radius of the
    // raised one. A 40 by 20 shape with a negative corner size gets radius 10, which makes
    // semicircular ends.
    const float cs = cornerSize < 0.0f ? juce::jmin (w, h) / 2.0f : cornerSize;
    const float o = getHighlightStep (base);

    if (outline)
    {
        // The rim covers the whole rectangle, and its radius is 1.5 larger so that it follows the
        // curve of the inset body from outside.
        g.setColour (shade (base, -0.5f));
        fillRounded (g, corners, x, y, w, h, cs + 1.5f);
    }
    else if (! pressed)
    {
        // The shadow starts three pixels lower but ends at y + h, while the body ends at y + h -
        // 1, so one dark row remains visible along the bottom.
        g.setColour (shade (base, -0.7f));
        fillRounded (g, corners, x + 1.0f - fL, y + 3.0f, w - 2.0f + fL, h - 3.0f, cs);
    }
    else
    {
        // Without a shadow the bottom row would stay empty, so the body grows by one pixel to fill
        // it. The body then ends at y + h, and the gradient below uses the enlarged height too.
        h += 1.0f;
    }

    // A pressed body is dark at both ends and close to the base colour between 15% and 90%, which
    // reads as sunken. A raised body goes from light at the top to dark at the bottom.
    auto body = pressed ? verticalGradient (y, h, { { 0.0, shade (base, -0.4f) }, { 1.0, shade (base, -0.4f) },
                                                    { 0.15, shade (base, -0.1f) }, { 0.9, shade (base, -0.1f) } })
                        : verticalGradient (y, h, { { 0.0, shade (base, 0.3f) }, { 1.0, shade (base, -0.4f) },
                                                    { 0.5, base } });

    // Holds the shade mild until near the lower edge and then lets it drop quickly to the dark end
    // stop. At h = 22 the stop lies at 18 / 20 = 0.9. The height test keeps the divisor away from
    // zero and the position above 0, where the stop would replace the light top one.
    if (! pressed && h > 5.0f)
        body.addColour ((h - 4.0f) / (h - 2.0f), shade (base, -o));

    g.setGradientFill (body);
    fillRounded (g, corners, x + 1.0f - fL, y + 1.0f - fT, w - 2.0f + fL, h - 2.0f + fT, cs);

    // A pressed shape without an outline gets no face, so its body gradient is what stays visible.
    if (outline || ! pressed)
    {
        g.setGradientFill (pressed ? verticalGradient (y, h, { { 0.0, shade (base, -0.4f) }, { 0.5, shade (base, -0.1f) },
                                                               { 1.0, shade (base, -0.2f) } })
                                   : verticalGradient (y, h, { { 0.0, shade (base, o) }, { 0.5, base },
                                                               { 1.0, shade (base, -o) } }));
        fillRounded (g, corners, x + 2.0f - fL, y + 2.0f - fT, w - 4.0f + fL, h - 4.0f + fT, cs);
    }
}

// Stacks rim or shadow, body and face like the button shape, but has no pressed state. The body
// shows as a one-pixel ring around the face, so lightBottom affects only the lower edge, making it
// as light as the upper one.
void VXLookAndFeel::drawShinyTabShape (juce::Graphics& g, float x, float y, float w, float h, float cornerSize,
                                       float topHighlightHeight, juce::Colour base, bool outline, bool flatOnLeft,
                                       bool flatOnRight, bool flatOnTop, bool flatOnBottom, bool shinyHighlight,
                                       bool lightBottom)
{
    const auto corners = roundedCorners (flatOnLeft, flatOnRight, flatOnTop, flatOnBottom);
    const float fL = flatOnLeft ? 1.0f : 0.0f, fT = flatOnTop ? 1.0f : 0.0f;
    const float cs = cornerSize < 0.0f ? juce::jmin (w, h) / 2.0f : cornerSize;

    g.setColour (shade (base, -0.7f));
    if (outline)
        fillRounded (g, corners, x, y, w, h, cs + 1.5f);
    else
        fillRounded (g, corners, x + 1.0f - fL, y + 3.0f, w - 2.0f + fL, h - 3.0f, cs);

    g.setGradientFill (verticalGradient (y, h, { { 0.0, shade (base, 0.3f) }, { 0.5, base },
                                                 { 1.0, lightBottom ? shade (base, 0.3f) : shade (base, -0.2f) } }));
    fillRounded (g, corners, x + 1.0f - fL, y + 1.0f - fT, w - 2.0f + fL, h - 2.0f + fT, cs);

    // shinyHighlight takes precedence over topHighlightHeight. A positive height fades from the
    // lighter shade to the base over that many pixels, and the base colour continues below it;
    // with neither, the face is one flat colour.
    if (shinyHighlight)
        g.setGradientFill (verticalGradient (y, h, { { 0.0, shade (base, 0.15f) }, { 0.5, base }, { 1.0, shade (base, -0.15f) } }));
    else if (topHighlightHeight > 0.0f)
        g.setGradientFill (juce::ColourGradient (shade (base, 0.15f), 0.0f, y, base, 0.0f, y + topHighlightHeight, false));
    else
        g.setColour (base);

    fillRounded (g, corners, x + 2.0f - fL, y + 2.0f - fT, w - 4.0f + fL, h - 4.0f + fT, cs);

    // Redraws the bottom rim darker between the rounded corners. The extra half pixel puts the
    // line on the centre of the last pixel row, so a thickness of 1 fills exactly that row. For x
    // = 0, w = 100 and cs = 3 it runs from 2 to 98, and a flat side extends it to that edge.
    if (outline && ! flatOnBottom)
    {
        g.setColour (shade (base, -0.8f));
        g.drawLine (flatOnLeft ? x : x + cs - 1.0f, y + h - 1.0f + 0.5f,
                    flatOnRight ? x + w : x + w - cs + 1.0f, y + h - 1.0f + 0.5f, 1.0f);
    }
}

void VXLookAndFeel::drawButtonShape (juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                                     juce::Colour baseColour, bool outline, bool flatOnLeft, bool flatOnRight,
                                     bool flatOnTop, bool flatOnBottom, bool pressed)
{
    drawShinyButtonShape (g, x, y, width, height, cornerSize, baseColour, outline, flatOnLeft, flatOnRight,
                          flatOnTop, flatOnBottom, pressed);
}

void VXLookAndFeel::drawTabShape (juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                                  float topHighlightHeight, juce::Colour baseColour, bool outline, bool flatOnLeft,
                                  bool flatOnRight, bool flatOnTop, bool flatOnBottom, bool shinyHighlight,
                                  bool lightBottom)
{
    drawShinyTabShape (g, x, y, width, height, cornerSize, topHighlightHeight, baseColour, outline, flatOnLeft,
                       flatOnRight, flatOnTop, flatOnBottom, shinyHighlight, lightBottom);
}

//==============================================================================
juce::Colour VXLookAndFeel::buttonColourFor (juce::Colour colour, juce::Component& component,
                                             float contrastWhenHighlighted, bool highlighted)
{
    // Saturation is changed first, then contrast, and dimming comes last so that it applies to the
    // finished colour. A pure grey has no saturation to scale, so the focus leaves it unchanged.
    auto c = colour.withMultipliedSaturation (component.hasKeyboardFocus (true) ? 1.3f : 0.9f);

    if (highlighted)
        c = c.contrasting (contrastWhenHighlighted);

    return dimmedUnlessEnabled (c, component.isEnabled());
}

void VXLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool isMouseOverButton, bool isButtonDown)
{
    paintButtonBackground (g, button, backgroundColour, isMouseOverButton, isButtonDown, true);
}

void VXLookAndFeel::paintButtonBackground (juce::Graphics& g, juce::Button& button, juce::Colour backgroundColour,
                                           bool isMouseOverButton, bool isButtonDown, bool outline)
{
    // Sides joined to a neighbouring button are passed as flat, so a connected row looks like one
    // shape with rounding only at its outer ends.
    drawButtonShape (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 3.0f,
                     buttonColourFor (backgroundColour, button, 0.1f, isMouseOverButton), outline,
                     button.isConnectedOnLeft(), button.isConnectedOnRight(),
                     button.isConnectedOnTop(), button.isConnectedOnBottom(), isButtonDown);
}

// The grey is a literal equal to the button colour set in the constructor, not a lookup, so
// changes to the colour table do not reach the menu bar. Being flat on all four sides gives it
// square corners. A disabled bar gets a plain fill without shading.
void VXLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent& menuBar)
{
    const juce::Colour grey (0xffd3d3d3);

    if (! menuBar.isEnabled())
    {
        g.fillAll (grey);
        return;
    }

    drawButtonShape (g, 0.0f, 0.0f, (float) width, (float) height, 3.0f, grey, true, true, true, true, true, false);
}

void VXLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void VXLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                                   bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                   bool isMouseOver, bool isMouseDown)
{
    // Both colours must be set before the base class paints, because it looks them up through the
    // scroll bar. Setting them on the bar itself overrides colours given to it earlier and those
    // of the look-and-feel. Alpha 0x66 is 40%, so the content behind shows through.
    scrollbar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x66ffffff));
    scrollbar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0x66000000));
    juce::LookAndFeel_V2::drawScrollbar (g, scrollbar, x, y, width, height, isScrollbarVertical, thumbStartPosition,
                                         thumbSize, isMouseOver, isMouseDown);
}

void VXLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                  int buttonW, int buttonH, juce::ComboBox& box)
{
    paintComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box, true, true);
}

void VXLookAndFeel::paintComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                   int buttonW, int buttonH, juce::ComboBox& box, bool outline, bool focusInset)
{
    // Only focus on the box itself counts here; focus on a child, such as an editor inside it,
    // does not cause the inset. Buttons differ, since buttonColourFor includes children.
    const float f = focusInset && box.isEnabled() && box.hasKeyboardFocus (false) ? 1.0f : 0.0f;

    // Subtracting f from the width compensates for starting at f, so the joint with the button
    // part does not move. For width 100, buttonW 20 and buttonX 80, the focused text part spans 1
    // to 80 and the button part 80 to 99.
    drawButtonShape (g, f, f, (float) (width - buttonW) - f, (float) height - 2.0f * f, 3.0f,
                     box.findColour (juce::ComboBox::backgroundColourId), outline, false, true, false, false, isButtonDown);

    // Only this part follows the focus and highlight rule; the text part keeps its plain
    // background colour. No hover state reaches this method, so being pressed stands in for the
    // highlight.
    drawButtonShape (g, (float) buttonX, (float) buttonY + f, (float) buttonW - f, (float) buttonH - 2.0f * f, 3.0f,
                     buttonColourFor (box.findColour (juce::ComboBox::buttonColourId), box, 0.2f, isButtonDown),
                     outline, true, false, false, false, isButtonDown);

    if (box.isEnabled())
    {
        const float bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
        juce::Path arrow;
        // A downward triangle: the tip is at 60% of the button's height and the flat side at 40%,
        // spanning 30% to 70% of its width. A disabled box shows no arrow.
        arrow.addTriangle (bx + 0.5f * bw, by + 0.6f * bh, bx + 0.7f * bw, by + 0.4f * bh, bx + 0.3f * bw, by + 0.4f * bh);
        g.setColour (box.findColour (juce::ComboBox::arrowColourId));
        g.fillPath (arrow);
    }
}

// The first listed extension that matches is removed and the search stops, so at most one ending
// goes: with gz and tar both listed, a.tar.gz shows as a.tar. A name consisting only of a hidden
// ending becomes empty.
juce::String VXLookAndFeel::getDisplayedFileName (const juce::String& fileName) const
{
    for (auto& extension : hiddenFileExtensions)
    {
        const auto ending = "." + extension;

        if (fileName.endsWith (ending))
            return fileName.substring (0, fileName.lastIndexOfIgnoreCase (ending));
    }

    return fileName;
}

void VXLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                        const juce::String& filename, juce::Image* icon,
                                        const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                                        bool isDirectory, bool isItemSelected, int, juce::DirectoryContentsDisplayComponent& dcc)
{
    const auto name = getDisplayedFileName (filename);
    // The list interface is not itself a component, hence the cast. When it succeeds, colours set
    // on the list take precedence; otherwise this object's own table is used.
    auto* component = dynamic_cast<juce::Component*> (&dcc);
    auto colourOf = [&] (int colourId) { return component != nullptr ? component->findColour (colourId) : findColour (colourId); };

    if (isItemSelected)
        g.fillAll (colourOf (juce::DirectoryContentsDisplayComponent::highlightColourId));

    g.setColour (juce::Colours::black);
    // The icon column ends at x = 30, leaving two pixels before the text at 32. onlyReduceInSize
    // shrinks large icons but leaves small ones at their own size, centred.
    const juce::Rectangle<float> iconArea (2.0f, 2.0f, 28.0f, (float) height - 4.0f);
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    // An absent or invalid icon falls back to the default folder or document drawing, and if that
    // is null too, the column stays empty.
    if (icon != nullptr && icon->isValid())
        g.drawImage (*icon, iconArea, placement);
    else if (auto* drawable = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        drawable->drawWithin (g, iconArea, placement, 1.0f);

    g.setColour (colourOf (juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont ((float) height * 0.7f);

    if (width > 450 && ! isDirectory)
    {
        // At width 500 the name takes 32 to 350, the size 350 to 392 and the time 400 to 492, with
        // gaps of eight pixels after the last two.
        const int sx = juce::roundToInt (width * 0.7f), dx = juce::roundToInt (width * 0.8f);
        g.drawFittedText (name, 32, 0, sx - 32, height, juce::Justification::centredLeft, 1);

        g.setFont ((float) height * 0.5f);
        g.setColour (juce::Colour (0xff555555));
        g.drawFittedText (fileSizeDescription, sx, 0, dx - sx - 8, height, juce::Justification::centredRight, 1);
        g.drawFittedText (fileTimeDescription, dx, 0, width - 8 - dx, height, juce::Justification::centredRight, 1);
    }
    else if (width >= 38)
    {
        // Folders come here at any width, since they get no size or time columns. At the minimum
        // width of 38 the name has six pixels; narrower rows show no text.
        g.drawFittedText (name, 32, 0, width - 32, height, juce::Justification::centredLeft, 1);
    }
}

namespace
{
/** The background of the nearest window around a component, or nothing outside a window. */
std::optional<juce::Colour> windowBackgroundAround (juce::Component& component)
{
    if (auto* window = component.findParentComponentOfClass<juce::ResizableWindow>())
        return window->getBackgroundColour();

    return std::nullopt;
}

/** Sets a component's colour only when it changes, so that layout passes cause no repaints. */
void setColourIfChanged (juce::Component& component, int colourId, juce::Colour colour)
{
    // findColour also sees colours inherited from the look-and-feel. If the inherited colour
    // already fits, nothing is stored on the component and it keeps following later look-and-feel
    // changes.
    if (component.findColour (colourId) != colour)
        component.setColour (colourId, colour);
}
} // namespace

void VXLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                juce::DirectoryContentsDisplayComponent* fileList,
                                                juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                                juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    juce::LookAndFeel_V2::layoutFileBrowserComponent (browser, fileList, preview, currentPathBox, filenameBox, goUpButton);

    const auto backdrop = windowBackgroundAround (browser);

    if (auto* list = dynamic_cast<juce::Component*> (fileList))
    {
        // Transparent is the starting value for a list that is neither a list box nor a tree view;
        // the window's colour then decides alone.
        auto background = juce::Colours::transparentBlack;

        if (dynamic_cast<juce::ListBox*> (list) != nullptr)
            background = list->findColour (juce::ListBox::backgroundColourId);
        else if (dynamic_cast<juce::TreeView*> (list) != nullptr)
            background = list->findColour (juce::TreeView::backgroundColourId);

        // A translucent list lets the window show through, so the text is judged against the blend
        // of the two. A fully transparent list yields the window's colour unchanged.
        if (! background.isOpaque() && backdrop.has_value())
            background = backdrop->overlaidWith (background);

        // If the blend is still translucent, what lies behind is unknown and the text colour is
        // left alone.
        if (background.isOpaque())
            setColourIfChanged (*list, juce::DirectoryContentsDisplayComponent::textColourId,
                                readableTextColourOn (background, list->findColour (juce::DirectoryContentsDisplayComponent::textColourId)));
    }

    // The labels are judged directly against the window's colour, so without an opaque one they
    // keep their colours. The list was handled first because its own background can be enough.
    if (! backdrop.has_value() || ! backdrop->isOpaque())
        return;

    for (auto* child : browser.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            setColourIfChanged (*label, juce::Label::textColourId,
                                readableTextColourOn (*backdrop, label->findColour (juce::Label::textColourId)));
}

void VXLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The three pixels taken off the radius leave room for the tick marks outside the disc. The
    // integer halves make 32 the smallest side that gets the detailed knob: 16 - 3 is 13, while a
    // side of 30 gives 12 and fails the test below.
    const float radius = (float) (juce::jmin (width / 2, height / 2) - 3);
    const float cx = (float) x + (float) width * 0.5f, cy = (float) y + (float) height * 0.5f;
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // Angles are measured clockwise from straight up, hence sine for x and negated cosine for y:
    // angle 0 draws from the centre towards the top. The from and to values are distances from the
    // centre.
    auto radialLine = [&] (float a, float from, float to, float thickness)
    {
        const float s = std::sin (a), c = std::cos (a);
        g.drawLine (cx + from * s, cy - from * c, cx + to * s, cy - to * c, thickness);
    };

    if (radius > 12.0f)
    {
        // The discs go from back to front: a bright one, a darker one two pixels smaller that
        // leaves a light ring, and then the black outline.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffffff), 0.0f, (float) y,
                                                 juce::Colour (0xffe6e6e6), 0.0f, (float) (y + height), false));
        g.fillEllipse (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e6e6), 0.0f, (float) y,
                                                 juce::Colour (0xffbfbfbf), 0.0f, (float) (y + height), false));
        g.fillEllipse (cx - radius + 2.0f, cy - radius + 2.0f, radius * 2.0f - 4.0f, radius * 2.0f - 4.0f);

        g.setColour (juce::Colours::black);
        g.drawEllipse (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f, 1.0f);

        g.setColour (juce::Colour (0x80000000));
        // Seventeen ticks make sixteen equal intervals, with one tick at each end of the travel.
        // They fill the three pixels reserved outside the radius.
        for (int i = 0; i <= 16; ++i)
            radialLine (rotaryStartAngle + (float) i / 16.0f * (rotaryEndAngle - rotaryStartAngle), radius + 3.0f, radius, 1.5f);

        g.setColour (juce::Colours::black);
        radialLine (angle, radius, radius * 0.6f, 4.0f);
        return;
    }

    // The small knob is built around the origin pointing straight up, so a single transform can
    // turn and place it.
    juce::Path knob;
    knob.addEllipse (-radius * 0.8f, -radius * 0.8f, radius * 1.6f, radius * 1.6f);
    // Replaces the ellipse with its stroked outline, a ring from 0.7 to 0.9 of the radius. The
    // pointer is added afterwards so that it is not stroked as well.
    juce::PathStrokeType (radius * 0.2f).createStrokedPath (knob, knob);
    knob.addLineSegment (juce::Line<float> (0.0f, 0.0f, 0.0f, -radius), radius * 0.4f);

    // Only the small knob reflects the disabled and hover states; the detailed one has already
    // returned.
    if (! slider.isEnabled())
        g.setColour (juce::Colour (0x80808080));
    else if (slider.isMouseOverOrDragging())
        g.setColour (juce::Colour (0x800000ff));
    else
        g.setColour (juce::Colour (0x590000ff));

    // The rotation has to come before the translation; the other way round, the knob would swing
    // about the component's origin.
    g.fillPath (knob, juce::AffineTransform::rotation (angle).translated (cx, cy));
}

void VXLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar,
                                                     bool isMouseOver, bool isMouseDragging)
{
    // The dot radius is 40% of the bar's thickness but at least 3, so a 10-pixel bar gets 4. The
    // gradient is radial, with its white centre near the lower edge of the dot and black four
    // radii above, so each dot darkens towards its top.
    drawResizerGrips (g, w, h, isVerticalBar, isMouseOver || isMouseDragging, 0.8f,
                      juce::jmax (3.0f, 0.4f * (float) juce::jmin (w, h)), 10.0f,
                      [] (float dx, float dy, float cr, float alpha)
                      {
                          return juce::ColourGradient (juce::Colours::white.withAlpha (alpha), dx + 0.1f * cr, dy + cr,
                                                       juce::Colours::black.withAlpha (alpha), dx, dy - 4.0f * cr, true);
                      });
}

void VXLookAndFeel::drawResizerGrips (juce::Graphics& g, int w, int h, bool isVerticalBar, bool highlighted,
                                      float idleAlpha, float cr, float spacing,
                                      const std::function<juce::ColourGradient (float, float, float, float)>& gradientFor)
{
    float alpha = idleAlpha;

    if (highlighted)
    {
        g.fillAll (juce::Colour (0xff0000ff));
        alpha = 1.0f;
    }

    const float cx = (float) w * 0.5f, cy = (float) h * 0.5f;

    // The gradient is requested anew for each dot because its coordinates are absolute: one shared
    // gradient would shade the outer dots differently from the middle one. The function must not
    // be empty.
    for (float offset : { -spacing, 0.0f, spacing })
    {
        const float dx = isVerticalBar ? cx : cx + offset;
        const float dy = isVerticalBar ? cy + offset : cy;
        g.setGradientFill (gradientFor (dx, dy, cr, alpha));
        g.fillEllipse (dx - cr, dy - cr, cr * 2.0f, cr * 2.0f);
    }
}

int VXLookAndFeel::getTabButtonOverlap (int tabDepth)
{
    // The division is an integer one, so a depth of 30 gives 11, and tabs overlap by at least one
    // pixel even at depth 0.
    return 1 + tabDepth / 3;
}

void VXLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    auto colour = button.getTabbedButtonBar().getTabBackgroundColour (button.getIndex());

    if (! button.isFrontTab())
        colour = colour.darker (0.1f);

    const int w = button.getWidth(), h = button.getHeight();
    const bool front = button.isFrontTab();
    juce::Rectangle<int> r;

    // Each rectangle runs past the edge facing the content, where the button's bounds cut it off,
    // so the tab appears to continue into the content. For TabsAtTop the front tab spans y = 4 to
    // h + 6. The other tabs start three pixels further in from the outer edge, which makes the
    // front one stand out.
    switch (button.getTabbedButtonBar().getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtTop:    r = front ? juce::Rectangle<int> (4, 4, w - 8, h - 8 + 10) : juce::Rectangle<int> (4, 7, w - 8, h - 11 + 10); break;
        case juce::TabbedButtonBar::TabsAtBottom: r = front ? juce::Rectangle<int> (4, 4 - 10, w - 8, h - 8 + 10) : juce::Rectangle<int> (4, 4 - 10, w - 8, h - 11 + 10); break;
        case juce::TabbedButtonBar::TabsAtLeft:   r = front ? juce::Rectangle<int> (4, 4, w - 8 + 10, h - 8) : juce::Rectangle<int> (7, 4, w - 11 + 10, h - 8); break;
        case juce::TabbedButtonBar::TabsAtRight:  r = front ? juce::Rectangle<int> (4 - 10, 4, w - 8 + 10, h - 8) : juce::Rectangle<int> (4 - 10, 4, w - 11 + 10, h - 8); break;
        default: break;
    }

    // Trims four more pixels from the left and right in each orientation. A 100-pixel tab at the
    // top is thus drawn from 8 to 92.
    r = r.withX (r.getX() + 4).withWidth (r.getWidth() - 8);

    drawTabShape (g, (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight(), 3.0f, 10.0f,
                  colour, true, false, false, false, false, false, false);

    // The text comes last, both to lie on top of the shape and because it leaves a transform
    // active on g that would displace later drawing.
    drawTabButtonText (button, g, isMouseOver, isMouseDown);
}

void VXLookAndFeel::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    auto area = button.getTextArea().toFloat();
    auto length = area.getWidth();
    auto depth = area.getHeight();
    auto& bar = button.getTabbedButtonBar();

    // The text is laid out as if horizontal and then rotated, so for vertical bars the length
    // along the bar is the area's height.
    if (bar.isVertical())
        std::swap (length, depth);

    juce::Font font (depth * 0.6f);
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AffineTransform t;
    const float pi = juce::MathConstants<float>::pi;

    // On the left the text turns anticlockwise and starts at the bottom-left of the area, reading
    // upwards. On the right it turns clockwise and starts at the top-right, reading downwards.
    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:  t = t.rotated (pi * -0.5f).translated (area.getX(), area.getBottom()); break;
        case juce::TabbedButtonBar::TabsAtRight: t = t.rotated (pi * 0.5f).translated (area.getRight(), area.getY()); break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom: t = t.translated (area.getX(), area.getY()); break;
        default: break;
    }

    // Follows the three pixels by which drawTabButton lowers the shape of a top tab that is not in
    // front.
    if (bar.getOrientation() == juce::TabbedButtonBar::TabsAtTop && ! button.isFrontTab())
        t = t.translated (0.0f, 3.0f);

    juce::Colour colour;

    // A front tab without a specified front text colour falls back to the ordinary tab text
    // colour. If that is not specified either, the text contrasts with the tab's background.
    if (button.isFrontTab() && (button.isColourSpecified (juce::TabbedButtonBar::frontTextColourId)
                                || isColourSpecified (juce::TabbedButtonBar::frontTextColourId)))
        colour = findColour (juce::TabbedButtonBar::frontTextColourId);
    else if (button.isColourSpecified (juce::TabbedButtonBar::tabTextColourId)
             || isColourSpecified (juce::TabbedButtonBar::tabTextColourId))
        colour = findColour (juce::TabbedButtonBar::tabTextColourId);
    else
        colour = button.getTabBackgroundColour().contrasting();

    const float alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.setFont (font);
    g.addTransform (t);
    // Allows one line for each 12 pixels of depth, and at least one: a depth of 30 permits two
    // lines, and anything below 24 a single line.
    g.drawFittedText (button.getButtonText().trim(), 0, 0, (int) length, (int) depth,
                      juce::Justification::centred, juce::jmax (1, ((int) depth) / 12));
}

void VXLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h)
{
    const float shadowSize = 0.2f;
    juce::Rectangle<int> shadowRect, line;
    juce::ColourGradient gradient (juce::Colour (bar.isEnabled() ? 0x33000000u : 0x1a000000u), 0, 0,
                                   juce::Colours::transparentBlack, 0, 0, false);

    // Each case moves the gradient only along the bar's depth, darkest at the edge touching the
    // content and clear after 20% of the depth. For TabsAtBottom with h = 30 the shadow covers
    // roughly the top 6 rows and the line the first row.
    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            gradient.point1.x = (float) w;
            gradient.point2.x = (float) w * (1.0f - shadowSize);
            shadowRect.setBounds ((int) gradient.point2.x, 0, w - (int) gradient.point2.x, h);
            line.setBounds (w - 1, 0, 1, h);
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            gradient.point2.x = (float) w * shadowSize;
            shadowRect.setBounds (0, 0, (int) gradient.point2.x, h);
            line.setBounds (0, 0, 1, h);
            break;
        case juce::TabbedButtonBar::TabsAtTop:
            gradient.point1.y = (float) h;
            gradient.point2.y = (float) h * (1.0f - shadowSize);
            shadowRect.setBounds (0, (int) gradient.point2.y, w, h - (int) gradient.point2.y);
            line.setBounds (0, h - 1, w, 1);
            break;
        case juce::TabbedButtonBar::TabsAtBottom:
            gradient.point2.y = (float) h * shadowSize;
            shadowRect.setBounds (0, 0, w, (int) gradient.point2.y);
            line.setBounds (0, 0, w, 1);
            break;
        default: break;
    }

    g.setGradientFill (gradient);
    // The extra two pixels reach past the bar's ends, where they are clipped. The line is filled
    // afterwards so that it stays crisp on top of the shadow.
    g.fillRect (shadowRect.expanded (2, 2));
    g.setColour (juce::Colour (0x80000000));
    g.fillRect (line);
}
} // namespace VxLib
