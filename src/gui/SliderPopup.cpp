/*
 * Builds a fader for a popup menu item from a numeric slider type. createScale maps the type to a
 * scale, the constructor hands that scale to a StyleFader, and resized stretches the fader over
 * the item. For an unknown type the scale is null and no fader is made, so callers of getFader
 * must check for null.
 */
#include "gui/SliderPopup.h"

namespace VxLib
{
namespace
{
// 25 Hz and 32000 Hz on the normalised logarithmic frequency scale.
constexpr double frequencyLow = 0.2677934622271218;
constexpr double frequencyHigh = 0.8527171419859242;
} // namespace

FaderScale* SliderPopup::createScale (int type)
{
    std::unique_ptr<FaderScale> scale;

    switch (type)
    {
        case 1: scale = std::make_unique<FaderDBScale_00_minus64dB_plus24dB>(); break;
        case 2: scale = std::make_unique<FaderScaleMinMax> (0.0, 0.5, 4, 3, "sec.", FaderScale::Value { 0.0, false }, 0.6); break;
        case 3: scale = std::make_unique<FaderScaleLogFrequency> (frequencyLow, frequencyHigh, true, false); break;
        case 4: scale = std::make_unique<FaderScaleLogFrequency> (frequencyLow, frequencyHigh, false, true); break;
        default: return nullptr;
    }

    scale->rebuildTicks();
    return scale.release();
}

// The false passed to the base keeps a click on the item from triggering it and closing the menu.
SliderPopup::SliderPopup (int type, bool isVertical)
    : juce::PopupMenu::CustomComponent (false),
      sliderType (type),
      vertical (isVertical)
{
    if (auto* scale = createScale (type))
    {
        fader = std::make_unique<StyleFader> (Fader::Options (vertical, true, 45, juce::Colours::black, 3), scale);
        addAndMakeVisible (*fader);
    }
}

SliderPopup::~SliderPopup()
{
    fader.reset();
}

void SliderPopup::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = vertical ? 80 : 400;
    idealHeight = vertical ? 400 : 80;
}

void SliderPopup::resized()
{
    if (fader != nullptr)
        fader->setBounds (getLocalBounds());
}
} // namespace VxLib
