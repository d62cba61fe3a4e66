/*
 * Paints keys into images and checks them by sampled pixels and by counts of similar pixels in a
 * region, instead of comparing whole reference pictures. A table pairs a setup function with the
 * checks for its key state, and one test paints a new key for each row. The bar test paints one
 * key several times and uses its idle picture as the background for computing blended colours. The
 * last test compares two pictures pixel by pixel to show where long captions end.
 */
#include <gtest/gtest.h>

#include "gui/PaintTestSupport.h"
#include "keyboard/Pk_keyb.h"
#include "KeyboardTestSupport.h"

#include <functional>

namespace
{
using namespace plakoris::test;

const juce::Colour red (0xffff0000), white (0xffffffff), black (0xff000000), clear (0x00000000);
const juce::Colour disabledInside (0xff827e7a), unassignedInside (0xffbab4ad);
const juce::Colour navy (0xff000080), yellow (0xffffff00);

bool near (juce::Colour a, juce::Colour b, int tolerance) { return coloursClose (a, b, tolerance); }

/** A pixel that must match a colour within a tolerance. */
struct PixelCheck
{
    juce::Point<int> at;
    juce::Colour colour;
    // Suits flat areas. Rows that sample near edges or blended parts pass a larger value, up to
    // 60.
    int tolerance = 2;
};

/** A region that must hold at least `minimum` pixels close to a colour (text, dashes). */
struct RegionCheck
{
    juce::Rectangle<int> region;
    juce::Colour colour;
    int minimum;
    // Far above the pixel count of the largest key here, 200 x 40 = 8000, so leaving it out means
    // no upper limit. A minimum and maximum of 0 together demand that the colour is absent.
    int maximum = 1 << 30;
};

// One row of the table. The setup runs after the key has its size and the trigger { 1, 115 } and
// before it is painted, so it may replace either; empty check lists are allowed.
struct PaintCase
{
    const char* name;
    std::function<void (Pk_keyb&)> setUp;
    std::vector<PixelCheck> pixels;
    std::vector<RegionCheck> regions;
    int width = 64, height = 64;
};

// The key code is needed because a key without one paints as disabled. The item colour is left at
// its initial value, the light one that the envelope case below looks for.
void keyWithCaption (Pk_keyb& k)
{
    k.setKeyCode ('Q');
    k.setContent ("Intro", false, 1, true);
}

// The position is a fraction of the length, not a time, and -1 for position or load means that
// there is none. Fields not set here keep their defaults, so a caller can change single ones
// afterwards.
Pk_keyb::PlayState playing (float position, float length, float load = -1.0f)
{
    Pk_keyb::PlayState s;
    s.playPosition = position;
    s.playLength = length;
    s.loadProgress = load;
    s.showPauseSymbol = true;
    return s;
}

std::vector<PaintCase> paintCases()
{
    auto keyWith = [] (juce::String caption, juce::Colour colour)
    {
        // Caption and colour are captured by copy because the function is stored in the table and
        // runs after paintCases() has returned.
        return [caption, colour] (Pk_keyb& k)
        {
            k.setKeyCode ('Q');
            k.setContent (caption, false, 1, false);
            k.setItemColour (colour);
        };
    };

    return {
        { "disabled",
          [] (Pk_keyb&) {},
          { { { 32, 32 }, disabledInside }, { { 10, 40 }, disabledInside }, { { 0, 32 }, clear } },
          { { { 0, 0, 64, 64 }, black, 0, 0 } } },
        { "empty_key",
          [] (Pk_keyb& k) { k.setKeyCode ('Q'); },
          { { { 0, 32 }, clear } },
          // The name in black in the middle band, the body around it in the skin colour.
          { { { 3, 19, 58, 25 }, black, 10 }, { { 3, 46, 58, 14 }, unassignedInside, 100 } } },
        { "item_on_dark_colour",
          keyWith ("Intro", navy),
          {},
          { { { 3, 2, 58, 19 }, white, 5 }, { { 3, 20, 58, 40 }, white, 10 }, { { 3, 2, 58, 58 }, black, 0, 0 },
            { { 3, 46, 58, 14 }, navy, 50, 1 << 30 } } },
        { "item_on_light_colour",
          keyWith ("Intro", yellow),
          {},
          { { { 3, 2, 58, 19 }, black, 5 }, { { 3, 20, 58, 40 }, black, 10 } } },
        { "pressed",
          [] (Pk_keyb& k) { k.setKeyCode ('Q'); k.setPressed (true); },
          { { { 32, 58 }, red }, { { 5, 32 }, red }, { { 0, 0 }, clear } },
          {} },
        { "selected",
          [] (Pk_keyb& k) { k.setKeyCode ('Q'); k.setSelected (true); },
          { { { 1, 32 }, red, 10 }, { { 32, 1 }, red, 10 }, { { 3, 32 }, white, 60 } },
          {} },
        { "selected_disabled",
          [] (Pk_keyb& k) { k.setSelected (true); },
          { { { 1, 32 }, red, 10 }, { { 32, 32 }, disabledInside } },
          {} },
        { "playing_half_way",
          [] (Pk_keyb& k)
          {
              keyWithCaption (k);
              // Half of 10 seconds leaves 5.0 to show. The progress ends at the middle of the
              // 64-pixel key, so x = 31 is the last black column and x = 45 is already white.
              k.setPlayState (playing (0.5f, 10.0f));
          },
          // Black progress over half the bar (0.1h high at 0.8h), white after it.
          { { { 10, 53 }, black }, { { 31, 53 }, black }, { { 45, 53 }, white } },
          // Remaining time "-0:5.0" in black on the light item colour; the dashed border
          // leaves every other group of four pixels of the top edge white.
          { { { 3, 36, 58, 12 }, black, 10 }, { { 6, 1, 52, 1 }, white, 16, 36 } } },
        { "attack_at_zero",
          [] (Pk_keyb& k)
          {
              keyWithCaption (k);
              Pk_keyb::PlayState s;
              // The level scales the painted box about the centre of the key. At 0 nothing of it
              // is left, so even points well inside the key stay transparent.
              s.envelopeLevel = 0.0f;
              k.setPlayState (s);
          },
          { { { 10, 45 }, clear }, { { 50, 45 }, clear }, { { 5, 5 }, clear } },
          {} },
        { "release_at_half",
          [] (Pk_keyb& k)
          {
              keyWithCaption (k);
              Pk_keyb::PlayState s;
              // At 0.5 the box is 64 * 0.5 = 32 pixels wide and starts at (64 - 32) / 2 = 16. The
              // samples at x = 12 and 52 lie just outside it, the one at 20 inside.
              s.envelopeLevel = 0.5f;
              k.setPlayState (s);
          },
          // The box spans 16..48 on both axes.
          { { { 12, 45 }, clear }, { { 52, 45 }, clear }, { { 20, 45 }, juce::Colour (0xffffe4c4), 60 } },
          {} },
        { "pause_symbol_inverted",
          [] (Pk_keyb& k)
          {
              keyWithCaption (k);
              auto s = playing (0.25f, 4.0f);
              // Samples the same two points as the case after this one and expects black where
              // that expects white, so the pair shows that the flag swaps the symbol's colour.
              s.pauseInverted = true;
              k.setPlayState (s);
          },
          { { { 49, 12 }, black }, { { 55, 12 }, black } },
          {} },
        { "pause_symbol",
          [] (Pk_keyb& k)
          {
              keyWithCaption (k);
              k.setPlayState (playing (0.25f, 4.0f));
          },
          { { { 49, 12 }, white }, { { 55, 12 }, white } },
          {} },
        { "play_and_stop_symbols",
          [] (Pk_keyb& k)
          {
              keyWithCaption (k);
              Pk_keyb::PlayState s;
              // The sample at (12, 12) lies in the left corner area, which reaches 0.3 * 64 = 19.2
              // pixels; the pause symbol's samples, from x = 49, lie in the right one, which
              // starts after 48.
              s.showStopSymbol = true;
              k.setPlayState (s);
          },
          { { { 12, 12 }, white } },
          {} },
        { "queue_entry",
          [] (Pk_keyb& k)
          {
              k.setDisplayMode (Pk_keyb::queueEntry);
              // Replaces the trigger the test set before. The number column shows 7 for 20007 and
              // ends at 0.15 * 200 = 30, which is why the two regions meet there.
              k.setTrigger ({ 3, 20007 });
              k.setContent ("A long caption for the queue", false, 1, false);
              k.setItemColour (navy);
          },
          {},
          // Number at the left (0.15w), caption from there on.
          { { { 3, 3, 27, 34 }, white, 5 }, { { 31, 3, 165, 34 }, white, 20 } },
          200, 40 },
    };
}


TEST (KeyPaint, KeyStatesPaintTheirCharacteristicPixels)
{
    TestKeyboardServices services;

    for (const auto& c : paintCases())
    {
        SCOPED_TRACE (c.name);
        // A new key for each row keeps the state of one case, such as pressed or selected, out of
        // the next.
        Pk_keyb key (services, nullptr);
        key.setSize (c.width, c.height);
        key.setTrigger ({ 1, 115 });
        c.setUp (key);

        const auto image = paintComponent (juce::String ("key_") + c.name, key);

        for (const auto& p : c.pixels)
            EXPECT_TRUE (near (image.getPixelAt (p.at.x, p.at.y), p.colour, p.tolerance))
                << p.at.toString() << " is " << image.getPixelAt (p.at.x, p.at.y).toDisplayString (true)
                << ", expected " << p.colour.toDisplayString (true);

        for (const auto& r : c.regions)
        {
            // The wide tolerance of 40 also counts the softened edge pixels of text, whose colour
            // is mixed with the background.
            const int n = countPixels (image, r.region, [&] (juce::Colour px) { return near (px, r.colour, 40); });
            EXPECT_GE (n, r.minimum) << r.region.toString() << " " << r.colour.toDisplayString (true);
            EXPECT_LE (n, r.maximum) << r.region.toString() << " " << r.colour.toDisplayString (true);
        }
    }
}

TEST (KeyPaint, BarsAreFadedUntilThePositionPassesZero)
{
    TestKeyboardServices services;
    Pk_keyb key (services, nullptr);
    key.setSize (64, 64);
    keyWithCaption (key);

    // Painted before any play state is set. The later checks take the colours under the bars from
    // this picture, so it must show the same caption and size.
    const auto idle = paintComponent ("key_bars_idle", key);
    auto withState = [&] (const char* name, float position, float load)
    {
        auto s = playing (position, 10.0f, load);
        // The pause symbol is switched off so that the bars are what sets these pictures apart
        // from the idle one.
        s.showPauseSymbol = false;
        key.setPlayState (s);
        return paintComponent (name, key);
    };

    // A bar at half opacity gives the colour midway between the idle pixel and the bar colour,
    // whatever lies underneath.
    auto blended = [&] (juce::Point<int> at, juce::Colour over) { return idle.getPixelAt (at.x, at.y).interpolatedWith (over, 0.5f); };
    auto expectPixel = [] (const juce::Image& image, juce::Point<int> at, juce::Colour expected)
    {
        EXPECT_TRUE (coloursClose (image.getPixelAt (at.x, at.y), expected, 3))
            << at.toString() << " is " << image.getPixelAt (at.x, at.y).toDisplayString (true) << ", expected "
            << expected.toDisplayString (true);
    };

    // Just started: bars 0.03h high (rows 50..52) at half opacity, no progress drawn.
    const auto atStart = withState ("key_bars_at_start", 0.0f, -1.0f);
    expectPixel (atStart, { 10, 51 }, blended ({ 10, 51 }, white));
    // Row 54 lies below the thin bar but inside the thick one, so an unchanged pixel here proves
    // the bar's height.
    expectPixel (atStart, { 10, 54 }, idle.getPixelAt (10, 54));

    // Loading half way, not playing: light grey over the first half, white after it.
    const auto loading = withState ("key_bars_loading", -1.0f, 0.5f);
    expectPixel (loading, { 10, 51 }, blended ({ 10, 51 }, juce::Colour (0xffd3d3d3)));
    expectPixel (loading, { 50, 51 }, blended ({ 50, 51 }, white));

    // Playing: bars 0.1h high (rows 50..57) at full opacity.
    const auto running = withState ("key_bars_running", 0.01f, -1.0f);
    // At 0.01 the progress covers less than one pixel of 64, so x = 40 is still white. Row 56
    // proves the full height and row 51 the full opacity; any position above zero is meant to be
    // enough for both.
    expectPixel (running, { 40, 56 }, white);
    expectPixel (running, { 40, 51 }, white);
}

TEST (KeyPaint, LongCaptionsAreCutToThirtyCharacters)
{
    TestKeyboardServices services;
    Pk_keyb a (services, nullptr), b (services, nullptr);
    for (auto* k : { &a, &b })
    {
        // The wide key gives characters after the thirtieth room to show up if they were drawn.
        k->setSize (400, 64);
        k->setKeyCode ('Q');
    }
    a.setContent (juce::String::repeatedString ("x", 30), false, 1, false);
    // The surplus is made of a different letter, so that drawing even one character too many would
    // change the picture.
    b.setContent (juce::String::repeatedString ("x", 30) + juce::String::repeatedString ("W", 10), false, 1, false);

    const auto imageA = paintComponent ("key_caption_30", a);
    const auto imageB = paintComponent ("key_caption_40", b);

    // ASSERT ends the test at the first difference; otherwise a mismatch could report up to 400 *
    // 64 = 25600 pixels.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ (imageA.getPixelAt (x, y), imageB.getPixelAt (x, y)) << x << ", " << y;
}
} // namespace
