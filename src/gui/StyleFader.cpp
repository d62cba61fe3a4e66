/*
 * Replaces three drawing steps of Fader: the thumb comes from a cached image, the track is a
 * bevelled groove and the border is left out. The constructor picks the image once from the
 * options' thumbStyle. paintThumb centres it in the rectangle it is given, while paintTrack works
 * out the groove from the current geometry.
 */
#include "gui/StyleFader.h"

#include "gui/Bevel.h"
#include "resources/FaderThumbs.h"

namespace VxLib
{
StyleFader::StyleFader (const Options& o, FaderScale* scaleToOwn)
    : Fader (o, scaleToOwn),
      thumbImage (loadThumbImage (o.thumbStyle))
{
}

StyleFader::~StyleFader()
{
    thumbImage = {};
}

juce::Image StyleFader::loadThumbImage (int thumbStyle)
{
    switch (thumbStyle)
    {
        case 2:
            return juce::ImageCache::getFromMemory (FaderThumbs::faderThumbRoundedPng, (int) FaderThumbs::faderThumbRoundedPngSize);
        case 4:
            return juce::ImageCache::getFromMemory (FaderThumbs::faderThumbNarrowPng, (int) FaderThumbs::faderThumbNarrowPngSize);
        default:
            return juce::ImageCache::getFromMemory (FaderThumbs::faderThumbWidePng, (int) FaderThumbs::faderThumbWidePngSize);
    }
}

void StyleFader::paintThumb (juce::Graphics& g, juce::Rectangle<int> r)
{
    if (! thumbImage.isValid() || g.getClipBounds().isEmpty())
        return;

    const int iw = thumbImage.getWidth(), ih = thumbImage.getHeight();

    if (getOptions().vertical)
    {
        g.drawImageAt (thumbImage, r.getX() + r.getWidth() / 2 - iw / 2, r.getY() + r.getHeight() / 2 - ih / 2);
    }
    else
    {
        // The matrix swaps the axes: image x runs down and image y runs across. A 40 by 20 image
        // thus covers 20 across and 40 down, which is why tx halves ih and ty halves iw.
        const float tx = (float) (r.getX() + r.getWidth() / 2 - ih / 2);
        const float ty = (float) (r.getY() + r.getHeight() / 2 - iw / 2);
        g.drawImageTransformed (thumbImage, juce::AffineTransform (0.0f, 1.0f, tx, 1.0f, 0.0f, ty));
    }
}

juce::Rectangle<int> StyleFader::grooveRectangle (const Geometry& geometry)
{
    // With a span of 0 to 200 and a thumb length of 45, len is 156 and the groove runs from 20 for
    // 160 pixels, roughly the path of the thumb's centre. The test against -3 keeps len + 4 at 1
    // or more.
    int len = geometry.spanEnd - geometry.spanStart - geometry.thumbLength + 1;
    if (len < -3)
        len = 0;

    const int across = geometry.thumbAreaStart + geometry.thumbAreaExtent / 2 - 2;
    const int along = geometry.spanStart + geometry.thumbLength / 2 - 2;
    return geometry.toComponent (along, len + 4, across, 5);
}

void StyleFader::paintTrack (juce::Graphics& g)
{
    const auto r = grooveRectangle (getGeometry());
    drawBevel (g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), 2,
               juce::Colours::black.withAlpha ((juce::uint8) 0x66), juce::Colours::white.withAlpha ((juce::uint8) 0x66), false);
}

void StyleFader::paintBorder (juce::Graphics&)
{
}
} // namespace VxLib
