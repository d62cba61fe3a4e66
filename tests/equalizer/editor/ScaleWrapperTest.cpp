/*
 * Checks the component that the equalizer hands to a host in place of its bare editor: a wrapper
 * that holds a container, which in turn holds the editor. Sizes travel both ways along this chain,
 * from the wrapper down when the host resizes and from the editor up when it sizes itself. The
 * size limits follow later, through an asynchronous update, so the tests run the message loop
 * before they expect new ones. Each test builds its own fixture first and the wrapper on the
 * fixture's processor after it, so the wrapper is destroyed before the processor it refers to.
 */
#include "EqualizerEditorFixture.h"

#include "equalizer/editor/EqualizerPluginGUIScaleWrapper.h"

using namespace plakoris::test;
namespace Slot = VxLib::BandSlot;
using Wrapper = VxLib::EqualizerPluginGUIScaleWrapper;

namespace
{
/** Counts the resize notifications of a component. */
struct ResizeCounter : juce::ComponentListener
{
    // Counting starts here, so resizes made before construction are not included. The component
    // must outlive the counter, because the destructor still unregisters from it; the tests
    // declare the counter after the component for that reason.
    explicit ResizeCounter (juce::Component& c) : component (c) { component.addComponentListener (this); }
    ~ResizeCounter() override { component.removeComponentListener (this); }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        // JUCE reports moves and resizes through the same callback. Without this test, a wrapper
        // that only changed its position would count as resized.
        if (wasResized)
            ++resizes;
    }

    juce::Component& component;
    int resizes = 0;
};

// The members stand in the argument order of setSizeLimits(), minima before maxima and width
// before height, so a braced list here reads like the call that sets the limits.
struct Limits
{
    int minW, minH, maxW, maxH;
};

Limits limitsOf (const juce::ComponentBoundsConstrainer& c)
{
    return { c.getMinimumWidth(), c.getMinimumHeight(), c.getMaximumWidth(), c.getMaximumHeight() };
}

// Uses EXPECT, so a mismatch in one limit still lets the other three be reported. Failures point
// into this helper; callers that loop add a SCOPED_TRACE to tell which case was meant.
void expectLimits (const juce::ComponentBoundsConstrainer& c, Limits expected)
{
    const auto actual = limitsOf (c);
    EXPECT_EQ (actual.minW, expected.minW);
    EXPECT_EQ (actual.minH, expected.minH);
    EXPECT_EQ (actual.maxW, expected.maxW);
    EXPECT_EQ (actual.maxH, expected.maxH);
}

// Paints the component into an image at scale 1, so a pixel's coordinates in the image are the
// component's own.
juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
} // namespace

// The host receives the wrapper from the processor; it starts at the editor's size with the
// editor's limits already in force and lets the host resize it.
TEST (EqualizerScaleWrapper, ProcessorHandsTheHostTheWrapperAtTheEditorsSizeAndLimits)
{
    EditorFixture f;
    // Stored before the editor is created, because the editor reads its size while it is being
    // made. 900 x 640 lies inside the limits of 300..1200 by 550..900, so no clamping hides a
    // wrong value.
    f.configuration().setInt (VxLib::Keys::GuiWidth2, 900);
    f.configuration().setInt (VxLib::Keys::GuiHeight2, 640);

    auto* created = f.eq.createEditorIfNeeded();
    ASSERT_NE (created, nullptr);
    // The caller owns the editor that createEditorIfNeeded() returns. Taking it over before the
    // next ASSERT means that an early return still deletes it, and does so before the fixture
    // goes.
    std::unique_ptr<juce::AudioProcessorEditor> owner (created);
    auto* wrapper = dynamic_cast<Wrapper*> (created);
    ASSERT_NE (wrapper, nullptr) << "createEditor returns the scalable wrapper";
    EXPECT_EQ (f.eq.getActiveEditor(), wrapper);

    auto& editor = wrapper->getEditor();
    auto& container = wrapper->getContainer();
    EXPECT_EQ (&wrapper->getWrappedProcessor(), &f.eq);
    EXPECT_EQ (container.getScale(), 1.0f);
    EXPECT_EQ (container.content, &editor);
    EXPECT_EQ (editor.getParentComponent(), &container);
    EXPECT_EQ (container.getParentComponent(), wrapper);
    EXPECT_TRUE (editor.isVisible());
    EXPECT_TRUE (container.isVisible());
    EXPECT_TRUE (wrapper->isOpaque());
    EXPECT_TRUE (editor.getTransform().isIdentity());

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 900, 640)) << "the editor restores its stored size";
    EXPECT_EQ (wrapper->getLocalBounds(), editor.getBounds());
    EXPECT_EQ (container.getBounds(), wrapper->getLocalBounds());

    EXPECT_EQ (wrapper->getConstrainer(), &wrapper->getOwnConstrainer());
    // The message loop has not been run since the wrapper was made, so these limits cannot come
    // from the asynchronous update; construction has to set them.
    expectLimits (wrapper->getOwnConstrainer(), { 300, 550, 1200, 900 });
    EXPECT_TRUE (wrapper->isResizable()) << "limits that differ let the host resize";
    EXPECT_EQ (wrapper->getResizeGuard(), 0);

    // Deleted while the processor still exists, so the next line can check that the processor has
    // let go of its pointer to the editor.
    owner.reset();
    EXPECT_EQ (f.eq.getActiveEditor(), nullptr);
}

// Host resizes pass through the container to the editor; the editor's notification does not
// come back as a second resize of the wrapper.
TEST (EqualizerScaleWrapper, HostResizesReachTheEditorWithoutFeedback)
{
    EditorFixture f;
    Wrapper wrapper (f.eq);
    auto& editor = wrapper.getEditor();
    // Lets messages posted during construction run now, so they are not mixed up with the resizes
    // counted below.
    runMessageLoopFor (20);

    // Includes both ends of the limits, 300 x 550 and 1200 x 900, and an odd size. Neighbouring
    // entries differ, so every step is a real change, and the last entry is the size expected in
    // the configuration afterwards.
    const juce::Point<int> sizes[] = { { 1000, 700 }, { 300, 550 }, { 1200, 900 }, { 801, 551 }, { 1000, 700 } };

    for (const auto size : sizes)
    {
        SCOPED_TRACE (size.toString());
        ResizeCounter wrapperResizes (wrapper), editorResizes (editor);
        wrapper.setSize (size.x, size.y);
        // A resize that came back through a posted message would only show up once the loop has
        // run, so the counters are read after it.
        runMessageLoopFor (20);

        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));
        EXPECT_EQ (wrapper.getContainer().getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));
        EXPECT_EQ (wrapper.getWidth(), size.x);
        EXPECT_EQ (wrapper.getHeight(), size.y);
        EXPECT_LE (wrapperResizes.resizes, 1) << "the wrapper is not resized again by the editor's answer";
        EXPECT_LE (editorResizes.resizes, 1);
        EXPECT_EQ (wrapper.getResizeGuard(), 0);
    }

    // The editor keeps the size it was given and stores it.
    EXPECT_EQ (f.configuration().getInt (VxLib::Keys::GuiWidth2, 0), 1000);
    // The fallback of 0 matches no size in the table, so a value that was never stored fails too.
    EXPECT_EQ (f.configuration().getInt (VxLib::Keys::GuiHeight2, 0), 700);
}

// The editor sizing itself (restored size, corner) makes the wrapper follow; the position
// the host gave the wrapper stays.
TEST (EqualizerScaleWrapper, EditorResizesReachTheWrapper)
{
    EditorFixture f;
    Wrapper wrapper (f.eq);
    auto& editor = wrapper.getEditor();
    // A position away from the origin shows whether following the editor's size also overwrites
    // the wrapper's position with the editor's 0, 0.
    wrapper.setTopLeftPosition (35, 45);

    const juce::Point<int> sizes[] = { { 640, 560 }, { 1200, 900 }, { 333, 777 }, { 640, 560 } };

    for (const auto size : sizes)
    {
        SCOPED_TRACE (size.toString());
        ResizeCounter wrapperResizes (wrapper);
        // No message loop runs before the checks: the wrapper and the container must have followed
        // by the time setSize() returns.
        editor.setSize (size.x, size.y);

        EXPECT_EQ (wrapper.getBounds(), juce::Rectangle<int> (35, 45, size.x, size.y));
        EXPECT_EQ (wrapper.getContainer().getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));
        EXPECT_EQ (wrapperResizes.resizes, 1);
        EXPECT_EQ (wrapper.getResizeGuard(), 0);
    }

    // A move of the editor is no resize: the wrapper stays as it is.
    ResizeCounter wrapperResizes (wrapper);
    editor.setTopLeftPosition (0, 0);
    EXPECT_EQ (wrapperResizes.resizes, 0);
}

// The limits are taken over after the resize has finished, times the container's scale,
// truncated, with the maxima never below the minima.
TEST (EqualizerScaleWrapper, LimitsFollowTheEditorAfterTheAsynchronousUpdate)
{
    EditorFixture f;
    Wrapper wrapper (f.eq);
    auto& editorLimits = *wrapper.getEditor().getBoundsConstrainer();
    runMessageLoopFor (20);

    // This changes the editor's constrainer alone. The constrainer tells nobody about new limits,
    // so the wrapper keeps its old ones until a resize triggers the update.
    editorLimits.setSizeLimits (320, 560, 1100, 850);
    expectLimits (wrapper.getOwnConstrainer(), { 300, 550, 1200, 900 });

    // 900 x 650 fits both the old and the new limits, so the resize only serves to start the
    // update.
    wrapper.setSize (900, 650);
    {
        SCOPED_TRACE ("not yet: the update is asynchronous");
        expectLimits (wrapper.getOwnConstrainer(), { 300, 550, 1200, 900 });
    }
    // Waits for one of the four values; the full comparison after it also fails if the wait runs
    // out.
    runMessageLoopUntil ([&] { return wrapper.getOwnConstrainer().getMinimumWidth() == 320; });
    expectLimits (wrapper.getOwnConstrainer(), { 320, 560, 1100, 850 });

    // At 0.75 the maximum height is 850 * 0.75 = 637.5, which becomes 637. At 0.001 the minima
    // 0.32 and 0.56 become 0, the maximum width 1.1 becomes 1 and the maximum height 0.85 becomes
    // 0.
    const struct
    {
        float scale;
        Limits expected;
    } cases[] = { { 1.0f, { 320, 560, 1100, 850 } },
                  { 0.75f, { 240, 420, 825, 637 } },
                  { 1.5f, { 480, 840, 1650, 1275 } },
                  { 0.001f, { 0, 0, 1, 0 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        wrapper.getContainer().setScale (c.scale);
        // Called directly, so each scale is checked at once without waiting for the message loop.
        wrapper.handleAsyncUpdate();
        expectLimits (wrapper.getOwnConstrainer(), c.expected);
    }
}

// The host asks which parameter a control edits: the first bound component from the control
// up through its parents.
TEST (EqualizerScaleWrapper, ControlParameterIndexWalksUpToTheBoundComponent)
{
    EditorFixture f;
    Wrapper wrapper (f.eq);
    auto& editor = wrapper.getEditor();
    auto& panel = editor.getBandPanel (2);
    auto* gainSlider = panel.getSlider (Slot::gain);
    // Taken from another band than the panel above, so an index computed for the wrong band shows
    // up.
    auto* frequencySlider = editor.getBandPanel (0).getSlider (Slot::frequency);
    ASSERT_NE (gainSlider, nullptr);
    ASSERT_NE (frequencySlider, nullptr);

    // The parts inside a slider are not bound themselves and get the slider's index from the walk
    // upwards. For the panel background, the add button, the editor and the wrapper the walk meets
    // no bound component up to the top, which gives -1.
    const struct
    {
        const char* name;
        juce::Component* component;
        int expected;
    } cases[] = {
        { "on button", &panel.onOffButton, Slot::parameterIndex (2, Slot::bypass) },
        { "M/S button", &panel.msModeButton, Slot::parameterIndex (2, Slot::msMode) },
        { "type picture", &panel.typeIconButton, Slot::parameterIndex (2, Slot::filterType) },
        { "type name", &panel.typeNameButton, Slot::parameterIndex (2, Slot::filterType) },
        { "gain slider", gainSlider, Slot::parameterIndex (2, Slot::gain) },
        { "rotary inside the gain slider", &gainSlider->rotarySlider, Slot::parameterIndex (2, Slot::gain) },
        { "caption inside the frequency slider", &frequencySlider->nameLabel, Slot::parameterIndex (0, Slot::frequency) },
        { "output gain", &editor.getOutputGainButton(), VxLib::EqualizerPlugin::outputGainParameterIndex },
        { "band panel background", &panel, -1 },
        { "add band button", &editor.getAddBandButton(), -1 },
        { "editor", &editor, -1 },
        { "wrapper", &wrapper, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (wrapper.getControlParameterIndex (*c.component), c.expected) << c.name;
}

// Behind the editor the equalizer's wrapper is light grey, the plain template black; host
// highlight requests change nothing on screen.
TEST (EqualizerScaleWrapper, BackgroundAndHighlightRequests)
{
    EditorFixture f;

    {
        Wrapper wrapper (f.eq);
        const auto withEditor = snapshotOf (wrapper);
        wrapper.setControlHighlight ({ Slot::parameterIndex (0, Slot::gain), true });
        runMessageLoopFor (20);
        const auto highlighted = snapshotOf (wrapper);
        int differing = 0;
        // Samples every third pixel in both directions, one in nine, to keep the pixel-by-pixel
        // comparison short.
        for (int y = 0; y < withEditor.getHeight(); y += 3)
            for (int x = 0; x < withEditor.getWidth(); x += 3)
                differing += withEditor.getPixelAt (x, y) != highlighted.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
        keepImage (withEditor, "equalizer-scale-wrapper");

        // The editor sits inside the container, so hiding the container leaves only what the
        // wrapper itself paints.
        wrapper.getContainer().setVisible (false);
        const auto bare = snapshotOf (wrapper);
        EXPECT_EQ (bare.getPixelAt (5, 5).getARGB(), Wrapper::equalizerBackgroundColour);
        // Together with the pixel near the top left, this one near the opposite corner shows that
        // the fill reaches across the whole wrapper.
        EXPECT_EQ (bare.getPixelAt (bare.getWidth() - 3, bare.getHeight() - 3).getARGB(), Wrapper::equalizerBackgroundColour);
    }

    // The block above has already destroyed the first wrapper, so the processor has one editor at
    // a time.
    VxLib::ScaleAbleAudioProcessEditorWrapper<VxLib::EqualizerPluginGUI> plain (f.eq);
    plain.getContainer().setVisible (false);
    EXPECT_EQ (snapshotOf (plain).getPixelAt (5, 5).getARGB(), 0xff000000u);
}

// Closing the editor with a limit update still pending is safe, and a new one opens at the
// size the last one stored.
TEST (EqualizerScaleWrapper, ClosingWithAPendingUpdateAndReopening)
{
    EditorFixture f;
    {
        Wrapper wrapper (f.eq);
        wrapper.setSize (1100, 800);
        // Confirms the precondition of this test: no message loop has run since setSize(), so the
        // wrapper is destroyed with its update still queued.
        EXPECT_TRUE (wrapper.isUpdatePending());
    }
    // An update that outlived the wrapper would be delivered here, to a deleted object.
    runMessageLoopFor (20);

    Wrapper again (f.eq);
    EXPECT_EQ (again.getWidth(), 1100);
    EXPECT_EQ (again.getHeight(), 800);
}

// On the display: dragging the editor's resize corner resizes the host's window (the
// wrapper) within the editor's limits.
TEST (EqualizerScaleWrapper, CornerDragOnScreenResizesTheWrapperWithinTheLimits)
{
    EditorFixture f;
    Wrapper wrapper (f.eq);
    wrapper.setSize (800, 600);
    wrapper.setTopLeftPosition (40, 40);
    wrapper.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    wrapper.setVisible (true);
    // The mouse events below go in through the window's peer, so the drags cannot start before the
    // window exists and is showing.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return wrapper.getPeer() != nullptr && wrapper.isShowing(); }));
    runMessageLoopFor (50);

    auto& corner = wrapper.getEditor().getResizeCorner();
    // Each drag starts from the size the previous one left. From 800 x 600, adding 100, 50 gives
    // 900 x 650; adding 1000 to both is held at 1200 x 900; taking 2000 from both is held at 300 x
    // 550; adding 400, 100 then gives 700 x 650.
    const struct
    {
        juce::Point<int> by;
        juce::Point<int> expected;
    } drags[] = { { { 100, 50 }, { 900, 650 } }, { { 1000, 1000 }, { 1200, 900 } }, { { -2000, -2000 }, { 300, 550 } },
                  { { 400, 100 }, { 700, 650 } } };

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.by.toString());
        auto* peer = wrapper.getPeer();
        ASSERT_NE (peer, nullptr);
        // Worked out anew for every drag, because the corner moves with the size. The wrapper is
        // the window's own component, so its coordinates are the ones the peer expects.
        const auto start = wrapper.getLocalPoint (&corner, corner.getLocalBounds().getCentre()).toFloat();
        const auto end = start + d.by.toFloat();
        const auto time = juce::Time::currentTimeMillis();
        const auto button = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);
        using Source = juce::MouseInputSource::InputSourceType;
        // A complete gesture: hover over the corner, press, drag halfway, drag to the end,
        // release. The times rise by a millisecond to keep the events in order, and the release
        // ends this drag before the next one begins.
        peer->handleMouseEvent (Source::mouse, start, {}, 0.0f, 0.0f, time);
        peer->handleMouseEvent (Source::mouse, start, button, 1.0f, 0.0f, time + 1);
        peer->handleMouseEvent (Source::mouse, (start + end) / 2.0f, button, 1.0f, 0.0f, time + 2);
        peer->handleMouseEvent (Source::mouse, end, button, 1.0f, 0.0f, time + 3);
        peer->handleMouseEvent (Source::mouse, end, {}, 0.0f, 0.0f, time + 4);
        runMessageLoopFor (60);

        EXPECT_EQ (wrapper.getWidth(), d.expected.x);
        EXPECT_EQ (wrapper.getHeight(), d.expected.y);
        EXPECT_EQ (wrapper.getEditor().getBounds(), wrapper.getLocalBounds());
        // Dragging the bottom right corner moves only the right and bottom edges, so the top left
        // stays put even where the limits cut the drag short.
        EXPECT_EQ (wrapper.getPosition(), juce::Point<int> (40, 40));
    }

    keepImage (wrapper.createComponentSnapshot (wrapper.getLocalBounds()), "equalizer-scale-wrapper-after-corner-drag");
    wrapper.removeFromDesktop();
}
