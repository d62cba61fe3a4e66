#pragma once

#include <cstddef>

/*  The fader thumb images as PNG files, each 40 x 53 pixels, RGBA, drawn for a vertical
    fader. Each array ends in an extra 0 that the size does not count. Immutable: any thread. */
namespace VxLib::FaderThumbs
{
extern const unsigned char faderThumbWidePng[];    // wide cap with a soft shadow
extern const std::size_t faderThumbWidePngSize;
extern const unsigned char faderThumbRoundedPng[]; // cap with rounded corners, no shadow
extern const std::size_t faderThumbRoundedPngSize;
extern const unsigned char faderThumbNarrowPng[];  // narrow tall cap
extern const std::size_t faderThumbNarrowPngSize;
} // namespace VxLib::FaderThumbs
