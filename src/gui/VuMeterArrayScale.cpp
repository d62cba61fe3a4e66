// The level meter array's scale, attached components and converter hand-over.

#include "gui/AudioLevelDisplayDimension.h"
#include "gui/DiagramWithAxes.h"
#include "gui/LevelControl.h"
#include "gui/VuMeterArrayComponent.h"

namespace VxLib
{
// The filter decides only which ticks are drawn, not where they lie, so both symmetrical calls lay
// out the same scale. Values from 0 dB up then go to positiveScalePath and those below 0 dB to
// scalePath.
void VuMeterArrayComponent::updateScalePath()
{
    if (symmetricalScale)
    {
        positiveScalePath = createScalePath ([] (float v) { return v >= 0.0f; }, minDb, maxDb);
        scalePath = createScalePath ([] (float v) { return v < 0.0f; }, minDb, maxDb);
    }
    else
    {
        scalePath = createScalePath ([] (float) { return true; }, minDb, maxDb);
    }
}

// Builds the ticks in the array's own coordinates from the bounds of the bars. tickCount and
// labelHeight start at zero and pass by reference through the addScaleTicks calls: the first gap
// with a width fixes the spacing, and later gaps repeat it so that their lines meet the labelled
// ticks.
juce::Path VuMeterArrayComponent::createScalePath (const TickFilter& filter, float bottomDb, float topDb) const
{
    juce::Path path;
    int tickCount = 0;
    float labelHeight = 0.0f;
    const int count = juce::jmin (numChannels, bars.size());

    for (int i = 0; i < count; ++i)
    {
        const auto bar = bars.getUnchecked (i)->getBounds();

        // Two channels share one scale in the gap between them, with labels in the middle and
        // ticks at both edges. The second bar adds nothing.
        if (numChannels == 2)
        {
            if (i == 0)
            {
                const auto next = bars.getUnchecked (1)->getBounds();
                const juce::Rectangle<int> gap (bar.getRight(), bar.getY(), next.getX() - bar.getRight(), bar.getHeight());
                addScaleTicks (path, gap, true, true, true, bottomDb, topDb, false, tickCount, labelHeight, filter);
            }
        }
        else if (i == 0)
        {
            // With any other channel count the labels stand in the room left of the first bar,
            // with ticks on the side next to it.
            addScaleTicks (path, { 0, bar.getY(), bar.getX(), bar.getHeight() }, true, false, true, bottomDb, topDb, false,
                           tickCount, labelHeight, filter);
        }
        else
        {
            const auto previous = bars.getUnchecked (i - 1)->getBounds();
            const juce::Rectangle<int> gap (previous.getRight(), previous.getY(), bar.getX() - previous.getRight(),
                                            previous.getHeight());
            addScaleTicks (path, gap, false, false, false, bottomDb, topDb, true, tickCount, labelHeight, filter);
        }
    }

    return path;
}

void VuMeterArrayComponent::addScaleTicks (juce::Path& output, juce::Rectangle<int> gap, bool labels, bool leftTicks,
                                           bool rightTicks, float bottomDb, float topDb, bool fullLines, int& tickCount,
                                           float& labelHeight, const TickFilter& filter)
{
    const float range = topDb - bottomDb;
    const int h = gap.getHeight();
    const float w = (float) gap.getWidth();

    if (tickCount <= 0 || labelHeight <= 0.0f)
    {
        labelHeight = 0.5f * w;
        // One step per 3 dB from a range of 18 dB on, else one per dB. The cast binds before the
        // division, so 72 dB gives 24 steps.
        const int m = range >= 18.0f ? (int) range / 3 : (int) range / 1;
        int steps = juce::jmax (m, 1);

        // Halves the steps until each has room for 2.5 label heights. In a gap 20 wide and 240
        // high a label is 10 high and needs 25 pixels: 24, 12 and 6 steps leave 10, 20 and 40
        // pixels, so a 72 dB range ends with 7 ticks, 12 dB apart.
        if (m >= 2)
            while (steps > 1 && 2.5f * labelHeight > (float) (h / steps))
                steps = juce::jmax (1, steps / 2);

        tickCount = steps + 1;
    }
    else if (tickCount < 2)
    {
        return;
    }

    const float stepDb = range / (float) (tickCount - 1);
    // The limits keep the font height positive even for a gap without width.
    const juce::Font font (juce::jlimit (0.1f, 10000.0f, labelHeight));
    juce::Path local;

    for (int i = 0; i < tickCount; ++i)
    {
        // The last tick gives u = h, one row past the gap, and is pulled back to the top row.
        int u = i * h / (tickCount - 1);
        if (u >= h)
            u = h - 1;

        const float value = bottomDb + (float) i * stepDb;
        if (! filter (value))
            continue;

        // Inner ticks sit one pixel lower; the end ticks stay flush with the gap.
        if (i != 0 && i != tickCount - 1)
            --u;

        if (leftTicks)
            local.addRectangle ((float) u, 0.0f, 1.0f, 0.25f * w);

        if (labels)
        {
            juce::GlyphArrangement glyphs;
            // The box reaches 20 pixels to either side of the tick along the gap. The text is
            // turned together with the ticks and so reads upwards.
            glyphs.addFittedText (font, juce::String (value), (float) u - 20.0f, 0.0f, 40.0f, w,
                                  juce::Justification::centred, 1, 0.5f);
            juce::Path outlines;
            glyphs.createPath (outlines);
            local.addPath (outlines);
        }

        if (rightTicks)
            local.addRectangle ((float) u, 0.75f * w, 1.0f, 0.25f * w);

        if (fullLines)
            local.addRectangle ((float) u, 0.0f, 1.0f, w);
    }

    // A quarter turn: u runs up the gap from its bottom, v across it from its left edge.
    output.addPath (local, juce::AffineTransform (0.0f, 1.0f, (float) gap.getX(), -1.0f, 0.0f, (float) (gap.getY() + h)));
}

//==============================================================================
void VuMeterArrayComponent::setAttachedDiagram (juce::Component* diagram)
{
    attachedDiagram = diagram;
    positionAttachedComponents();
}

void VuMeterArrayComponent::addAttachedLevelControl (juce::Component* control)
{
    // The list keeps whatever it is given; the two calls below go through all of it again and skip
    // entries that are not a LevelControl.
    attachedLevelControls.add (control);
    positionAttachedComponents();
    handOverConverters();
}

void VuMeterArrayComponent::positionAttachedComponents()
{
    if (numChannels == 0)
        return;

    const auto boundsOf = [this] (int index)
    {
        auto* bar = bars[index];
        return bar != nullptr ? bar->getBounds() : juce::Rectangle<int>();
    };

    // Adding the array's own position gives coordinates in its parent, so attached components must
    // be children of that same parent.
    const int ax = getX(), ay = getY();
    const auto b0 = boundsOf (0);
    const auto bl = boundsOf (numChannels - 1);

    if (auto* diagram = dynamic_cast<DiagramWithAxes*> (attachedDiagram.get()))
    {
        // With the array at x = 100 and 60 wide, the first bar at 20 and labels 30 wide, the
        // diagram runs from 120 to 194.
        const int x1 = ax + b0.getX(), x2 = ax + getWidth() + diagram->getLabelWidth() + 4;
        const int y1 = ay + b0.getY(), y2 = y1 + b0.getHeight();
        diagram->setBounds (juce::jmin (x1, x2), juce::jmin (y1, y2), std::abs (x1 - x2), std::abs (y1 - y2));
    }

    for (auto& reference : attachedLevelControls)
    {
        auto* control = dynamic_cast<LevelControl*> (reference.get());
        if (control == nullptr)
            continue;

        const auto border = control->getBorder();
        const int left = ax + b0.getX() - border.getLeft();
        const int right = ax + bl.getRight() + border.getRight();
        const int top = ay + b0.getY() - border.getTop();
        const int bottom = ay + bl.getBottom() + border.getBottom();
        juce::Rectangle<int> r (juce::jmin (left, right), juce::jmin (top, bottom), std::abs (left - right), std::abs (top - bottom));
        // Half a thumb is added at both ends of the control's direction: a thumb size of 15 gives
        // 7 pixels at each end.
        const int half = juce::jmax (0, control->getThumbSize() / 2);

        if (control->isHorizontal())
            r = { r.getX() - half, r.getY(), r.getWidth() + 2 * half, r.getHeight() };
        else
            r = { r.getX(), r.getY() - half, r.getWidth(), r.getHeight() + 2 * half };

        control->setBounds (r);
    }
}

void VuMeterArrayComponent::handOverConverters()
{
    // The converters are made from minDb and maxDb as they are now, a new pair for each control.
    AudioLevelDisplayDimension dimension;
    dimension.setDouble (AudioLevelDisplayDimension::dbFromKey, (double) minDb);
    dimension.setDouble (AudioLevelDisplayDimension::dbToKey, (double) maxDb);

    for (auto& reference : attachedLevelControls)
        if (auto* control = dynamic_cast<LevelControl*> (reference.get()))
            control->setConverters (dimension.createConverterFromDisplayToLogarithmic(),
                                    dimension.createConverterFromLogarithmicToDisplay());
}
} // namespace VxLib
