#!/usr/bin/env python3
"""Writes the five built-in equalizer skins to src/resources/skins/.

    python3 scripts/make_factory_skins.py

The texts are in the toolkit's default XML form (header line, attributes wrapped after 60
characters, "\\r\\n" line ends), so writing a parsed skin again gives the same bytes.

Each skin has a fixed layout:

    file              "name"           colours  flat/spectrum/diagram  in force
    Classic.xml       Classic2            50        37 / 7 / 6             25
    JetBlack.xml      Jet Black 3         63        43 / 14 / 6            63
    Monochrome.xml    now Monochrome      50        37 / 7 / 6             28
    PureBlue.xml      Pure Blue           50        37 / 7 / 6             14
    Standard.xml      new Default         63        43 / 14 / 6             2

Standard holds the defaults every equalizer installs: the changed defaults below and, for
its other ids, the store's own defaults. Which other ids the skins hold is drawn with a
fixed seed. Ids, groups and defaults are read from the test table of the store's defaults.
"""

import pathlib
import random
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests" / "skins" / "DefaultColourTable.h"
OUT = ROOT / "src" / "resources" / "skins"

FLAT, SPECTRUM, DIAGRAM = "FlatDesignColourGroup", "SpectrumDisplayColourGroup", "DiagramColourGroup"

# The defaults an equalizer installs where they differ from the store's own.
EQUALIZER_DEFAULTS = {
    "FlatDesign__Top_Gradient_1": 0xff505050,
    "FlatDesign__Top_Gradient_2": 0xff292929,
    "FlatDesign__Surface_Top_Line": 0xff92adde,
    "FlatDesign__Surface_Gradient_1": 0xff3d578c,
    "FlatDesign__Surface_Gradient_2": 0xff4768a3,
    "FlatDesign__Surface_Gradient_3": 0xff324874,
    "FlatDesign__Surface_Bottom_line": 0xff202851,
    "FlatDesign__Bottom_TopLine": 0xff6d6d6d,
    "FlatDesign__Bottom_Gradient_1": 0xff505050,
    "FlatDesign__Bottom_Gradient_2": 0xff202020,
    "FlatDesign__Surface_Text": 0xfffcfbfb,
    "FlatDesign__Surface_Button_1": 0xffdcdcdc,
    "FlatDesign__Surface_Button_1_Active": 0xffffe95b,
    "FlatDesign__Surface_Button_2": 0xffd7d7d7,
    "FlatDesign__Surface_Button_2_Active": 0xff84afff,
    "FlatDesign__Surface_Button_3": 0xffdcdcdc,
    "FlatDesign__Surface_Button_3_Active": 0xffcdcdcd,
    "FlatDesign__Bottom_Button": 0xffd7d7d7,
    "FlatDesign__Top_Button": 0xffefefef,
    "FlatDesign__Top_Button_Active": 0xff88b1ff,
    "FlatDesign__Slider": 0xffe8e8e8,
    "FlatDesign__Slider_Indicator": 0xffffffff,
    "FlatDesign__Fader_Outline": 0x7f808080,
    "FlatDesign__Fader_Spike": 0x7f000000,
    "Spectrum_Display_Background_Top": 0xffe7e7e7,
    "Spectrum_Display_Outer_Background_Top": 0xffeeeeee,
    "Spectrum_Display_Outer_Background_Bottom": 0xffd8d8d8,
    "Spectrum_Display_Outline_Top": 0xfff3f3f3,
    "Spectrum_Display_Outline_Bottom": 0xff7d7d7d,
    "Spectrum_Display_Setup_Button_Text": 0xff000000,
    "Diagram_Lines": 0xffe8e8e8,
}


def read_table():
    rows = re.findall(r'\{ "([^"]+)", "([^"]+)", 0x([0-9a-f]{8})u \}', TABLE.read_text())
    return [(i, g, int(c, 16)) for i, g, c in rows if g in (FLAT, SPECTRUM, DIAGRAM)]


def element_text(attributes, indent, wrap=60, newline="\r\n"):
    """One empty element as juce::XmlElement writes it."""
    tag, attrs = attributes
    out = " " * indent + "<" + tag
    line = 0
    for name, value in attrs:
        if line > wrap:
            out += newline + " " * (indent + len(tag) + 1)
            line = 0
        part = ' %s="%s"' % (name, value)
        out += part
        line += len(part)
    return out + "/>"


def skin_text(name, colours):
    nl = "\r\n"
    text = '<?xml version="1.0" encoding="UTF-8"?>' + nl + nl
    text += '<Skin name="%s">' % name + nl + "  <Colours>"
    for colour_id, group, argb, in_force in colours:
        attrs = [("id", colour_id), ("colour", "%08x" % argb), ("colourInitialized", "1" if in_force else "0"), ("group", group)]
        text += nl + element_text(("c", attrs), 4)
    return text + nl + "  </Colours>" + nl + "</Skin>" + nl


def choose(rng, fixed, pools, counts):
    """fixed ids plus counts[g] ids drawn from pools[g]."""
    picked = list(fixed)
    for group, count in counts.items():
        picked += rng.sample(pools[group], count)
    return picked


def channels(argb):
    return argb >> 24, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255


def pack(a, r, g, b):
    clamp = lambda v: max(0, min(255, int(round(v))))
    return clamp(a) << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b)


def luminance(argb):
    _, r, g, b = channels(argb)
    return 0.299 * r + 0.587 * g + 0.114 * b


def jet_black(argb):
    a, r, g, b = channels(argb)
    return pack(a, (255 - r) * 0.88 + 10, (255 - g) * 0.88 + 10, (255 - b) * 0.9 + 12)


def monochrome(argb):
    a = argb >> 24
    l = luminance(argb)
    return pack(a, l, l, l)


def pure_blue(argb):
    a = argb >> 24
    l = luminance(argb)
    return pack(a, l * 0.55, l * 0.72 + 20, l * 0.8 + 50)


def main():
    rng = random.Random(1234)
    table = read_table()
    store_default = {i: c for i, _, c in table}
    equalizer_default = {i: EQUALIZER_DEFAULTS.get(i, c) for i, _, c in table}

    # Every colour is written with 8 digits, so the fully transparent ones stay out.
    usable = [(i, g, c) for i, g, c in table if c >> 28 != 0]
    pools = {group: [row for row in usable if row[1] == group and row[0] not in EQUALIZER_DEFAULTS] for group in (FLAT, SPECTRUM, DIAGRAM)}
    changed = [row for row in usable if row[0] in EQUALIZER_DEFAULTS]
    assert len(changed) == len(EQUALIZER_DEFAULTS)

    order = {row[0]: n for n, row in enumerate(table)}
    in_store_order = lambda rows: sorted(rows, key=lambda row: order[row[0]])

    large = in_store_order(choose(rng, changed, pools, {FLAT: 19, SPECTRUM: 8, DIAGRAM: 5}))
    small_pools = {group: [row for row in usable if row[1] == group] for group in (FLAT, SPECTRUM, DIAGRAM)}
    small = in_store_order(choose(rng, [], small_pools, {FLAT: 37, SPECTRUM: 7, DIAGRAM: 6}))

    def in_force_first(rows, colour_of, count):
        # The colours that differ most from the defaults in force are the ones put in force.
        ranked = sorted(rows, key=lambda row: -abs(luminance(colour_of(row[0])) - luminance(equalizer_default[row[0]])) - (colour_of(row[0]) != equalizer_default[row[0]]) * 1000)
        return {row[0] for row in ranked[:count]}

    def build(file, name, rows, colour_of, count):
        forced = in_force_first(rows, colour_of, count)
        text = skin_text(name, [(i, g, colour_of(i), i in forced) for i, g, _ in rows])
        (OUT / file).write_bytes(text.encode("utf-8"))
        print("%-16s %5d bytes" % (file, len(text)))

    OUT.mkdir(parents=True, exist_ok=True)
    build("Classic.xml", "Classic2", small, lambda i: store_default[i], 25)
    build("JetBlack.xml", "Jet Black 3", large, lambda i: jet_black(equalizer_default[i]), 63)
    build("Monochrome.xml", "now Monochrome", small, lambda i: monochrome(equalizer_default[i]), 28)
    build("PureBlue.xml", "Pure Blue", small, lambda i: pure_blue(equalizer_default[i]), 14)
    build("Standard.xml", "new Default", large, lambda i: equalizer_default[i], 2)


if __name__ == "__main__":
    main()
