#pragma once

#include "gui/StyleFader.h"

#include <memory>

namespace VxLib
{
/** One fader inside a popup menu item. The slider type chooses the scale: 1 decibels
    (silence, -64..+24 dB), 2 seconds 0..0.5, 3 frequency 25..32000 Hz off at the low end,
    4 the same off at the high end; any other type gives an empty item without a fader.
    The popup's owner sets the value without notification and listens to the fader.
    Message thread only. */
class SliderPopup : public juce::PopupMenu::CustomComponent
{
public:
    SliderPopup (int sliderType, bool vertical);
    ~SliderPopup() override;

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void resized() override;

    /** The fader, or null for an unknown slider type. */
    StyleFader* getFader() const noexcept { return fader.get(); }
    int getSliderType() const noexcept { return sliderType; }
    bool isVertical() const noexcept { return vertical; }

    /** The scale of a slider type with its ticks built, or null for an unknown type. */
    static FaderScale* createScale (int sliderType);

private:
    const int sliderType;
    const bool vertical;
    std::unique_ptr<StyleFader> fader;
};
} // namespace VxLib
