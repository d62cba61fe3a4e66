/*
 * Draws the filter response icons as vector paths, encodes them as PNG data and supplies the logo
 * from SVG text. The path helpers build one curve each in icon coordinates, where a smaller y is
 * higher; drawIcon picks and strokes them by type. getIconPng keeps the encoded results in one
 * static array, and getIcon decodes from that array through the image cache, so its blocks have to
 * stay in place while the program runs.
 */
#include "equalizer/editor/EqualizerArtwork.h"

#include <array>

namespace VxLib::EqualizerArtwork
{
namespace
{
// A rounded badge with a bell curve over three level bars and the letters "EQ" drawn as
// strokes, so the logo needs no font.
const char* const logoSvg = R"SVG(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="120" height="28" viewBox="0 0 120 28">
  <rect x="1" y="1" width="118" height="26" rx="6" ry="6" fill="#20303c" stroke="#5fb0d8" stroke-width="1.5"/>
  <rect x="9" y="16" width="5" height="7" fill="#5fb0d8"/>
  <rect x="17" y="10" width="5" height="13" fill="#8fd0ec"/>
  <rect x="25" y="13" width="5" height="10" fill="#5fb0d8"/>
  <path d="M6 19 C 14 19, 16 5, 20 5 S 26 19, 34 19" fill="none" stroke="#ffb347" stroke-width="2"/>
  <path d="M46 7 L40 7 L40 21 L46 21 M40 14 L45 14" fill="none" stroke="#e8f4fa" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>
  <path d="M55 7 C 50 7, 49 10, 49 14 C 49 18, 50 21, 55 21 C 60 21, 61 18, 61 14 C 61 10, 60 7, 55 7 Z M57 18 L62 23" fill="none" stroke="#e8f4fa" stroke-width="2.2" stroke-linecap="round"/>
  <path d="M70 20 L76 8 L82 20 M88 20 L94 8 L100 20 M106 20 L110 12 L114 20" fill="none" stroke="#5fb0d8" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)SVG";

// The lines run from x 12 to x 273, and mirroring about centre (142.5) maps x to 285 - x, which
// swaps exactly these two ends.
constexpr float left = 12.0f, right = (float) iconWidth - 12.0f;
constexpr float mid = (float) iconHeight * 0.5f;
constexpr float centre = (float) iconWidth * 0.5f;

juce::Path lowCut (bool mirrored)
{
    juce::Path p;
    p.startNewSubPath (left, 98.0f);
    p.cubicTo (50.0f, 40.0f, 75.0f, 34.0f, 110.0f, 34.0f);
    p.lineTo (right, 34.0f);
    if (mirrored)
        p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, centre, 0.0f));
    return p;
}

// level is the y of the plateau: 20 lies 32.5 above mid (52.5) and 85 lies 32.5 below it, so boost
// and cut look alike. The plateau is built on the left and mirrored for a high shelf.
juce::Path shelf (float level, bool high)
{
    juce::Path p;
    p.startNewSubPath (left, level);
    p.lineTo (80.0f, level);
    p.cubicTo (120.0f, level, 150.0f, mid, 190.0f, mid);
    p.lineTo (right, mid);
    if (high)
        p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, centre, 0.0f));
    return p;
}

juce::Path bell (float peak)
{
    juce::Path p;
    p.startNewSubPath (left, mid);
    p.lineTo (70.0f, mid);
    p.cubicTo (110.0f, mid, 115.0f, peak, centre, peak);
    p.cubicTo (170.0f, peak, 175.0f, mid, 215.0f, mid);
    p.lineTo (right, mid);
    return p;
}

juce::Path bandPass()
{
    juce::Path p;
    p.startNewSubPath (left, 98.0f);
    p.cubicTo (100.0f, 80.0f, 115.0f, 22.0f, centre, 22.0f);
    p.cubicTo (170.0f, 22.0f, 185.0f, 80.0f, right, 98.0f);
    return p;
}

juce::Path bandStop()
{
    juce::Path p;
    p.startNewSubPath (left, 30.0f);
    p.lineTo (100.0f, 30.0f);
    p.cubicTo (125.0f, 30.0f, 130.0f, 98.0f, centre, 98.0f);
    p.cubicTo (155.0f, 98.0f, 160.0f, 30.0f, 185.0f, 30.0f);
    p.lineTo (right, 30.0f);
    return p;
}

void drawLine (juce::Graphics& g, const juce::Path& path, bool dashed)
{
    const juce::PathStrokeType stroke (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (! dashed)
    {
        g.strokePath (path, stroke);
        return;
    }

    // createDashedStroke yields the outline of the dashes, 10 long with gaps of 8, already at
    // stroke width, so it is filled rather than stroked again.
    juce::Path dashes;
    const float lengths[] = { 10.0f, 8.0f };
    stroke.createDashedStroke (dashes, path, lengths, 2);
    g.fillPath (dashes);
}

juce::MemoryBlock drawIcon (int basicType)
{
    // The image starts cleared, so whatever the lines leave untouched stays transparent.
    juce::Image image (juce::Image::ARGB, iconWidth, iconHeight, true);
    {
        // The graphics context lives in its own scope, so drawing has ended before the image is
        // encoded.
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);

        switch (basicType)
        {
            case 1: drawLine (g, lowCut (false), false); break;
            case 2: drawLine (g, shelf (20.0f, false), false); drawLine (g, shelf (85.0f, false), true); break;
            case 3: drawLine (g, bell (12.0f), false); drawLine (g, bell (93.0f), true); break;
            case 4: drawLine (g, shelf (20.0f, true), false); drawLine (g, shelf (85.0f, true), true); break;
            case 5: drawLine (g, lowCut (true), false); break;
            case 6: drawLine (g, bandPass(), false); break;
            case 7: drawLine (g, bandStop(), false); break;
            case 8:
            {
                juce::Path flat;
                flat.startNewSubPath (left, mid);
                flat.lineTo (right, mid);
                drawLine (g, flat, false);
                break;
            }
            default: return {};
        }
    }

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

const char* getLogoSvgText() noexcept
{
    return logoSvg;
}

std::unique_ptr<juce::Drawable> createLogo()
{
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (logoSvg)))
        if (auto drawable = juce::Drawable::createFromSVG (*xml))
            return drawable;

    // Text that fails to parse still gives the caller an object to draw, though an empty one.
    return std::make_unique<juce::DrawableComposite>();
}

const juce::MemoryBlock& getIconPng (int basicType)
{
    // The static initialiser runs once even when several threads arrive together. Entry 0 is never
    // filled.
    static const std::array<juce::MemoryBlock, 9> icons = []
    {
        std::array<juce::MemoryBlock, 9> blocks;
        for (int type = 1; type <= 8; ++type)
            blocks[(size_t) type] = drawIcon (type);
        return blocks;
    }();

    // Types outside the range, such as -1 or 9, share the empty entry 0.
    return icons[juce::isPositiveAndBelow (basicType, 9) ? (size_t) basicType : 0];
}

juce::Image getIcon (int basicType)
{
    const auto& png = getIconPng (basicType);

    if (png.isEmpty())
        return {};

    // The cache identifies the image by the address of its data, which works because the static
    // blocks are never moved or rewritten.
    return juce::ImageCache::getFromMemory (png.getData(), (int) png.getSize());
}
} // namespace VxLib::EqualizerArtwork
