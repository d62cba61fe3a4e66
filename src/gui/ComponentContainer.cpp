/*
 * Lays out one content component inside a painted frame and draws the frame's background and
 * title. The constructor stores the settings and adopts the content as a child; resized then
 * derives the content's bounds from the two border sizes, while paint reads the same borders to
 * place the title. Nothing here calls repaint or resized when a public field changes, so code that
 * alters one has to trigger both itself. The background colour is fetched anew at each paint.
 */
#include "gui/ComponentContainer.h"

#include "foundation/LabColour.h"
#include "gui/Bevel.h"
#include "gui/ContrastColour.h"
#include "gui/VXLookAndFeel.h"

namespace VxLib
{
// A ratio of 0 is stored as 1.0 because resized divides by it. Null content is accepted and leaves
// a frame that just paints.
ComponentContainer::ComponentContainer (bool owns, juce::Component* contentToShow, bool keepAspect,
                                        juce::BorderSize<int> inset, double ratio, float fade, float titleLineHeight,
                                        juce::BorderSize<int> margin, int backgroundStyle,
                                        const SkinColourReference& backgroundColour, const juce::String& titleText,
                                        int justification)
    : content (contentToShow),
      ownsContent (owns),
      keepAspectRatio (keepAspect),
      aspectRatio (ratio == 0.0 ? 1.0 : ratio),
      contentInset (inset),
      backgroundMargin (margin),
      fadeHeight (fade),
      title (titleText),
      titleHeight (titleLineHeight),
      style (backgroundStyle),
      background (backgroundColour),
      titleJustification (justification)
{
    if (contentToShow != nullptr)
        addAndMakeVisible (contentToShow);
}

ComponentContainer::~ComponentContainer()
{
    // The weak reference is null once the content has been deleted elsewhere, and deleting null
    // does nothing, so content that went first is not deleted twice.
    if (ownsContent)
        delete content.get();
}

juce::Rectangle<int> ComponentContainer::getBackgroundArea() const noexcept
{
    return { backgroundMargin.getLeft(), backgroundMargin.getTop(),
             getWidth() - backgroundMargin.getLeftAndRight(), getHeight() - backgroundMargin.getTopAndBottom() };
}

void ComponentContainer::resized()
{
    auto* c = content.get();
    if (c == nullptr)
        return;

    const int lefts = contentInset.getLeft() + backgroundMargin.getLeft();
    const int tops = contentInset.getTop() + backgroundMargin.getTop();
    const int rights = contentInset.getRight() + backgroundMargin.getRight();
    const int bottoms = contentInset.getBottom() + backgroundMargin.getBottom();

    // With fixed borders the title line joins the top inset, its height cut to whole pixels just
    // as paint cuts it for the title's box.
    if (! keepAspectRatio)
    {
        c->setBoundsInset (juce::BorderSize<int> (tops + (int) titleHeight, lefts, bottoms, rights));
        return;
    }

    const int w = getWidth(), h = getHeight();
    // A height of zero would divide by zero, so the ratio then counts as square.
    const double r = h == 0 ? 1.0 : (double) w / (double) h;
    int fittedW, fittedH;
    // The side that runs out first decides the size. In a 400 x 200 container with ratio 1.0, r is
    // 2.0, so the height limits: the fitted box is 200 x 200 and starts at x = 100.
    if (aspectRatio > r)
    {
        fittedW = w;
        fittedH = (int) (w / aspectRatio);
    }
    else
    {
        fittedH = h;
        fittedW = (int) (aspectRatio * h);
    }

    // Insets are taken off the fitted box after the ratio is applied. With 10 pixels on each side,
    // that 200 x 200 box leaves content of 180 x 180 at 110, 10.
    c->setBounds ((w - fittedW) / 2 + lefts, (h - fittedH) / 2 + tops,
                  fittedW - lefts - rights, fittedH - tops - bottoms);
}

juce::Colour ComponentContainer::lighterForFade (juce::Colour colour)
{
    LabColour lab (colour);
    // The clamp keeps L* in its range: 60 becomes 85, but 90 stops at 100.
    lab.L = juce::jlimit (0.0f, 100.0f, lab.L + 25.0f);
    return lab.toColour();
}

void ComponentContainer::paintBackground (juce::Graphics& g, juce::Colour colour, juce::Rectangle<int> area) const
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    switch (style)
    {
        case 2:
        case 4:
            VXLookAndFeel::drawShinyTabShape (g, (float) x, (float) y, (float) w, (float) h, 3.0f, fadeHeight, colour,
                                              true, false, false, false, false, false, style == 4);
            break;

        case 3:
        {
            // The fill leaves two pixels free on each side for the outer bevel; the second bevel
            // is then drawn over the fill's outermost pixel, so it has to come after it.
            g.setColour (colour);
            g.fillRect (x + 2, y + 2, w - 4, h - 4);
            const auto dark = juce::Colour (0x66000000);
            drawBevel (g, x, y, juce::jmax (w, 0), juce::jmax (h, 0), 2, dark, dark, false);
            drawBevel (g, x + 2, y + 2, w - 4, h - 4, 1, juce::Colour (0x66ffffff), dark, true);
            break;
        }

        case 5:
        {
            if (w <= 1 || h <= 1)
                break;

            juce::Path shape;
            VXLookAndFeel::createRoundedRectanglePath (shape, true, true, true, true, (float) x, (float) y,
                                                       (float) w, (float) h, 3.0f);
            // Without a positive fade height both gradient points would coincide, so a plain fill
            // is used instead.
            if (fadeHeight > 0.0f)
            {
                const auto light = lighterForFade (colour);
                juce::ColourGradient gradient (light, 0.0f, (float) y, colour, 0.0f, (float) y + fadeHeight, false);
                // The stops bend the fade along 1 - (1 - t)^1.5: at t = 0.75 that is 1 - 0.125 =
                // 0.875. Most of the change thus happens near the top, and below the fade height
                // the plain colour continues.
                gradient.addColour (0.25, light.interpolatedWith (colour, 0.35048097f));
                gradient.addColour (0.5, light.interpolatedWith (colour, 0.64644659f));
                gradient.addColour (0.75, light.interpolatedWith (colour, 0.875f));
                g.setGradientFill (gradient);
            }
            else
            {
                g.setColour (colour);
            }
            g.fillPath (shape);
            break;
        }

        default:
            break;
    }
}

void ComponentContainer::paint (juce::Graphics& g)
{
    // One reading of the colour serves both the background and the title's contrast, so the two
    // agree within a paint.
    const auto colour = background.getColour();
    paintBackground (g, colour, getBackgroundArea());

    if (title.isEmpty())
        return;

    const int lefts = contentInset.getLeft() + backgroundMargin.getLeft();
    const int tops = contentInset.getTop() + backgroundMargin.getTop();
    const int rights = contentInset.getRight() + backgroundMargin.getRight();
    // The font takes 70% of the title line, 14 pixels of a 20 pixel line. The last argument of
    // drawFittedText lets long text be squeezed to 70% of its width before it is shortened.
    g.setFont (titleHeight * 0.7f);
    g.setColour (contrastColourFor (colour));
    g.drawFittedText (title, lefts, tops, getWidth() - lefts - rights, (int) titleHeight,
                      juce::Justification (titleJustification), 1, 0.7f);
}
} // namespace VxLib
