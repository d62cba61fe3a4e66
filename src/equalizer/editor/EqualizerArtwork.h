#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace VxLib::EqualizerArtwork
{
/** Size of the response-shape icons of the basic filter types. */
constexpr int iconWidth = 285;
constexpr int iconHeight = 105;

/** The product logo as SVG text, embedded in the program. */
const char* getLogoSvgText() noexcept;

/** A fresh drawable of the logo (never null). Message thread. */
std::unique_ptr<juce::Drawable> createLogo();

/** The PNG bytes of the icon of basic type 1 .. 8 (black response lines on a transparent
    background: shelves and bells show the boost solid and the cut dashed), drawn once on
    first use and kept for the process; an empty block for any other type. Any thread. */
const juce::MemoryBlock& getIconPng (int basicType);

/** The icon through the image cache; an invalid image outside 1 .. 8. Message thread. */
juce::Image getIcon (int basicType);
} // namespace VxLib::EqualizerArtwork
