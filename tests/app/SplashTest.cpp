/*
 * Draws the logo and the two splash windows into images and checks single pixels and pixel counts,
 * then sends clicks through the native window peer. The main splash has to go on a click or after
 * its own time; the scanning splash has to survive a click, and the test deletes it. Splashes are
 * held by SafePointer, which becomes null when the component is deleted, so a test can wait for
 * that without touching freed memory.
 */
#include "app/AppVersion.h"
#include "app/Splashes.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace plakoris::test;

namespace
{
juce::Image snapshot (juce::Component& component)
{
    // At scale 1 a pixel of the image is a unit of the component, so the tests can use component
    // coordinates.
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);

    // Kept for a look when asked: PLAKORIS_TEST_IMAGES names a folder.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("PLAKORIS_TEST_IMAGES", {});

    if (juce::File::isAbsolutePath (folder))
    {
        juce::FileOutputStream out (juce::File (folder).getChildFile (component.getName() + ".png"));
        // A juce::FileOutputStream appends to an existing file; going to the start and truncating
        // replaces the picture of an earlier run.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    return image;
}

// Compares each colour channel by itself and ignores alpha. With the tolerance of 3, a green of
// 0xd2 accepts 0xcf to 0xd5.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The area has to lie inside the image: a pixel outside reads as transparent black, which a test
// for dark pixels would count.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;

    return count;
}

/** A left click as the windowing system delivers it. */
void click (juce::Component& component)
{
    auto* peer = component.getPeer();
    // A failed check leaves just this helper, and the calling test goes on.
    ASSERT_NE (peer, nullptr);
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 10.0f, 10.0f },
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, now);
    // No button is held in this second event, which makes it the release that completes the click.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 10.0f, 10.0f }, juce::ModifierKeys(), 0.0f,
                            0.0f, now + 10);
}
} // namespace

TEST (Splashes, LogoIsTheBuiltInPicture)
{
    PlakorLogo logo;
    logo.setName ("PlakorLogo");
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (0, 0, 300, 120));
    ASSERT_TRUE (logo.getLogo().isValid());
    EXPECT_EQ (logo.getLogo().getWidth(), 300);
    EXPECT_EQ (logo.getLogo().getHeight(), 120);
    EXPECT_TRUE (logo.getLogo().hasAlphaChannel());

    const auto image = snapshot (logo);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);                      // transparent around the keys
    EXPECT_TRUE (near (image.getPixelAt (132, 80), juce::Colour (0xffffd28a))); // the lit key
    EXPECT_TRUE (near (image.getPixelAt (40, 60), juce::Colour (0xff444240)));  // an unlit one
}

TEST (Splashes, MainSplashShowsLogoAndVersionsAndGoesOnAClick)
{
    // The library's version string starts with "JUCE v". The replacement turns that into "lib v",
    // and the J in front makes it "Jlib v".
    EXPECT_EQ (MainSplash::getText(), "Version 1.7.071\nJ" + juce::SystemStats::getJUCEVersion().replace ("JUCE", "lib") + "\n");
    EXPECT_TRUE (MainSplash::getText().contains ("\nJlib v"));

    // Shown for longer than any test runs, so that only the click can remove it.
    juce::Component::SafePointer<MainSplash> splash (MainSplash::show (juce::RelativeTime::hours (1.0)));
    ASSERT_NE (splash, nullptr);
    splash->setName ("MainSplash");
    EXPECT_EQ (splash->getWidth(), MainSplash::width);
    EXPECT_EQ (splash->getHeight(), MainSplash::height);
    EXPECT_TRUE (splash->isOnDesktop());
    EXPECT_TRUE (splash->isAlwaysOnTop());

    ASSERT_EQ (splash->getNumChildComponents(), 1);
    EXPECT_EQ (splash->getChildComponent (0)->getBounds(), juce::Rectangle<int> (85, 10, 300, 120));

    const auto image = snapshot (*splash);
    const juce::Colour accent (0xfffbb03b);
    EXPECT_TRUE (near (image.getPixelAt (3, 3), accent));
    // The logo sits at (85, 10), so its lit key at (132, 80) is found at (217, 90) here.
    EXPECT_TRUE (near (image.getPixelAt (85 + 132, 10 + 80), juce::Colour (0xffffd28a)));

    // Two centred black lines of text below the logo.
    auto isText = [] (juce::Colour c) { return c.getBrightness() < 0.3f; };
    const juce::Rectangle<int> textArea (0, 120, MainSplash::width, MainSplash::height - 120);
    // Brightness is the largest channel divided by 255. The accent's 0xfb gives 0.98, far above
    // the limit of 0.3, so the background is not counted.
    EXPECT_GT (countPixels (image, textArea, isText), 50);
    // Text aligned to the left or right would leave dark pixels in one of these outer strips.
    EXPECT_EQ (countPixels (image, { 0, 120, 100, 80 }, isText), 0);
    EXPECT_EQ (countPixels (image, { MainSplash::width - 100, 120, 100, 80 }, isText), 0);

    runMessageLoopFor (200);  // a fixed window: a splash that stays is no event to wait for
    ASSERT_NE (splash, nullptr) << "gone before its time";
    click (*splash);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return splash == nullptr; }, 30000));

    // Left alone, the start's splash goes by itself.
    splash = MainSplash::show();
    ASSERT_NE (splash, nullptr);
    // No click is sent this time, so the default duration of show has to remove the splash; the
    // minute is just the bound of the wait.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return splash == nullptr; }, 60000));
}

TEST (Splashes, ScanningSplashSitsTopLeftAndIgnoresClicks)
{
    juce::Component::SafePointer<PluginSplash> splash (PluginSplash::show());
    ASSERT_NE (splash, nullptr);
    splash->setName ("PluginSplash");
    EXPECT_EQ (splash->getScreenBounds(), juce::Rectangle<int> (50, 50, PluginSplash::width, PluginSplash::height));

    const auto image = snapshot (*splash);
    EXPECT_TRUE (near (image.getPixelAt (2, 2), juce::Colour (0xff00008b)));
    // The background's 0x8b is a brightness of about 0.55, below 0.8, so the count takes in what
    // is drawn on it in a light colour.
    EXPECT_GT (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 50);

    click (*splash);
    runMessageLoopFor (300);  // a fixed window: a click that changes nothing is no event to wait for
    EXPECT_NE (splash, nullptr);
    // The splash is still there, so the test removes it. Had it gone, the pointer would be null
    // and the delete would do nothing.
    delete splash.getComponent();
}
