#include "DisplayTestSupport.h"

#include "analyser/display/SpectrumDisplayComponent.h"
#include "support/TestHelpers.h"

using namespace VxLib;
using namespace plakoris::test;
namespace Keys = VxLib::Keys;

namespace
{
bool never() { return false; }
} // namespace

TEST (BackgroundRenderingManager, ImagesCirculateAndEveryLossIsCounted)
{
    BackgroundRenderingManager manager;
    EXPECT_EQ (manager.takeNewestImage(), nullptr);

    auto first = manager.obtainImage (40, 20);
    auto* firstPixels = first.get();
    EXPECT_EQ (manager.imagesCreated, 1);
    ASSERT_TRUE (manager.handOver (std::move (first), never));

    // The ready ring holds one image: the next waits its full 101 steps of 1 ms, asking
    // at each whether to stop, and is dropped.
    int asked = 0;
    EXPECT_FALSE (manager.handOver (manager.obtainImage (40, 20), [&asked] { ++asked; return false; }));
    EXPECT_EQ (asked, 101);
    EXPECT_EQ (manager.imagesLost, 1);
    EXPECT_EQ (manager.imagesCreated, 2);

    // A thread asked to stop does not wait: the first answer ends it.
    asked = 0;
    EXPECT_FALSE (manager.handOver (manager.obtainImage (40, 20), [&asked] { ++asked; return true; }));
    EXPECT_EQ (asked, 1);

    EXPECT_EQ (manager.takeNewestImage(), firstPixels);
    EXPECT_EQ (manager.takeNewestImage(), nullptr) << "nothing new: the current image stays";
    EXPECT_EQ (manager.getCurrentImage(), firstPixels);

    // The shown image comes back for reuse once a newer one is taken.
    ASSERT_TRUE (manager.handOver (manager.obtainImage (40, 20), never));
    manager.takeNewestImage();
    const int created = manager.imagesCreated;
    auto reused = manager.obtainImage (40, 20);
    EXPECT_EQ (reused.get(), firstPixels);
    EXPECT_EQ (manager.imagesCreated, created);

    // Another size replaces a recycled image.
    ASSERT_TRUE (manager.handOver (std::move (reused), never));
    manager.takeNewestImage();
    auto resized = manager.obtainImage (60, 30);
    EXPECT_EQ (manager.imagesRecreated, 1);
    EXPECT_EQ (resized->getWidth(), 60);
    EXPECT_EQ (resized->getHeight(), 30);

    // A full recycle ring (five images) drops the shown image it cannot take back.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (manager.recycledImages.push (new juce::Image (juce::Image::ARGB, 4, 4, true)));

    ASSERT_TRUE (manager.handOver (std::move (resized), never));
    const int lost = manager.imagesLost;
    manager.takeNewestImage();
    EXPECT_EQ (manager.imagesLost, lost + 1);
    EXPECT_EQ (manager.imagesSkipped, 0) << "one ready image at most: nothing is skipped";
}

namespace
{
/** A display in render mode 2 whose results the test pushes itself, off screen, so the test
    is its only showing side. */
struct BackgroundFixture : ::testing::Test
{
    BackgroundFixture()
    {
        analyser.config.setChannelColours ({ juce::Colour (0xff000000) });
        analyser.config.setProperty (Keys::Brightness, 3.0f);
        display.setBounds (0, 0, 200, 100);
    }

    ~BackgroundFixture() override { analyser.thread.removeReceiver (&display); }

    /** A result filling the columns [x0, x1) over the full height. */
    void push (int x0, int x1, int width = 200, int height = 100)
    {
        auto output = makeOutput (width, height, 1);
        output->areas[1].addWithoutMerging ({ (float) x0, 0.0f, (float) (x1 - x0), (float) height });
        ASSERT_TRUE (display.results.push (output.release()));
    }

    /** Waits for the thread's next finished image and takes it as the showing side does. */
    juce::Image* nextImage()
    {
        display.dataArrived();
        juce::Image* image = nullptr;
        runMessageLoopUntil ([&] { return (image = display.getBackgroundRendering().takeNewestImage()) != nullptr; }, 30000);
        return image;
    }

    RunningAnalyser analyser;
    SpectrumDisplayComponent display { analyser.thread, 0, 0, 2 };
};
} // namespace

TEST_F (BackgroundFixture, TheThreadDrawsOnlyTheNewestResultAndRecyclesImages)
{
    // Two results wait: only the second is drawn. The thread also looks for results every
    // 100 ms on its own, so the renderer's lock keeps it from taking the first alone.
    {
        const juce::ScopedLock noDrawing (display.getRenderer().mainLock);
        push (0, 50);
        push (150, 200);
    }
    auto* image = nextImage();
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 200);
    EXPECT_EQ (image->getPixelAt (25, 50), juce::Colours::white);
    EXPECT_EQ (image->getPixelAt (175, 50), juce::Colours::black);
    EXPECT_TRUE (display.results.isEmpty());

    for (int i = 0; i < 4; ++i)
    {
        push (0, 10);
        ASSERT_NE (nextImage(), nullptr);
    }

    auto& rendering = display.getBackgroundRendering();
    EXPECT_LE (rendering.imagesCreated, 3) << "shown images come back for reuse";

    // A new size replaces the recycled images one by one.
    const int recreated = rendering.imagesRecreated;
    push (0, 10, 120, 60);
    image = nextImage();
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 120);
    EXPECT_EQ (rendering.imagesRecreated, recreated + 1);

    // Nobody takes the images (a hidden display): the second is dropped after about 101 ms.
    const int lost = rendering.imagesLost;
    push (0, 10, 120, 60);
    display.dataArrived();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rendering.readyImages.getNumUsed() == 1; }, 30000));
    push (0, 10, 120, 60);
    display.dataArrived();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rendering.imagesLost == lost + 1; }, 30000));

    // The statistics text of this mode ends with the image counters and the scale.
    analyser.config.setProperty (Keys::ShowStatisticalData, true);
    rendering.takeNewestImage();
    push (0, 10, 120, 60);
    ASSERT_NE (nextImage(), nullptr);
    const auto text = display.getRenderer().getStatisticsText();
    const auto expectedEnd = "dB  ImgR: " + juce::String (rendering.imagesCreated) + " " + juce::String (rendering.imagesLost) + " "
                           + juce::String (rendering.imagesRecreated) + " " + juce::String (rendering.imagesSkipped) + "P1.00";
    EXPECT_TRUE (text.endsWith (expectedEnd)) << text << " / " << expectedEnd;
}

TEST_F (BackgroundFixture, ShineThroughFadesThePreviousPictureByItsFormula)
{
    for (float seconds : { 0.0f, 0.5f, 2.0f })
    {
        SCOPED_TRACE (seconds);
        // A frame without shine-through forgets the previous picture.
        analyser.config.setProperty (Keys::ShineTrough, 0.0f);
        push (0, 200);
        ASSERT_NE (nextImage(), nullptr);

        analyser.config.setProperty (Keys::ShineTrough, seconds);
        push (0, 100);
        ASSERT_NE (nextImage(), nullptr);
        push (100, 200);
        auto* image = nextImage();
        ASSERT_NE (image, nullptr);

        const double fps = display.getFramesPerSecond();
        const double alpha = seconds > 0.0001f ? std::pow (0.1, 1.0 / (juce::jmax (fps, 1.0) * seconds)) : 0.0;
        const int expectedGrey = juce::roundToInt (255.0 * (1.0 - alpha));
        // The old picture is drawn over the new one with that opacity.
        EXPECT_NEAR (image->getPixelAt (50, 50).getRed(), expectedGrey, 3) << "the old black half shows through";
        EXPECT_NEAR (image->getPixelAt (150, 50).getRed(), 255 - expectedGrey, 3) << "the old white half over the new black";
    }
}
