/*
 * Puts a real editor frame on a plain component and a test processor, with a drawn logo and a
 * temporary preset folder. The fixture creates the folder first, then the processor, sizes the
 * editor, builds the frame and lays out its pages, so a test starts with finished bounds.
 */
#pragma once

#include "ChromeTestSupport.h"
#include "chrome/StandardBasicGuiElements.h"
#include "chrome/StandardTopComponent.h"
#include "support/TestHelpers.h"

namespace plakoris::test
{
/** A 100 x 28 logo: a filled rectangle. */
inline std::unique_ptr<juce::Drawable> makeTestLogo()
{
    auto logo = std::make_unique<juce::DrawablePath>();
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 100.0f, 28.0f);
    logo->setPath (path);
    logo->setFill (juce::Colours::orange);
    return logo;
}

/** An editor with the standard frame around a test processor. */
struct FrameFixture
{
    explicit FrameFixture (int options = 5, int width = 800, int height = 600, bool statusText = false)
    {
        folder.createDirectory();
        processor = std::make_unique<ChromeTestProcessor> (folder);
        editor.setSize (width, height);
        frame = std::make_unique<VxLib::StandardBasicGuiElements> (processor.get(), &editor, *logo, 28.0f, options,
                                                                   ChromeTestProcessor::extension, statusText, 1);
        frame->layoutPages();
    }

    ~FrameFixture()
    {
        frame.reset();
    }

    VxLib::StandardTopComponent& bar() { return *frame->topBar; }

    // Declaration order matters: folder is derived from temp, and the frame is built from the
    // processor, editor and logo, so it comes last and goes first.
    TemporaryFolder temp;
    juce::File folder = temp.getChildFile ("Presets");
    std::unique_ptr<ChromeTestProcessor> processor;
    juce::Component editor;
    std::unique_ptr<juce::Drawable> logo = makeTestLogo();
    std::unique_ptr<VxLib::StandardBasicGuiElements> frame;
};
} // namespace plakoris::test
