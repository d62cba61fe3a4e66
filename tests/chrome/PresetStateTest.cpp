// What the editor shows of the active preset: the top bar, the preset rows and the description
// follow one notification; an edit on any thread (the audio thread included) marks the preset;
// deleting the active preset; and the keyboard focus after clicks on preset rows.

#include "../gui/PaintTestSupport.h"
#include "ChromeFrameSupport.h"
#include "chrome/PluginPresetBox.h"
#include "chrome/PresetDescription.h"
#include "chrome/PresetTreeContainer.h"
#include "gui/ComponentSwitcher.h"
#include "gui/FlatLookAndFeel.h"
#include "support/AllocationCounter.h"
#include "support/TestArtefacts.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace plakoris::test;
using VxLib::PresetBox;

namespace
{
const juce::String ext = ChromeTestProcessor::extension;

/** The frame under the plug-in editors' look-and-feel, with helpers for its preset page. */
struct PresetFrame : FrameFixture
{
    PresetFrame() { editor.setLookAndFeel (&lookAndFeel); }
    ~PresetFrame() { editor.setLookAndFeel (nullptr); }

    VxLib::PluginPresetBox& box() { return frame->presetPage->getPresetBox(); }
    juce::String label() { return bar().presetsButton.getButtonText(); }

    /** Saves the processor's state as a new preset (it becomes the active one) and waits
        until the list shows it on the preset page (rows exist only in the list's view). */
    void addPreset (const juce::String& name)
    {
        processor->content = name;
        ASSERT_TRUE (box().addPreset (name).saved);
        showPresetPage();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return row (name) != nullptr; }));
    }

    int indexOf (const juce::String& name)
    {
        for (int i = 0; i < box().getNumPresets(); ++i)
            if (box().getPresetPath (i) == name + "." + ext)
                return i;
        return -1;
    }

    /** The listed row of a preset, by its name without hash tags. */
    PresetBox::Item* row (const juce::String& name)
    {
        const auto wanted = PresetBox::splitNameAndTags (name).first;
        for (auto* item : box().getItems())
            if (item->getShownTexts().first.trim().upToFirstOccurrenceOf ("*", false, false) == wanted)
                return item;
        return nullptr;
    }

    /** Opens the preset page and waits until its rows are on screen. */
    void showPresetPage()
    {
        // Shown again, the page would fade in once more.
        if (! (frame->presetPage->isVisible() && frame->presetPage->getAlpha() >= 1.0f))
            frame->switcher.showComponent (frame->presetPage.get());

        ASSERT_TRUE (runMessageLoopUntil ([&] {
            // The page fades in: painted only once it is fully opaque.
            return bar().presetsButton.getToggleState() && frame->presetPage->isVisible() && frame->presetPage->getAlpha() >= 1.0f
                && ! box().getItems().isEmpty() && box().getItems().getFirst()->isVisible();
        }));
    }

    VxLib::FlatLookAndFeel lookAndFeel;
};

void forEachDescendant (juce::Component& root, const std::function<void (juce::Component&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}

/** Counts the key presses that reach the component it listens to. */
struct KeyCounter : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (key.isKeyCode (juce::KeyPress::returnKey))
            ++returns;
        return true;
    }

    int returns = 0;
};
} // namespace

// A parameter changed on another thread (host automation runs on the audio thread) marks the
// active preset: the bar and the preset's row both show "*", without the bar being asked.
TEST (PresetState, AnEditOnAnyThreadMarksTheBarAndTheRow)
{
    PresetFrame f;
    auto& p = *f.processor;
    f.addPreset ("Karaoke");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.label() == "Karaoke"; }));
    ASSERT_FALSE (p.isActivePresetModified());

    std::thread ([&p] { p.gain->setValueNotifyingHost (0.8f); }).join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return f.label() == "Karaoke*"; })) << f.label();
    ASSERT_NE (f.row ("Karaoke"), nullptr);
    EXPECT_EQ (f.row ("Karaoke")->getShownTexts().first, "Karaoke*");

    f.showPresetPage();
    const auto image = paintComponent ("chrome_preset_modified", f.editor);
    keepTestArtefact (image, "chrome_preset_modified");

    // Cleared on the message thread (a save, the settle time): announced at once.
    p.setActivePresetModified (false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return f.label() == "Karaoke"; })) << f.label();
    EXPECT_EQ (f.row ("Karaoke")->getShownTexts().first, "Karaoke");
    const auto plainImage = paintComponent ("chrome_preset_unmodified", f.editor);
    keepTestArtefact (plainImage, "chrome_preset_unmodified");

    // The "*" is painted on the bar's button and in the row: more dark text pixels there.
    const auto darkPixels = [] (const juce::Image& picture, juce::Rectangle<int> area)
    {
        return countPixels (picture, area, [] (juce::Colour c) { return c.getPerceivedBrightness() < 0.25f; });
    };
    const auto button = f.bar().presetsButton.getBounds().reduced (3);
    const auto rowArea = f.editor.getLocalArea (f.row ("Karaoke"), f.row ("Karaoke")->getLocalBounds());
    EXPECT_GT (darkPixels (image, button), darkPixels (plainImage, button));
    EXPECT_GT (darkPixels (image, rowArea), darkPixels (plainImage, rowArea));

    // The audio thread's side of the mark neither allocates nor frees.
    {
        ScopedAllocationCounter counter;
        p.gain->setValueNotifyingHost (0.2f);
        EXPECT_EQ (counter.getAllocationsAndFrees(), 0);
    }
    EXPECT_TRUE (p.isActivePresetModified());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return f.label() == "Karaoke*"; })) << f.label();
}

// While a chosen preset settles, its loading may change parameters: neither the row nor the
// bar shows "*" then.
TEST (PresetState, NoMarkWhileAChoiceSettles)
{
    PresetFrame f;
    auto& p = *f.processor;
    f.addPreset ("One");
    f.addPreset ("Two");
    f.box().selectPreset (f.indexOf ("One"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.box().isIdle() && f.label() == "One"; })) << f.label();
    ASSERT_FALSE (f.box().isSettled());

    p.setActivePresetModified (true);
    p.presetStateBroadcaster.dispatchPendingMessages();
    EXPECT_EQ (f.label(), "One");
    EXPECT_EQ (f.row ("One")->getShownTexts().first, "One");
}

// Deleting the active preset leaves no preset active: the bar says "Presets" and the arrows
// start again at the first preset.
TEST (PresetState, DeletingTheActivePresetClearsItAndTheArrowsGoOn)
{
    PresetFrame f;
    auto& p = *f.processor;
    f.addPreset ("One");
    f.addPreset ("Two");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.label() == "Two"; }));

    f.row ("Two")->deleteFromMenu();
    EXPECT_EQ (p.getActivePresetName(), "");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return f.label() == "Presets"; })) << f.label();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.row ("Two") == nullptr && f.row ("One") != nullptr; }));

    f.bar().buttonClicked (&f.bar().nextPresetButton);
    EXPECT_EQ (p.getActivePresetName(), "One." + ext);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return f.box().isIdle() && f.label() == "One"; })) << f.label();

    // Deleting another preset keeps the active one.
    f.addPreset ("Three");
    f.box().selectPreset (f.indexOf ("One"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.box().isIdle(); }));
    f.row ("Three")->deleteFromMenu();
    EXPECT_EQ (p.getActivePresetName(), "One." + ext);
}

// Keys must reach the program: preset rows and tags, made after the editor cleared the focus
// flags of its controls, take no keyboard focus either, also when clicked.
TEST (PresetState, PresetRowsTakeNoKeyboardFocusAndReturnReachesTheProgram)
{
    PresetFrame f;
    // At the window's origin, as an editor sits in its plug-in window.
    f.editor.setTopLeftPosition (0, 0);
    f.editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    f.editor.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.editor.getPeer() != nullptr && f.editor.isShowing(); }));
    // As the plug-in editors do at the end of their construction.
    VxLib::preventKeyboardFocusRecursively (&f.editor);

    f.addPreset ("Mine #warm");
    f.addPreset ("Other");
    f.showPresetPage();
    auto* row = f.row ("Mine");
    ASSERT_NE (row, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return row->optionsButton.isShowing(); }));

    int walked = 0;
    forEachDescendant (f.editor, [&] (juce::Component& c)
    {
        ++walked;
        EXPECT_FALSE (c.getWantsKeyboardFocus()) << typeid (c).name() << " " << c.getName();
        // The toolkit's scroll bars make their buttons anew on every look-and-feel change; those
        // never want the focus and pass a click's request up.
        if (dynamic_cast<juce::ScrollBar*> (c.getParentComponent()) == nullptr)
            EXPECT_FALSE (c.getMouseClickGrabsKeyboardFocus()) << typeid (c).name() << " " << c.getName();
    });
    EXPECT_GT (walked, 20);
    EXPECT_FALSE (f.box().getHashTagTable().tags.isEmpty());

    KeyCounter keys;
    f.editor.addKeyListener (&keys);
    auto* peer = f.editor.getPeer();
    const auto centre = f.editor.getLocalPoint (&row->optionsButton, row->optionsButton.getLocalBounds().getCentre()).toFloat();
    const auto time = juce::Time::currentTimeMillis();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, 0.0f, 0.0f, time);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, left, 1.0f, 0.0f, time + 1);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, 0.0f, 0.0f, time + 2);
    ASSERT_EQ (f.editor.getComponentAt (centre.toInt()), &row->optionsButton);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the row's options menu opened";
    runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_FALSE (focused != nullptr && f.editor.isParentOf (focused)) << typeid (*focused).name();

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (keys.returns, 1);
    f.editor.removeKeyListener (&keys);
    f.editor.removeFromDesktop();
}
