/*
 * Manages a row of level bars, from their creation through layout and painting to mouse input.
 * setNumberOfChannels creates bars on demand and calls resized, which places them and then
 * rebuilds the scale from their bounds; setLevel passes values straight to one bar. A bar gets its
 * decibel range only in its constructor, so applySettings replaces the bars when the range
 * changes. Skin changes arrive through the same listener callback as settings changes and only
 * recolour the labels.
 */
#include "gui/VuMeterArrayComponent.h"

#include "foundation/SkinColourIds.h"
#include "gui/Bevel.h"
#include "gui/ColourRules.h"

#include <cmath>

namespace VxLib
{
namespace
{
const juce::Identifier labelColourId { "VuMeterArrayComponentLabelColour" };
const juce::Identifier scaleColourId { "VuMeterArrayComponentScaleColour" };

// A font height of 0 and an empty border leave the label's defaults in place. The label is added
// hidden and lets the mouse through, so that the array's own mouse handlers see the movements and
// clicks above it.
void setUpLabel (juce::Component& owner, juce::Label& label, const juce::String& text, float fontHeight,
                 juce::Justification justification, juce::BorderSize<int> border)
{
    label.setText (text, juce::dontSendNotification);
    if (fontHeight > 0.0f)
        label.setFont (juce::Font (fontHeight));
    label.setJustificationType (justification);
    if (! border.isEmpty())
        label.setBorderSize (border);
    label.setInterceptsMouseClicks (false, false);
    owner.addChildComponent (label);
}
} // namespace

VuMeterArrayComponent::VuMeterArrayComponent (bool showNames, int insetAtTop, int heightOfNameRow, juce::Colour colour,
                                              bool flat, bool withScale, ChannelNameSource* nameSource,
                                              bool alternateNames, bool clipIndicators)
    : showChannelNames (showNames),
      topInset (insetAtTop),
      nameRowHeight (heightOfNameRow),
      labelColour (labelColourId, colour),
      scaleColour (scaleColourId, colour),
      positiveScaleColour (SkinColourIds::FlatDesign_Level_Meter_Red),
      flatDesign (flat),
      showScale (withScale),
      channelNameSource (nameSource),
      useAlternateChannelNames (alternateNames),
      showClipIndicators (clipIndicators)
{
    setUpLabel (*this, resetLabel, "Click to\nReset", 0.0f, juce::Justification::centred, {});
    setUpLabel (*this, maxPeakCaption, "Max.\nPeak", 10.0f, juce::Justification::centredTop, { 3, 2, 0, 2 });
    setUpLabel (*this, maxPeakValue, "-00.00", 12.0f, juce::Justification::centredBottom, { 0, 2, 3, 2 });
    setUpLabel (*this, maxRmsCaption, "Max.\nRMS", 10.0f, juce::Justification::centredTop, { 3, 2, 0, 2 });
    setUpLabel (*this, maxRmsValue, "-00.00", 12.0f, juce::Justification::centredBottom, { 0, 2, 3, 2 });

    skinStore->addChangeListener (this);
    applyLabelColours();
}

VuMeterArrayComponent::~VuMeterArrayComponent()
{
    skinStore->removeChangeListener (this);
    // The settings object is not owned but is used here, so it must outlive the array or be
    // detached first with setSettings (nullptr).
    if (settings != nullptr)
        settings->removeChangeListener (this);

    for (int i = bars.size(); --i >= 0;)
        bars.remove (i);
}

// The labels store plain colours, not references into the skin, so this has to run again after
// each skin change.
void VuMeterArrayComponent::applyLabelColours()
{
    const auto colour = labelColour.getColour();
    resetLabel.setColour (juce::Label::textColourId, blackOrWhiteContrasting (colour));
    resetLabel.setColour (juce::Label::backgroundColourId, colour.withAlpha ((juce::uint8) 0x80));

    for (auto* label : { &maxPeakCaption, &maxPeakValue, &maxRmsCaption, &maxRmsValue })
        label->setColour (juce::Label::textColourId, colour);
}

//==============================================================================
void VuMeterArrayComponent::setNumberOfChannels (int count)
{
    if (count < 1)
        return;

    count = juce::jmin (count, maxChannels);
    if (count == numChannels)
        return;

    // Bars are only added here: going from 8 channels to 2 keeps eight bars and hides six, and
    // going back to 8 creates none. The style is fixed at creation, so a later
    // setGainReductionStyle does not reach existing bars, and attached settings take precedence
    // over it.
    while (bars.size() < count)
    {
        VuMeterComponent::Style style;
        style.flatDesign = flatDesign;
        style.showClipIndicator = showClipIndicators;
        style.gainReductionStyle = settings != nullptr ? settings->isGainReductionMeter : gainReductionStyle;

        auto* bar = bars.add (new VuMeterComponent (bars.size(), minDb, maxDb, style));
        addAndMakeVisible (bar);
    }

    numChannels = count;

    for (int i = 0; i < bars.size(); ++i)
        bars.getUnchecked (i)->setVisible (i == 0 || i < numChannels);

    repaint();
    // The component's own size has not changed, so JUCE would not call this by itself.
    resized();
}

void VuMeterArrayComponent::setLevel (int channel, float level, float peak, float marker)
{
    // The array returns null for an index out of range. A hidden surplus bar still exists and
    // takes the values.
    auto* bar = bars[channel];
    if (bar == nullptr)
        return;

    bar->setLevelAndPeak (level, peak);

    float markerPosition = 0.0f;
    if (marker > 0.0f)
    {
        const float rangeDb = maxDb - minDb;
        // Converts the power ratio to decibels and then to a fraction of the range, 0 at minDb and
        // 1 at maxDb. With -60..+12 dB, a marker of 1 is 0 dB and gives 0 / 72 + 1 - 12 / 72 =
        // 0.833; sine weighting adds 3 dB, giving 0.875. The result is not limited, so a marker
        // below the range gives a negative position.
        markerPosition = (10.0f * std::log10 (marker) + (sineWeighted ? 3.0f : 0.0f)) / rangeDb + 1.0f - maxDb / rangeDb;
    }

    bar->setMarker (markerPosition, sineWeighted);
}

//==============================================================================
void VuMeterArrayComponent::setSettings (VuMeterSettings* newSettings)
{
    // Attaching the same object again changes nothing. Detaching keeps the last range and
    // weighting.
    if (settings == newSettings)
        return;

    if (settings != nullptr)
        settings->removeChangeListener (this);

    settings = newSettings;

    if (settings != nullptr)
    {
        settings->addChangeListener (this);
        applySettings();
    }
}

void VuMeterArrayComponent::applySettings()
{
    const auto [bottom, top] = settings->getDbRange();

    if (bottom != minDb || top != maxDb)
    {
        minDb = bottom;
        maxDb = top;

        if (numChannels > 0)
        {
            const int old = numChannels;
            for (int i = bars.size(); --i >= 0;)
                bars.remove (i);
            // With the old count still in place, setNumberOfChannels would return early and leave
            // the array without bars.
            numChannels = 0;
            setNumberOfChannels (old);
        }

        updateScalePath();
        repaint();
    }

    sineWeighted = settings->isSineWeighted();
    // Runs even when the range is unchanged, after minDb, maxDb and the weighting have their new
    // values.
    handOverConverters();
}

void VuMeterArrayComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (settings != nullptr && source == settings)
    {
        applySettings();
        return;
    }

    if (source == static_cast<juce::ChangeBroadcaster*> (&skinStore.get()))
        applyLabelColours();
}

//==============================================================================
void VuMeterArrayComponent::setShowHeader (bool shouldShow)
{
    showHeader = shouldShow;
    resized();
    repaint();
}

void VuMeterArrayComponent::setNamesAtTop (bool atTop)
{
    namesAtTop = atTop;
    resized();
    repaint();
}

void VuMeterArrayComponent::setBottomInset (int inset)
{
    bottomInset = inset;
    resized();
}

void VuMeterArrayComponent::setBarsPerGroup (int perGroup)
{
    barsPerGroup = perGroup;
    resized();
}

void VuMeterArrayComponent::setSymmetricalScale (bool symmetrical)
{
    symmetricalScale = symmetrical;
    updateScalePath();
    repaint();
}

// Works out a bar width and left edges from the channel count, optionally tightens them into
// groups, sets the bounds, and only then updates what depends on them: the scale and the attached
// components.
void VuMeterArrayComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int n = numChannels;
    const int count = juce::jmin (n, bars.size());
    const int maxBarWidth = h > w ? 200 : 50;

    if (n > 0)
    {
        const int scaleWidth = n == 2 ? 0 : (showScale ? 16 : 0);
        const int available = w - scaleWidth;
        // A bar gets 80 percent of its share of the width, limited to 200 pixels in a tall
        // component and 50 otherwise. slack is the left edge at which the last bar ends flush
        // right.
        const int fullWidth = (int) ((float) available / (float) n * 0.8f);
        const int barWidth = juce::jmin (maxBarWidth, fullWidth);
        const int slack = available - barWidth;
        // The name row is taken off the bar height wherever the names are; namesAtTop only moves
        // the bars down. With height 200, a name row of 16, the header shown and no insets, bars
        // are 132 high and start at 52, or at 68 with names on top.
        const int barTop = topInset + headerSpace() + (namesAtTop ? nameRowHeight : 0);
        const int barHeight = h - (nameRowHeight + headerSpace() + topInset + bottomInset);
        const int g = barsPerGroup;

        if (count >= 1)
        {
            juce::Array<int> x, widths;
            x.add (scaleWidth + ((slack < 0 && fullWidth < maxBarWidth && n >= 2 && count >= 2) ? slack : 0));

            for (int i = 1; i < count; ++i)
            {
                // Below the width limit the bars spread over the full width: five bars in a tall
                // component 100 wide, without scale, are 16 wide and start at 0, 21, 42, 63 and
                // 84. At the limit they keep a fixed step from the left, such as 66 in a wide
                // component. The loop starts at 1, so n is at least 2 and the division is never by
                // zero.
                int xi = fullWidth < maxBarWidth ? scaleWidth + juce::jmin (slack, slack * i / (n - 1))
                                                 : scaleWidth + i * (maxBarWidth + 16);
                if (g > 1)
                    xi -= barWidth * (i % g) / (g - 1);
                x.add (xi);
            }

            // The smallest distance between neighbouring bars becomes the step inside a group.
            int d = w;
            for (int i = 1; i < count; ++i)
                d = i == 1 ? x[1] - x[0] : juce::jmin (d, x[i] - x[i - 1]);

            for (int i = 0; i < count; ++i)
                widths.add (barWidth);

            if (g > 1)
            {
                for (int i = 0; i < count; ++i)
                {
                    // Each bar is placed from the first of its group, which keeps its own
                    // position, so the array can be changed in place. Four bars 20 wide in a width
                    // of 100 with groups of two have edges 0, 6, 53, 60; d is 6, so they end at 0,
                    // 6, 53, 59, each 5 wide with a one-pixel gap.
                    x.set (i, x[i - i % g] + d * (i % g));
                    widths.set (i, juce::jmin (barWidth, d - 1));
                }
            }

            for (int i = 0; i < count; ++i)
            {
                if (flatDesign)
                    bars.getUnchecked (i)->setBounds (x[i], barTop, widths[i], barHeight);
                else
                    bars.getUnchecked (i)->setBounds (x[i] + 2, barTop + 1, juce::jmax (widths[i] - 4, 0),
                                                      juce::jmax (barHeight - 2, 0));
            }
        }

        updateScalePath();
    }

    // The header is 44 high while headerSpace reserves 52, which leaves 8 pixels above the bars or
    // names.
    headerArea = { 0, topInset, w, 44 };

    if (showHeader)
    {
        resetLabel.setBounds (0, topInset, w, 44);
        maxPeakCaption.setBounds (0, topInset, w / 2, 22);
        maxRmsCaption.setBounds (w / 2, topInset + 1, w - w / 2, 21);
        maxPeakValue.setBounds (0, topInset + 22, w - w / 2, 22);
        maxRmsValue.setBounds (w / 2, topInset + 22, w - w / 2, 22);
    }

    positionAttachedComponents();
}

void VuMeterArrayComponent::moved()
{
    // A move without a change of size does not trigger resized, so the attached components are
    // placed again here.
    positionAttachedComponents();
}

//==============================================================================
void VuMeterArrayComponent::paint (juce::Graphics& g)
{
    if (showHeader)
    {
        g.setColour (blackOrWhiteContrasting (labelColour).withAlpha ((juce::uint8) 0x4c));
        g.fillRect (headerArea);
    }

    const int count = juce::jmin (numChannels, bars.size());

    for (int i = 0; i < count; ++i)
    {
        const auto b = bars.getUnchecked (i)->getBounds();

        if (! flatDesign)
        {
            const int bw = b.getWidth() + 4 < -3 ? 0 : b.getWidth() + 4;
            const int bh = b.getHeight() + 4 < -3 ? 0 : b.getHeight() + 4;
            drawBevel (g, b.getX() - 2, b.getY() - 2, bw, bh, 2, juce::Colours::black.withAlpha ((juce::uint8) 0x66),
                       juce::Colours::white.withAlpha ((juce::uint8) 0x66), true);
        }

        if (showChannelNames)
        {
            const int y = namesAtTop ? topInset + headerSpace() : getHeight() - nameRowHeight;
            g.setColour (labelColour);
            g.drawText (channelNameOf (i), b.getX(), y, b.getWidth(), nameRowHeight, juce::Justification::centred, true);
        }

        if (showScale)
        {
            if (! scalePath.isEmpty())
            {
                g.setColour (scaleColour);
                g.fillPath (scalePath);
            }
            if (symmetricalScale && ! positiveScalePath.isEmpty())
            {
                g.setColour (positiveScaleColour);
                g.fillPath (positiveScalePath);
            }
        }
    }
}

// The index must belong to an existing bar, because the fallback to the bar's own text is
// unchecked.
juce::String VuMeterArrayComponent::channelNameOf (int index) const
{
    if (channelNameSource != nullptr)
        return useAlternateChannelNames ? channelNameSource->getAlternateChannelName (index, true)
                                        : channelNameSource->getChannelName (index, true);

    return bars.getUnchecked (index)->getChannelText();
}

//==============================================================================
void VuMeterArrayComponent::mouseMove (const juce::MouseEvent& e)
{
    resetLabel.setVisible (showHeader && resetLabel.getBounds().contains (e.getPosition()));
}

void VuMeterArrayComponent::mouseExit (const juce::MouseEvent&)
{
    resetLabel.setVisible (false);
}

void VuMeterArrayComponent::mouseDown (const juce::MouseEvent& e)
{
    if (showHeader && resetLabel.getBounds().contains (e.getPosition()))
    {
        // A click on the header only raises these flags, read through isResetPeakRequested and
        // isResetRmsRequested; no change message is sent.
        resetPeakRequested = true;
        resetRmsRequested = true;
        return;
    }

    const auto& mods = e.mods;
    // With the menu disabled or no settings attached, a right-click or modified click falls
    // through and sends a change message like a plain one.
    if (menuEnabled && settings != nullptr
        && (mods.isRightButtonDown() || mods.isShiftDown() || mods.isAltDown() || mods.isCommandDown()))
    {
        settings->createMenuForMeter (*this).showMenuAsync (juce::PopupMenu::Options());
        return;
    }

    sendChangeMessage();
}

bool VuMeterArrayComponent::hitTest (int x, int y)
{
    // With level controls attached, clicks beside the bars reach the controls.
    if (attachedLevelControls.isEmpty())
        return true;

    // JUCE asks the parent before its children, so a point must pass here for a bar to be hit at
    // all. Hidden surplus bars do not count.
    for (int i = 0; i < juce::jmin (numChannels, bars.size()); ++i)
        if (bars.getUnchecked (i)->getBounds().contains (x, y))
            return true;

    return false;
}
} // namespace VxLib
