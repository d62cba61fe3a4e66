/*
 * Converts between a level in dB and a pixel on the thumb's travel, using the converter pair
 * handed to setConverters. The level is stored in dB rather than pixels, so painting derives the
 * thumb position afresh after a resize or a change of converters. A press or drag goes the other
 * way, from mouse position to level, and then repaints. Until both converters are set, nothing is
 * drawn and the mouse changes nothing.
 */
#include "gui/LevelControl.h"

namespace VxLib
{
namespace
{
constexpr double silenceDb = -100.0;
}

LevelControl::LevelControl (bool isHorizontal, int sizeOfThumb)
    : horizontal (isHorizontal), thumbSize (sizeOfThumb)
{
}

int LevelControl::travelLength() const noexcept
{
    // The meter widens the control by half a thumb at both ends.
    return (horizontal ? getWidth() : getHeight()) - 2 * (thumbSize / 2);
}

void LevelControl::setLevelDb (double db)
{
    levelDb = db;
    repaint();
}

void LevelControl::setConverters (AudioLevelDisplayDimension::Converter toLevel,
                                  AudioLevelDisplayDimension::Converter toDisplay)
{
    displayToLevel = std::move (toLevel);
    levelToDisplay = std::move (toDisplay);
    repaint();
}

double LevelControl::getThumbCentre() const
{
    return levelToDisplay != nullptr ? levelToDisplay (levelDb, travelLength(), 0.0) : 0.0;
}

double LevelControl::levelAt (double pixel) const
{
    return displayToLevel != nullptr ? displayToLevel (pixel, travelLength(), silenceDb) : silenceDb;
}

void LevelControl::paint (juce::Graphics& g)
{
    if (! hasConverters())
        return;

    const int centre = thumbSize / 2 + (int) getThumbCentre();
    g.setColour (findColour (juce::Slider::thumbColourId));

    if (horizontal)
        g.fillRect (centre - 1, 0, 3, getHeight());
    else
        g.fillRect (0, centre - 1, getWidth(), 3);
}

void LevelControl::mouseDown (const juce::MouseEvent& e)
{
    mouseDrag (e);
}

void LevelControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! hasConverters())
        return;

    // Shifts from component to travel coordinates: with an 8-pixel thumb, x = 54 becomes pixel 50.
    // The clamp holds a drag beyond either end at that end.
    const double pixel = (horizontal ? e.position.x : e.position.y) - thumbSize / 2;
    setLevelDb (levelAt (juce::jlimit (0.0, (double) travelLength(), pixel)));
}
} // namespace VxLib
