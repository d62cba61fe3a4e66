#pragma once

#include "gui/AudioLevelDisplayDimension.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A level set along a level meter's axis (a threshold, a gate): a thin thumb on a
    vertical or horizontal travel, placed through the meter's level-to-display converter.

    A level meter array it is attached to places it over its bars (widened by the border
    and half the thumb at both ends) and hands it the converters of its range whenever
    the range changes. Message thread only.
*/
class LevelControl : public juce::Component
{
public:
    explicit LevelControl (bool horizontal = false, int thumbSize = 8);

    juce::BorderSize<int> getBorder() const noexcept { return border; }
    void setBorder (juce::BorderSize<int> newBorder) { border = newBorder; }
    bool isHorizontal() const noexcept { return horizontal; }
    int getThumbSize() const noexcept { return thumbSize; }

    void setLevelDb (double db);
    double getLevelDb() const noexcept { return levelDb; }

    /** Takes a converter pair and lays the thumb out again from the current level. */
    void setConverters (AudioLevelDisplayDimension::Converter displayToLevel,
                        AudioLevelDisplayDimension::Converter levelToDisplay);
    bool hasConverters() const noexcept { return displayToLevel != nullptr && levelToDisplay != nullptr; }

    /** The thumb's centre along the travel, in pixels from the travel's start. */
    double getThumbCentre() const;
    /** The level at a pixel along the travel, or -100 dB (silence) where there is none. */
    double levelAt (double pixel) const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    int travelLength() const noexcept;

    juce::BorderSize<int> border;
    const bool horizontal;
    const int thumbSize;
    double levelDb = 0.0;
    AudioLevelDisplayDimension::Converter displayToLevel, levelToDisplay;
};
} // namespace VxLib
