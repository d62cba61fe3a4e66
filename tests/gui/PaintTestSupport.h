#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plakoris::test
{
/** Paints into a fresh transparent ARGB image of the given size. When the environment
    variable PLAKORIS_TEST_IMAGES names a folder, the image is also written there as
    <name>.png for a person to look at, small images enlarged pixel by pixel. */
inline juce::Image paintImage (const juce::String& name, int width, int height,
                               const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        painter (g);
    }

    if (auto folder = juce::SystemStats::getEnvironmentVariable ("PLAKORIS_TEST_IMAGES", {}); folder.isNotEmpty())
    {
        auto file = juce::File (folder).getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        const int scale = juce::jlimit (1, 8, 400 / juce::jmax (width, height));
        juce::PNGImageFormat().writeImageToStream (image.rescaled (width * scale, height * scale,
                                                                   juce::Graphics::lowResamplingQuality), out);
    }

    return image;
}

/** A component painted as it would be on screen (its children included). */
inline juce::Image paintComponent (const juce::String& name, juce::Component& component)
{
    return paintImage (name, component.getWidth(), component.getHeight(),
                       [&] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

/** Whether two colours agree within a tolerance on every channel. */
inline bool coloursClose (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getAlpha() - b.getAlpha()) <= tolerance && std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Counts the pixels of a region that satisfy the predicate. */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour)>& matches)
{
    int count = 0;
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
                ++count;
    return count;
}

/** A look-and-feel whose button background is a plain fill of the given colour. */
struct PlainButtonLookAndFeel : public juce::LookAndFeel_V2
{
    void drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour& colour, bool, bool) override
    {
        g.fillAll (colour);
    }
};
} // namespace plakoris::test
