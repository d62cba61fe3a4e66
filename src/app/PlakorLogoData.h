#pragma once

/*  The product logo, compiled in (drawn by scripts/make_logo.py, which also writes
    src/resources/PlakorLogo.png). Immutable; any thread may read it. */
namespace PlakorisResources
{
/** A 300 x 120 PNG with alpha. */
extern const unsigned char plakorLogoPng[];
extern const int plakorLogoPngSize;
} // namespace PlakorisResources
