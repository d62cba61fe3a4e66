#pragma once

#include <cstddef>

/*  The built-in skins of the equalizer editor as UTF-8 XML text ("Skin" with its "name"
    and "Colours"), in the toolkit's default XML form. Each array ends in an extra 0 that
    the size does not count. Immutable: any thread. */
namespace VxLib::FactorySkins
{
extern const unsigned char classicSkinXml[];     // "Classic2"
extern const std::size_t classicSkinXmlSize;
extern const unsigned char jetBlackSkinXml[];    // "Jet Black 3"
extern const std::size_t jetBlackSkinXmlSize;
extern const unsigned char monochromeSkinXml[];  // "now Monochrome"
extern const std::size_t monochromeSkinXmlSize;
extern const unsigned char pureBlueSkinXml[];    // "Pure Blue"
extern const std::size_t pureBlueSkinXmlSize;
extern const unsigned char standardSkinXml[];    // "new Default": the equalizer's defaults
extern const std::size_t standardSkinXmlSize;
} // namespace VxLib::FactorySkins
