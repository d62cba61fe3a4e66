/*
 * Tests a queued message box and a fading note by driving their buttons, timers and mouse handler
 * while the test pumps the message loop. The fixture puts the box into a component switcher, which
 * decides whether the box is the component on show. A test queues messages, clicks a button, then
 * runs the loop until the callback, the hidden box or the next message can be observed. State is
 * checked between those steps because the old message stays loaded during the gap before the next
 * one.
 */
#include <gtest/gtest.h>

#include "gui/MessageBox.h"
#include "support/TestHelpers.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;

namespace
{
struct MessageBoxFixture : public ::testing::Test
{
    MessageBoxFixture()
    {
        editor.setSize (500, 400);
        editor.addChildComponent (box);
        switcher.addComponent (&box, nullptr);
        switcher.setItemBounds (&box, { 0, 0, 400, 200 });
    }

    // Queues first and then shows the box only if the switcher is not already on it, so a second
    // message sent while the box is open just waits in the queue.
    void enqueueAndShow (const VxLib::MessageBox::QueuedMessage& m)
    {
        box.enqueue (m);
        if (switcher.getCurrentComponent() != &box)
            switcher.showComponent (&box);
    }

    juce::Component editor;
    // Declared before the box, which is given its address, so the switcher is still alive when the
    // box is destroyed.
    VxLib::ComponentSwitcher switcher;
    VxLib::MessageBox box { &switcher };
};
} // namespace

TEST_F (MessageBoxFixture, ButtonLayoutForOneAndTwoButtons)
{
    EXPECT_EQ (box.firstButton.getButtonText(), juce::String ("Continue"));
    EXPECT_FALSE (box.secondButton.isVisible());

    box.setSize (400, 200);
    box.enqueue ({ "One button", "Ok", {}, {}, {} });
    EXPECT_EQ (box.textView.getText(), juce::String ("One button"));
    // At 400 by 200 the button row takes the bottom 50 pixels. The text gets the 150 above, inset
    // by 10 on each side: 400 - 20 = 380 wide.
    EXPECT_EQ (box.textView.getBounds(), juce::Rectangle<int> (10, 10, 380, 150 - 20));
    // A single button fills the middle third: 400 / 3 gives 133 for both its x and its width.
    EXPECT_EQ (box.firstButton.getBounds(), juce::Rectangle<int> (133, 150, 133, 50));
    EXPECT_FALSE (box.secondButton.isVisible());

    // With nothing queued this leaves no current message, so the next enqueue loads at once
    // instead of waiting behind the first one.
    box.showNext();
    box.enqueue ({ "Two buttons", "Yes", {}, "No", {} });
    EXPECT_TRUE (box.secondButton.isVisible());
    // Each of the two buttons is a quarter of the width, and their left edges, 40 and 240, lie
    // half the width apart.
    EXPECT_EQ (box.firstButton.getBounds(), juce::Rectangle<int> (40, 150, 100, 50));
    EXPECT_EQ (box.secondButton.getBounds(), juce::Rectangle<int> (240, 150, 100, 50));
    EXPECT_EQ (box.secondButton.getButtonText(), juce::String ("No"));

    const auto image = paintComponent ("message-box", box);
    EXPECT_EQ (image.getPixelAt (0, 100), juce::Colour (0xff000000)) << "a black frame";
}

TEST_F (MessageBoxFixture, QueuedMessagesFollowOneSecondApartAndCallbacksRun)
{
    std::vector<juce::String> calls;
    enqueueAndShow ({ "first", "A", [&] { calls.push_back ("first A"); }, "B", [&] { calls.push_back ("first B"); } });
    enqueueAndShow ({ "second", "C", [&] { calls.push_back ("second C"); }, {}, {} });
    EXPECT_EQ (box.getCurrentMessage().text, juce::String ("first"));
    // The loaded message is not counted: two were enqueued, one is on show, one waits.
    EXPECT_EQ (box.getNumQueued(), 1);
    EXPECT_EQ (switcher.getCurrentComponent(), &box);

    // The click is delivered through the message loop, so its callback can only be seen after
    // pumping it.
    box.secondButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! calls.empty(); }));
    EXPECT_EQ (calls, std::vector<juce::String> { "first B" });
    EXPECT_EQ (switcher.getCurrentComponent(), nullptr) << "hidden between the messages";
    EXPECT_TRUE (box.isTimerRunning());
    EXPECT_EQ (box.getTimerInterval(), VxLib::MessageBox::gapBetweenMessagesMs);
    EXPECT_EQ (box.getCurrentMessage().text, juce::String ("first")) << "the next one waits for the gap";

    ASSERT_TRUE (runMessageLoopUntil ([&] { return box.getCurrentMessage().text == "second"; }));
    EXPECT_EQ (switcher.getCurrentComponent(), &box) << "shown again with the next message";
    EXPECT_FALSE (box.secondButton.isVisible());

    box.firstButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return calls.size() == 2; }));
    EXPECT_EQ (calls.back(), juce::String ("second C"));
    EXPECT_EQ (switcher.getCurrentComponent(), nullptr);
    // With the queue empty no gap timer starts, and the box goes back to its initial state at
    // once.
    EXPECT_EQ (box.getCurrentMessage().text, juce::String());
    EXPECT_EQ (box.firstButton.getButtonText(), juce::String ("Continue"));
    EXPECT_FALSE (box.isTimerRunning());
}

TEST_F (MessageBoxFixture, ACallbackThatQueuesAMessageShowsItASecondLater)
{
    // The callback queues while its own message is still loaded, so the follow-up takes the same
    // path as a message queued earlier: hide, gap, then show.
    enqueueAndShow ({ "question", "Again", [&] { box.enqueue ({ "follow-up", "Done", {}, {}, {} }); }, {}, {} });
    box.firstButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return box.isTimerRunning(); }));
    EXPECT_EQ (box.getCurrentMessage().text, juce::String ("question")) << "still loaded while hidden";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return box.getCurrentMessage().text == "follow-up"; }));
    EXPECT_EQ (switcher.getCurrentComponent(), &box);
}

TEST (AdHocMessageBox, FadesInAndOneClickHidesItWhileItsImageFades)
{
    juce::Component editor;
    editor.setBounds (50, 50, 600, 400);
    VxLib::AdHocMessageBox note;
    editor.addChildComponent (note);
    note.setBounds (50, 300, 500, 50);
    // A component counts as showing only when its whole parent chain is visible and on the
    // desktop, so the editor gets a real window.
    editor.addToDesktop (0);
    editor.setVisible (true);

    note.showText ("Saved as default");
    EXPECT_TRUE (note.isVisible());
    EXPECT_EQ (note.getAlpha(), 1.0f);
    const auto image = paintComponent ("adhoc-note", note);
    EXPECT_GT (countPixels (image, { 10, 0, 480, 50 }, [] (juce::Colour c) { return c.getBrightness() < 0.3f; }), 20);

    runMessageLoopFor (50);
    note.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f,
                                      0.0f, 0.0f, 0.0f, 0.0f, &note, &note, juce::Time::getCurrentTime(), {},
                                      juce::Time::getCurrentTime(), 1, false));
    EXPECT_FALSE (note.isVisible()) << "hidden at once";
    // The animator still reports the note as animating although the component itself is already
    // invisible, so visibility alone does not tell when the fade has ended.
    EXPECT_TRUE (note.animator.isAnimating (&note)) << "its snapshot fades";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! note.animator.isAnimating (&note); }));

    // A click on a hidden note does nothing.
    note.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f,
                                      0.0f, 0.0f, 0.0f, 0.0f, &note, &note, juce::Time::getCurrentTime(), {},
                                      juce::Time::getCurrentTime(), 1, false));
    EXPECT_FALSE (note.animator.isAnimating (&note));
    editor.removeFromDesktop();
}
