#pragma once

#include <cstddef>

/*  The built-in one-colour symbols of the GUI kit as SVG text, drawn in black on a
    transparent ground inside a square view box; buttons replace black by their colour.
    Each array ends in an extra 0 that the size does not count. Immutable: any thread. */
namespace VxLib::Symbols
{
extern const unsigned char optionsSymbolSvg[];    // cog wheel, 17.979 x 17.979
extern const std::size_t optionsSymbolSvgSize;
extern const unsigned char refreshSymbolSvg[];    // circular arrow, 17.979 x 17.979
extern const std::size_t refreshSymbolSvgSize;
extern const unsigned char bypassSymbolSvg[];     // signal line over a box, 800 x 800
extern const std::size_t bypassSymbolSvgSize;
extern const unsigned char auxSendSymbolSvg[];    // "AUX" over a frame with an arrow out, 180 x 180
extern const std::size_t auxSendSymbolSvgSize;
} // namespace VxLib::Symbols
