#pragma once

#include "gui/Fader.h"

namespace VxLib
{
/** The fader as the program shows it: a thumb image instead of the outline drawing, a
    bevelled groove as its track and no border. Everything else is the fader's.

    thumbStyle chooses the image: 2 a cap with rounded corners, 4 a narrow tall cap, any
    other value the wide cap with a shadow. A horizontal fader draws the image turned
    across its track. Message thread only.
*/
class StyleFader : public Fader
{
public:
    StyleFader (const Options& options, FaderScale* scaleToOwn);
    ~StyleFader() override;

    const juce::Image& getThumbImage() const noexcept { return thumbImage; }

    /** The thumb image of a style, read through the image cache. */
    static juce::Image loadThumbImage (int thumbStyle);

    /** The groove's bevel rectangle for the given geometry. */
    static juce::Rectangle<int> grooveRectangle (const Geometry& geometry);

protected:
    void paintThumb (juce::Graphics& g, juce::Rectangle<int> thumb) override;
    void paintTrack (juce::Graphics& g) override;
    void paintBorder (juce::Graphics& g) override;

private:
    juce::Image thumbImage;
};
} // namespace VxLib
