/*
 * Checks what display modes 3 and 4 put on the screen through a real OpenGL context, by reading
 * the rendered frames back as pixels. The fixture attaches a context to the display on the
 * desktop; the context calls a renderer object, which forwards each call to the display, copies
 * the frame under a lock and counts it. The tests push a result, wait for frames and compare
 * single pixels. start() has to come first, since it creates the display and the owner that
 * everything else dereferences.
 */
#include "DisplayTestSupport.h"

#include "analyser/display/SpectrumDisplayComponent.h"
#include "support/TestHelpers.h"

using namespace VxLib;
using namespace plakoris::test;
using namespace juce::gl;
namespace Keys = VxLib::Keys;

namespace
{
constexpr int width = 300, height = 150;

/** The owner of an OpenGL context that draws the display: it hands the context's calls to
    the display and reads every frame back before it is shown. */
struct ContextOwner : juce::OpenGLRenderer
{
    explicit ContextOwner (SpectrumDisplayComponent& d) : display (d) {}

    void newOpenGLContextCreated() override
    {
        display.newOpenGLContextCreated();
        // Stored before created: start() returns once it sees created, and the tests then read
        // programBuilt at once.
        programBuilt = display.hasBackgroundProgram();
        created = true;
    }

    void renderOpenGL() override
    {
        display.renderOpenGL();
        // The frame is in physical pixels: at scale 2 the 300 x 150 display fills 600 x 300, and
        // reading it unscaled would return only the lower left quarter.
        const auto scale = juce::OpenGLContext::getCurrentContext()->getRenderingScale();
        const int w = juce::roundToInt (width * scale), h = juce::roundToInt (height * scale);
        std::vector<juce::uint8> rgba ((size_t) (w * h * 4));
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // The read goes into a local vector, so the lock covers only the hand-over. Pixels and
        // sizes change together, or pixelAt could index a new buffer with an old width.
        const juce::ScopedLock sl (lock);
        pixels = std::move (rgba);
        pixelWidth = w;
        pixelHeight = h;
        ++frames;
    }

    void openGLContextClosing() override { display.openGLContextClosing(); }

    /** The pixel at (x, y) from the top left of the last frame, in component units. */
    juce::Colour pixelAt (int x, int y)
    {
        const juce::ScopedLock sl (lock);
        // OpenGL rows run from the bottom up: at scale 1, y = 0 reads row 149. At least one frame
        // must have been read before, as pixels starts out empty.
        const int px = x * pixelWidth / width, py = pixelHeight - 1 - y * pixelHeight / height;
        const auto* p = pixels.data() + 4 * (py * pixelWidth + px);
        return juce::Colour (p[0], p[1], p[2], p[3]);
    }

    /** The last frame as an image, saved for a person to look at (see paintImage). */
    juce::Image saveFrame (const juce::String& name)
    {
        return paintImage (name, width, height, [&] (juce::Graphics& g)
        {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    g.setColour (pixelAt (x, y));
                    g.fillRect (x, y, 1, 1);
                }
        });
    }

    /** Waits for `count` more frames. */
    bool waitFrames (int count)
    {
        // The first frame counted may have begun before the call and show older content, so a test
        // that waits for a new picture also polls its pixels.
        const int target = frames + count;
        return runMessageLoopUntil ([&] { return frames >= target; });
    }

    SpectrumDisplayComponent& display;
    juce::CriticalSection lock;
    std::vector<juce::uint8> pixels;
    int pixelWidth = 0, pixelHeight = 0;
    std::atomic<int> frames { 0 };
    std::atomic<bool> created { false }, programBuilt { false };
};

struct OpenGLFixture : ::testing::Test
{
    void start (int mode, const juce::String& vertexSource = {}, const juce::String& fragmentSource = {})
    {
        analyser.config.setChannelColours ({ juce::Colour (0xff000000) });
        // Brightness 3 makes the fill the channel colour itself, here black, so a red value below
        // 10 tells a filled pixel from the white background.
        analyser.config.setProperty (Keys::Brightness, 3.0f);
        display = std::make_unique<SpectrumDisplayComponent> (analyser.thread, 0, 0, mode);
        display->setBounds (0, 0, width, height);
        display->setBackgroundShaderSources (vertexSource, fragmentSource);
        owner = std::make_unique<ContextOwner> (*display);

        display->setOpenGLContext (&context);
        // JUCE takes the renderer and the painting switch only while the context is detached, so
        // both precede attachTo. Continuous repainting keeps the frames coming that waitFrames
        // counts.
        context.setRenderer (owner.get());
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (true);
        display->addToDesktop (0);
        display->setVisible (true);
        context.attachTo (*display);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return owner->created.load(); })) << "no OpenGL context on this display";
    }

    void stop()
    {
        // Detaching comes first: it ends the rendering and calls openGLContextClosing while the
        // display and the owner still exist. The destructor may run all this a second time after a
        // test has called stop().
        context.detach();
        display->setOpenGLContext (nullptr);
        display->removeFromDesktop();
    }

    ~OpenGLFixture() override
    {
        if (display != nullptr)
        {
            stop();
            analyser.thread.removeReceiver (display.get());
        }
    }

    /** A result whose left half is filled. */
    void pushLeftHalf()
    {
        auto output = makeOutput (width, height, 1);
        // Index 1 stands for channel 0 alone. The area ends at x = 150, so the pixels checked at
        // 148 and 152 lie on either side of its edge.
        output->areas[1].addWithoutMerging ({ 0.0f, 0.0f, width / 2.0f, (float) height });
        display->results.push (output.release());
        display->dataArrived();
    }

    // Members are destroyed in reverse order: the owner before the display it refers to, and the
    // display before the context and the thread it was given.
    RunningAnalyser analyser;
    juce::OpenGLContext context;
    std::unique_ptr<SpectrumDisplayComponent> display;
    std::unique_ptr<ContextOwner> owner;
};
} // namespace

TEST_F (OpenGLFixture, ModeFourShowsTheBackgroundImagesAsATextureAndFreesItWithTheContext)
{
    start (4);
    ASSERT_TRUE (owner->programBuilt) << "the background program compiles and links";
    ASSERT_TRUE (owner->waitFrames (2));
    EXPECT_TRUE (coloursClose (owner->pixelAt (50, 75), juce::Colours::white, 1)) << "the clear colour before the first image";

    pushLeftHalf();
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        owner->waitFrames (1);
        return owner->pixelAt (50, 75).getRed() < 10;
    })) << "the image reaches the screen";
    EXPECT_TRUE (coloursClose (owner->pixelAt (250, 75), juce::Colours::white, 1));
    EXPECT_TRUE (coloursClose (owner->pixelAt (50, 2), juce::Colours::black, 1)) << "not upside down: the area's top row";
    EXPECT_TRUE (coloursClose (owner->pixelAt (148, 140), juce::Colours::black, 1));
    EXPECT_TRUE (coloursClose (owner->pixelAt (152, 140), juce::Colours::white, 1));

    owner->saveFrame ("opengl-mode4");
    EXPECT_TRUE (display->hasOpenGLResources());
    stop();
    EXPECT_FALSE (display->hasOpenGLResources()) << "texture, buffer and program are freed when the context closes";
}

TEST_F (OpenGLFixture, ModeFourWithABrokenShaderHasNoProgramAndKeepsRunning)
{
    start (4, "this is not a shader", "void main() { nonsense }");
    EXPECT_FALSE (owner->programBuilt);
    // The result gives the following frames something to show, so they have to cope without a
    // program.
    pushLeftHalf();
    EXPECT_TRUE (owner->waitFrames (5)) << "frames go on";
    EXPECT_FALSE (display->hasOpenGLResources());
}

TEST_F (OpenGLFixture, ModeThreeDrawsTheResultDirectlyWithARedFrame)
{
    start (3);
    // This older result has no filled area: if it were the one shown, the left half would stay
    // white and the wait below would time out.
    display->results.push (makeOutput (width, height, 1).release());  // older, never drawn
    pushLeftHalf();
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        owner->waitFrames (1);
        return owner->pixelAt (50, 75).getRed() < 10;
    }));
    EXPECT_TRUE (coloursClose (owner->pixelAt (250, 75), juce::Colours::white, 1));
    EXPECT_TRUE (coloursClose (owner->pixelAt (299, 75), juce::Colours::red, 1)) << "the frame's right edge";
    EXPECT_TRUE (coloursClose (owner->pixelAt (200, 0), juce::Colours::red, 1)) << "the frame's top edge";
    EXPECT_TRUE (coloursClose (owner->pixelAt (200, 149), juce::Colours::red, 1));
    EXPECT_FALSE (display->hasOpenGLResources()) << "mode 3 builds no background program";
    owner->saveFrame ("opengl-mode3");
}
