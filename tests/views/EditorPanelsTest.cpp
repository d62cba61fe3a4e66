/*
 * Checks the editor's smaller parts: the status line's figures, loading bar and light, the
 * captions of draggable boxes, the panel that offers one box per action type, and the whole
 * editor's focus notice and painting. Pure calculations are tested through static functions with
 * tables of inputs, and visible results by painting into an image and reading single pixels. The
 * tests on the fixture build a complete editor and drive its timer by hand, so the window and the
 * editor must be taken apart in a fixed order.
 */
#include "EditorTestSupport.h"

#include "engine/pool/PoolMemoryStatus.h"
#include "foundation/XMLMessage.h"
#include "gui/ComponentContainer.h"
#include "gui/DragableBox.h"
#include "support/DisplayInput.h"
#include "views/editor/EditorPanels.h"
#include "views/editor/StatusLine.h"

using namespace plakoris::test;

namespace
{
// A 64-bit type keeps the byte counts built from it in 64 bits, like the fields they are compared
// through.
constexpr juce::int64 mib = 1024 * 1024;
} // namespace

TEST (StatusLine, TextOfTheMemoryAndLoaderFigures)
{
    struct Case
    {
        juce::int64 loaded, total, permanent;
        int peaks, misses, loaderSeconds, state, permanentParts, keep, counter;
        const char* text;
    };

    // Without a total, the percentage and the total are left out, so nothing is divided by zero.
    // Loader seconds of -1 read as off, while 0 still reads as on. In the second case 12.5 of 50
    // MiB gives 25%. In the last, one byte under 2 MiB still shows as 2.00 because amounts are
    // rounded, yet 66.6% is cut to 66%.
    const Case cases[] = {
        { 1572864, 0, 0, 0, 0, -1, 0, 0, 0, 0,
          "Audio Cache 1.50MiB Permanent Memory 0.00MiB Thumbnail Memory 0.00MiB MC 0 BL off pr: 0 pb: 0 pl: 0 do: 0" },
        { 12 * mib + mib / 2, 50 * mib, 3 * mib, 1024 * 1024, 4, 12, 1, 13, 2, 0,
          "Audio Cache 12.50MiB (25%) Total:50.00MiB Permanent Memory 3.00MiB Thumbnail Memory 1.00MiB MC 4 BL on 12 "
          "pr: 1 pb: 13 pl: 2 do: 0" },
        // Below a kibibyte counts as nothing; the percentage is cut, not rounded.
        { 1023, 3 * mib, 0, 0, 0, 0, 2, 0, 0, 7,
          "Audio Cache 0.00MiB (0%) Total:3.00MiB Permanent Memory 0.00MiB Thumbnail Memory 0.00MiB MC 0 BL on 0 pr: 2 "
          "pb: 0 pl: 0 do: 7" },
        { 2 * mib - 1, 3 * mib, 0, 0, 0, -1, 0, 0, 0, 0,
          "Audio Cache 2.00MiB (66%) Total:3.00MiB Permanent Memory 0.00MiB Thumbnail Memory 0.00MiB MC 0 BL off pr: 0 "
          "pb: 0 pl: 0 do: 0" },
    };

    for (const auto& c : cases)
    {
        PoolMemoryStatus status;
        status.loadedBytes = c.loaded;
        status.totalBytes = c.total;
        status.permanentBytes = c.permanent;
        status.peakBytes = c.peaks;
        status.cacheMissCount = c.misses;
        status.loadState = c.state;
        status.permanentParts = c.permanentParts;
        status.keepLevel = c.keep;
        EXPECT_EQ (StatusLine::composeStatusText (status, c.loaderSeconds, c.counter), juce::String (c.text));
    }
}

TEST (StatusLine, LoadingBarLightAndHiddenFigures)
{
    struct Case
    {
        int items, loading;
        float progress;
    };

    // Progress is the share no longer loading, 1 - loading / items, so 1 of 4 gives 0.75. No items
    // counts as finished even with 3 reported as loading, and 9 loading of 4 would be -1.25 and is
    // held at 0.
    for (const auto c : { Case { 0, 0, 1.0f }, Case { 0, 3, 1.0f }, Case { 10, 5, 0.5f }, Case { 10, 0, 1.0f },
                          Case { 4, 1, 0.75f }, Case { 4, 9, 0.0f } })
        EXPECT_FLOAT_EQ (StatusLine::loadProgressFor (c.items, c.loading), c.progress) << c.items << " " << c.loading;

    juce::ApplicationCommandManager commands;
    StatusLine line (commands);
    line.setBounds (0, 0, 600, 24);
    EXPECT_FALSE (line.getStatusLabel().isVisible());
    EXPECT_EQ (line.getEnvironmentButton().getButtonText(), "Audio/Plug-in Environment");
    EXPECT_EQ (line.getEnvironmentButton().getBounds(), juce::Rectangle<int> (450, 0, 120, 24));

    // Half the items still loading: a 49-pixel bar in the white box, the light on.
    line.setLoadProgress (StatusLine::loadProgressFor (8, 4));
    line.setLedOn (true);
    auto image = paintComponent (line);
    keepSnapshot (image, "status-line");
    // Column 100 is the box's black frame and the bar starts at 101. At half progress it covers
    // columns 101 to 149, so 149 is the last blue pixel and 150 the first white one.
    EXPECT_EQ (image.getPixelAt (100, 1), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (101 + 48, 1), juce::Colour (0xffadd8e6));
    EXPECT_EQ (image.getPixelAt (101 + 49, 1), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (13, 12), juce::Colour (0xffff0000));

    line.setLoadProgress (1.0f);
    line.setLedOn (false);
    // The earlier image is a fixed picture, so the line has to be painted again after its state
    // changes.
    image = paintComponent (line);
    EXPECT_EQ (image.getPixelAt (101 + 10, 1).getAlpha(), 0);  // no bar once everything is loaded
    EXPECT_EQ (image.getPixelAt (13, 12), juce::Colour (0xff555555));

    // The figures show from the first double click on; before, texts are not taken.
    line.setStatusText ("before");
    EXPECT_TRUE (line.getStatusText().isEmpty());
    // Built by hand with a click count of 2 and passed straight to the handler, so no real mouse
    // or timing is involved.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &line, &line, juce::Time(), {}, juce::Time(), 2, false);
    line.mouseDoubleClick (click);
    EXPECT_TRUE (line.getStatusLabel().isVisible());
    line.setStatusText ("after");
    EXPECT_EQ (line.getStatusLabel().getText(), "after");
}

TEST (DragableBox, CaptionColourAndBody)
{
    struct Case
    {
        juce::uint32 colour;
        juce::uint32 text;
    };

    // The caption's colour follows the box's colour, whether or not there is a body. Pure green
    // gets black and pure blue gets white although each is one full channel, so the channels
    // cannot count alike.
    for (const auto c : { Case { 0xffffff00, 0xff000000 }, Case { 0xffffa500, 0xff000000 }, Case { 0xff555555, 0xffffffff },
                          Case { 0xffd3d3d3, 0xff000000 }, Case { 0xff0000ff, 0xffffffff }, Case { 0xffccc59c, 0xff000000 },
                          Case { 0xff00ff00, 0xff000000 } })
    {
        for (const bool body : { true, false })
        {
            VxLib::DragableBox box ("name", "description", true, body, juce::Colour (c.colour));
            auto& label = box.getLabel();
            EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (c.text)) << juce::String::toHexString ((juce::int64) c.colour);
            // With a body the label is transparent and lets the box's colour show; without one the
            // label has to carry the colour itself.
            EXPECT_EQ (label.findColour (juce::Label::backgroundColourId),
                       body ? juce::Colour (0x00000000) : juce::Colour (c.colour));
            EXPECT_EQ (label.getText(), "name");
            // Both start as true, so the check below fails unless the call really reports false. A
            // label that takes no clicks lets them through to the box, which needs them to start a
            // drag.
            bool self = true, children = true;
            label.getInterceptsMouseClicks (self, children);
            EXPECT_FALSE (self);
        }
    }
}

TEST (QElements, OneDragBoxPerActionType)
{
    QElements panel;
    const std::pair<int, juce::uint32> elements[] = { { 2, 0xffccc59c }, { 20, 0xffffff00 }, { 30, 0xffffa500 } };

    for (const auto& [type, colour] : elements)
        panel.addElement (type, colour);

    panel.addCaption ("caption");
    // Sizing comes after the children are added, so one layout pass covers them all. The boxes are
    // 300 - 2 * 20 = 260 wide and start every 50 pixels, at y = 20, 70, 120 and 170, with the
    // caption in the last place.
    panel.setSize (300, 400);
    ASSERT_EQ (panel.getNumChildComponents(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.getChildComponent (i)->getBounds(), juce::Rectangle<int> (20, 20 + 50 * i, 260, 30));

    for (int i = 0; i < 3; ++i)
    {
        auto* box = dynamic_cast<VxLib::DragableBox*> (panel.getChildComponent (i));
        ASSERT_NE (box, nullptr);
        // The drag description is a serialised message, read back here the way a drop target
        // could. It must carry both the action type and the colour, since the receiver sees
        // nothing else of the box.
        const VxLib::XMLMessage message (box->getDragDescription());
        EXPECT_EQ (message.type.toString(), "Elements");
        EXPECT_EQ (message.para1.toString(), "mouseDrag");
        EXPECT_EQ (message.para2.toString().getIntValue(), elements[i].first);
        // The colour travels as hex text. Widening the unsigned value to 64 bits adds no sign, so
        // 0xffccc59c stays the eight digits ffccc59c.
        EXPECT_EQ (message.para3.toString(), juce::String::toHexString ((juce::int64) elements[i].second));
        EXPECT_EQ (message.para4.toString(), "0");
        EXPECT_EQ (box->getLabel().getText(), VxLib::PlayPlanAction::getActionTypeName (elements[i].first));
    }

    // Yellow and orange boxes get black captions.
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ (dynamic_cast<VxLib::DragableBox*> (panel.getChildComponent (i))->getLabel().findColour (juce::Label::textColourId),
                   juce::Colours::black);
}

TEST_F (EditorTest, NoFocusNoticeAfterElevenSecondsAway)
{
    const ScopedDisplayInput focus;
    juce::DocumentWindow window ("main", juce::Colours::grey, 0, true);
    juce::DocumentWindow elsewhere ("elsewhere", juce::Colours::white, 0, true);
    playerServices->mainWindow = &window;
    auto& e = makeEditor (1000, 700);
    // The window shows the editor without owning it and takes its size from it, so the editor's
    // lifetime stays with the fixture.
    window.setContentNonOwned (&e, true);
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);
    elsewhere.setBounds (1100, 100, 300, 300);
    elsewhere.setVisible (true);

    // Runs the timer callback as often as one slow refresh needs, so the seconds away pass without
    // waiting for them.
    const auto slowRefreshes = [&e] (int count)
    {
        for (int i = 0; i < count * MainEditor::slowRefreshTicks; ++i)
            e.timerCallback();
    };

    elsewhere.toFront (true);
    elsewhere.grabKeyboardFocus();
    // The focus change reaches the program through the message loop, so the test waits until it
    // has really happened before counting.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return elsewhere.hasKeyboardFocus (true); }));

    // The editor's own timer may have run during that wait, so the count starts again from zero.
    // Six slow refreshes then stay below the limit and the seventh passes it.
    e.noFocusTime = 0;
    slowRefreshes (6);
    EXPECT_FALSE (e.noFocusOverlay->isVisible());
    slowRefreshes (1);
    EXPECT_TRUE (e.noFocusOverlay->isVisible());
    EXPECT_EQ (e.noFocusOverlay->getBounds(), e.topComponent->keyboardContainer->getBounds());

    auto picture = e.createComponentSnapshot (e.getLocalBounds());
    keepSnapshot (picture, "editor-no-focus");

    window.toFront (true);
    e.grabKeyboardFocus();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.hasKeyboardFocus (true); }));
    // One refresh with the focus back is enough to hide the notice and clear the count, so a later
    // absence starts from zero again.
    slowRefreshes (1);
    EXPECT_FALSE (e.noFocusOverlay->isVisible());
    EXPECT_EQ (e.noFocusTime, 0);

    // The window lets go of the editor before it is deleted, and the services drop their pointer
    // before the local window goes out of scope. In another order one of them would point to a
    // dead object.
    window.clearContentComponent();
    deleteEditor();
    playerServices->mainWindow = nullptr;
}

TEST_F (EditorTest, PaintedEditorShowsItsParts)
{
    addToneFile ("a.wav");
    auto& e = makeEditor (1400, 900);
    addQueues (3, 1);
    auto image = paintComponent (e);
    keepSnapshot (image, "editor");

    // The background fills the gaps: the resizer bar row between the areas.
    const auto barY = e.mainResizerBar->getBounds().getCentreY();
    EXPECT_EQ (image.getPixelAt (e.getWidth() / 2, barY), e.editorBackgroundColour.getColour());

    // The keyboard paints inside its frame; the frames differ from the background.
    const auto keyboard = e.topComponent->keyboard->getBounds() + e.topComponent->keyboardContainer->getPosition();
    int differing = 0;

    for (int x = keyboard.getX(); x < keyboard.getRight(); x += 7)
        differing += image.getPixelAt (x, keyboard.getCentreY()) != e.editorBackgroundColour.getColour() ? 1 : 0;

    // About one sample is taken for every 7 pixels of width, and more than half must differ from
    // the background. Single samples may match it without failing the test.
    EXPECT_GT (differing, keyboard.getWidth() / 7 / 2);
}
