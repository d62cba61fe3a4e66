// The standard editor frame: its pages' layout, the preset page and the about page, the
// start-up checks about a second after it is built, the message page and the notice
// overlay's timing.

#include "../gui/MouseTestSupport.h"
#include "../gui/PaintTestSupport.h"
#include "ChromeFrameSupport.h"
#include "chrome/AboutBox.h"
#include "chrome/PresetTreeContainer.h"
#include "equalizer/EqualizerPlugin.h"

#include <gtest/gtest.h>

using plakoris::test::ChromeTestProcessor;
using plakoris::test::FrameFixture;
using plakoris::test::runMessageLoopUntil;
using VxLib::StandardBasicGuiElements;
using Rect = juce::Rectangle<int>;

namespace
{
Rect boundsOfPage (VxLib::ComponentSwitcher& pager, juce::Component* page)
{
    for (auto* item : pager.getItems())
        if (item->component == page)
            return item->bounds;
    return {};
}

/** Replaces the start-up check's write-access question while it lives. */
struct ScopedWriteAccess
{
    explicit ScopedWriteAccess (bool writable) : previous (StandardBasicGuiElements::writeAccessCheck())
    {
        StandardBasicGuiElements::writeAccessCheck() = [writable] (const juce::File&) { return writable; };
    }
    ~ScopedWriteAccess() { StandardBasicGuiElements::writeAccessCheck() = previous; }
    std::function<bool (const juce::File&)> previous;
};
} // namespace

TEST (EditorFrame, PagesFollowTheEditorsSize)
{
    struct Case
    {
        int w, h;
        Rect about, message, notice;
    };

    const Case cases[] = {
        { 800, 600, { 50, 50, 700, 500 }, { 150, 150, 500, 300 }, { 150, 500, 500, 50 } },
        { 400, 300, { 50, 50, 300, 200 }, { 50, 50, 300, 200 }, { 50, 200, 300, 50 } },
    };

    for (const auto& c : cases)
    {
        FrameFixture f (5, c.w, c.h);
        auto& frame = *f.frame;
        EXPECT_EQ (boundsOfPage (frame.switcher, frame.aboutBox.get()), c.about);
        EXPECT_EQ (boundsOfPage (frame.switcher, frame.messageBox.get()), c.message);
        EXPECT_EQ (boundsOfPage (frame.switcher, frame.presetPage.get()), Rect (0, 0, c.w, c.h));
        EXPECT_EQ (frame.adHocMessageBox->getBounds(), c.notice);
        EXPECT_EQ (frame.topBar->getBounds(), Rect (0, 0, c.w, 40));

        // Children of the editor in stacking order, the pages hidden.
        ASSERT_EQ (f.editor.getNumChildComponents(), 5);
        EXPECT_EQ (f.editor.getChildComponent (0), frame.topBar.get());
        EXPECT_EQ (f.editor.getChildComponent (1), frame.aboutBox.get());
        EXPECT_EQ (f.editor.getChildComponent (2), frame.presetPage.get());
        for (int i = 1; i < 5; ++i)
            EXPECT_FALSE (f.editor.getChildComponent (i)->isVisible());
    }
}

TEST (EditorFrame, TwoFramesShareOneLookAndFeelListingTheExtensionOnce)
{
    FrameFixture a, b;
    VxLib::FlatLookAndFeel::ScopedSharedInstance shared;
    int listed = 0;
    for (const auto& extension : shared->hiddenFileExtensions)
        listed += extension == ChromeTestProcessor::extension ? 1 : 0;
    EXPECT_EQ (listed, 1);
}

TEST (EditorFrame, PresetPageLayoutAndClicks)
{
    struct Case
    {
        int w;
        int panelWidth;
    };

    for (const auto& c : { Case { 230, 190 }, Case { 300, 200 }, Case { 400, 200 }, Case { 800, 400 } })
    {
        FrameFixture f (5, c.w, 600);
        auto& page = *f.frame->presetPage;
        page.setBounds (0, 0, c.w, 600);
        EXPECT_EQ (page.inside.getBounds(), Rect (c.w - 5 - c.panelWidth, 40, c.panelWidth, 540)) << c.w;
        EXPECT_EQ (page.getPresetBox().getBounds(), Rect (10, 10, c.panelWidth - 20, 520));

        const auto gap = page.inside.getX() - 40;
        const auto width = juce::jmax (0, juce::jmin (gap, 300));
        EXPECT_EQ (page.description.getBounds(), Rect ((gap - width) / 2 + 20, 40 + (540 - 400) / 2, width, 400)) << c.w;
    }

    FrameFixture f;
    auto& page = *f.frame->presetPage;
    auto& bar = *f.frame->topBar;
    f.frame->switcher.showComponent (&page);
    page.setBounds (0, 0, 800, 600);

    // The top bar's arrows and Presets button stay reachable; everything else is the page's.
    EXPECT_FALSE (page.hitTest (bar.previousPresetButton.getX() + 5, 10));
    EXPECT_FALSE (page.hitTest (bar.presetsButton.getX() + 60, 10));
    EXPECT_FALSE (page.hitTest (bar.nextPresetButton.getX() + 5, 10));
    EXPECT_TRUE (page.hitTest (bar.optionsButton.getX() + 5, 10));
    EXPECT_TRUE (page.hitTest (100, 300));
    EXPECT_TRUE (page.hitTest (page.inside.getX() + 5, 300));

    // A click inside the panel keeps it; beside it, the page closes.
    page.mouseDown (plakoris::test::mouseEvent (page, { (float) page.inside.getX() + 5.0f, 300.0f }));
    EXPECT_EQ (f.frame->switcher.getCurrentComponent(), &page);
    page.mouseDown (plakoris::test::mouseEvent (page, { 100.0f, 300.0f }));
    EXPECT_EQ (f.frame->switcher.getCurrentComponent(), nullptr);
}

TEST (EditorFrame, AboutPageShowsTextsAndAcknowledgements)
{
    FrameFixture f;
    auto& about = *f.frame->aboutBox;
    about.setBounds (0, 0, 700, 500);

    // The test processor has no acknowledgements: nothing but the painted panel.
    EXPECT_EQ (about.getNumChildComponents(), 0);
    EXPECT_EQ (about.getText(), f.processor->getVersionDescription() + "\n\n" + f.processor->getAdditionalInfoText());

    const auto image = plakoris::test::paintComponent ("chrome_about_page", about);
    EXPECT_TRUE (plakoris::test::coloursClose (image.getPixelAt (350, 80), juce::Colours::orange, 3));     // logo
    EXPECT_TRUE (plakoris::test::coloursClose (image.getPixelAt (2, 2), juce::Colour (0xe660bcff), 12));   // gradient top
    EXPECT_TRUE (plakoris::test::coloursClose (image.getPixelAt (2, 497), juce::Colour (0xe66048ff), 12)); // gradient bottom
    EXPECT_GT (plakoris::test::countPixels (image, { 0, 125, 700, 209 },
                                            [] (juce::Colour c) { return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240; }),
               100);

    // With acknowledgements the button hands them to the message page.
    f.processor->acknowledgements = "Thanks to everyone.";
    VxLib::AboutBox withThanks (f.frame->switcher, *f.logo, f.processor.get(), *f.frame);
    withThanks.setBounds (0, 0, 700, 500);
    ASSERT_TRUE (withThanks.acknowledgementsButton.isVisible());
    EXPECT_EQ (withThanks.acknowledgementsButton.getBounds(), Rect (262, 296, 175, 30));
    EXPECT_FALSE (withThanks.checkForUpdatesButton.isShowing());
    EXPECT_FALSE (withThanks.webSiteButton.isShowing());
    plakoris::test::paintComponent ("chrome_about_page_thanks", withThanks);

    withThanks.acknowledgementsButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.frame->messageBox->getCurrentMessage().text == "Thanks to everyone."; }));
    EXPECT_EQ (f.frame->messageBox->getCurrentMessage().firstButtonText, "Continue");

    // A click on the page hides it.
    f.frame->switcher.showComponent (&about);
    about.mouseDown (plakoris::test::mouseEvent (about, { 100.0f, 100.0f }));
    EXPECT_NE (f.frame->switcher.getCurrentComponent(), &about);
}

TEST (EditorFrame, AboutPageOfTheEqualizerHasNoAcknowledgements)
{
    VxLib::EqualizerPlugin eq;
    juce::Component editor;
    editor.setSize (800, 600);
    auto logo = plakoris::test::makeTestLogo();
    StandardBasicGuiElements frame (&eq, &editor, *logo, 28.0f, 5, VxLib::EqualizerPlugin::presetExtension, false, 1);
    frame.layoutPages();
    EXPECT_EQ (frame.aboutBox->getNumChildComponents(), 0);
    EXPECT_TRUE (frame.aboutBox->getText().contains ("Input Channels:"));
    // The preset list is read off the message thread.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! frame.presetPage->getPresetBox().isScanning(); }));
    EXPECT_GT (frame.presetPage->getPresetBox().getNumPresets(), 0);
    EXPECT_FALSE (frame.presetPage->description.isVisible());
}

TEST (EditorFrame, StartUpChecksShowTheirMessagesAfterASecond)
{
    const auto settingsFolder = StandardBasicGuiElements::getSettingsFolder();
    ASSERT_TRUE (settingsFolder.isAChildOf (plakoris::test::programTestHome()));
    settingsFolder.createDirectory();

    struct Case
    {
        bool writable, openGLNotice;
        juce::String text, first, second;
        bool noticeStays;
    };

    const Case cases[] = {
        { false, true, "This plug-in needs write access\nto the folder\n" + settingsFolder.getFullPathName() + ".\n\nMore info at: ",
          "Continue", "", true },
        { true, true, "There was a problem with the OpenGL initialization, so OpenGL was disabled.", "Continue without", "Reactivate",
          false },
    };

    for (const auto& c : cases)
    {
        const ScopedWriteAccess access (c.writable);
        FrameFixture f;
        f.processor->openGLDisabledNotice = c.openGLNotice;

        // The checks wait for the start-up delay (the toolkit's timers may fire early by
        // up to their thread's last sleep under load, so the delay is read, not timed).
        EXPECT_TRUE (f.frame->isTimerRunning());
        EXPECT_EQ (f.frame->getTimerInterval(), VxLib::StandardBasicGuiElements::startUpDelayMs);
        EXPECT_NE (f.frame->switcher.getCurrentComponent(), f.frame->messageBox.get());

        ASSERT_TRUE (runMessageLoopUntil ([&] { return f.frame->switcher.getCurrentComponent() == f.frame->messageBox.get(); }));

        const auto shown = f.frame->messageBox->getCurrentMessage();
        EXPECT_TRUE (shown.text.startsWith (c.text)) << shown.text;
        EXPECT_EQ (shown.firstButtonText, c.first);
        EXPECT_EQ (shown.secondButtonText, c.second);
        EXPECT_EQ (f.processor->openGLDisabledNotice.load(), c.noticeStays);
    }

    // Neither: no message.
    const ScopedWriteAccess access (true);
    FrameFixture quiet;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! quiet.frame->isTimerRunning(); })) << "the start-up check ran";
    EXPECT_EQ (quiet.frame->switcher.getCurrentComponent(), nullptr);
}

TEST (EditorFrame, QueuedTextsReachTheMessagePageAndTheOverlay)
{
    using Frame = VxLib::StandardBasicGuiElements;
    const ScopedWriteAccess access (true);
    FrameFixture f;
    auto& p = *f.processor;
    auto& overlay = *f.frame->adHocMessageBox;
    const auto& noticeTimer = f.frame->getNoticeTimer();

    // Queued before the channels exist: shown about a second after the frame was built,
    // for the first notice's time.
    p.postEditorMessage ("early message");
    p.postMessage ("first notice");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return overlay.text == "first notice" && overlay.isVisible(); }));
    EXPECT_TRUE (noticeTimer.isTimerRunning());
    EXPECT_EQ (noticeTimer.getTimerInterval(), Frame::firstNoticeMs);
    EXPECT_EQ (f.frame->messageBox->getCurrentMessage().text, "early message");
    EXPECT_EQ (f.frame->switcher.getCurrentComponent(), f.frame->messageBox.get());

    // A message while the page shows is queued there; the page stays.
    p.postEditorMessage ("second message");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.frame->messageBox->getNumQueued() == 1; }));
    EXPECT_EQ (f.frame->switcher.getCurrentComponent(), f.frame->messageBox.get());

    // A notice posted while another shows is shown at once and keeps its full time: the
    // timer is started again with the next notice's time (a late machine only makes the
    // notice last longer, so the timer's own duration is what is checked).
    ASSERT_TRUE (overlay.isVisible());
    p.postMessage ("second notice");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return overlay.text == "second notice"; }));
    EXPECT_TRUE (noticeTimer.isTimerRunning());
    EXPECT_EQ (noticeTimer.getTimerInterval(), Frame::nextNoticeMs);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! overlay.isVisible(); }));
    EXPECT_FALSE (noticeTimer.isTimerRunning());

    // Queued together: shown one after the other, the first for 2.5 s, the next for 2 s.
    p.postMessage ("a");
    p.postMessage ("b");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return overlay.text == "a" && overlay.isVisible(); }));
    EXPECT_EQ (noticeTimer.getTimerInterval(), Frame::firstNoticeMs);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return overlay.text == "b"; }));
    EXPECT_EQ (noticeTimer.getTimerInterval(), Frame::nextNoticeMs);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! overlay.isVisible(); }));
    EXPECT_FALSE (noticeTimer.isTimerRunning());
}

TEST (EditorFrame, TheWarningButtonPostsItsText)
{
    FrameFixture f (0x200);
    auto& bar = *f.frame->topBar;
    bar.warningText = "Something to know.";
    bar.warningButton.triggerClick();
    // Taken from the processor here, or by the frame's message channel once it runs.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.processor->takeEditorMessages().contains ("Something to know.")
                                                   || f.frame->messageBox->getCurrentMessage().text == "Something to know."; }));
}
