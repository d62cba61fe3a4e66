// The windows' command keys beside the player's key handling, and the editor's level meter
// handed to every project.
#include "app/AppVersion.h"
#include "app/CommandKeyListener.h"
#include "app/Pk_Global.h"
#include "app/Pk_MainCommands.h"
#include "app/StandaloneFilterWindow.h"
#include "keyboard/KeyCodeLayer.h"
#include "model/Project.h"
#include "support/TestHelpers.h"
#include "views/editor/MainEditor.h"

#include <gtest/gtest.h>

using namespace plakoris::test;

namespace
{
/** Tells the presses apart as a display would: those of `keypadCodes` come from the keypad. */
class ScriptedLayer : public KeyCodeLayer
{
public:
    void watch (juce::Component&) override {}

    PhysicalKey identifyKeyPress (const juce::KeyPress& press) override
    {
        // The KeyPress for Delete is the same whether it comes from the keypad or not, so the
        // answer rests on `keypadCodes` alone, which each test case fills.
        return { normaliseCode (press.getKeyCode()), -1, keypadCodes.contains (press.getKeyCode()) };
    }

    std::vector<PhysicalKey> getKeysDown() override { return {}; }

    juce::Array<int> keypadCodes;
};

/** Counts the commands it performs. */
struct CountingTarget : public juce::ApplicationCommandTarget
{
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (0x7101); }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Delete", "Deletes the selection", "Test", 0);
        // Both keys belong to the one command, so either of them raises `performed`.
        info.addDefaultKeypress (juce::KeyPress::deleteKey, juce::ModifierKeys::noModifiers);
        info.addDefaultKeypress (juce::KeyPress::leftKey, juce::ModifierKeys::noModifiers);
        juce::ignoreUnused (id);
    }

    bool perform (const InvocationInfo&) override
    {
        ++performed;
        return true;
    }

    int performed = 0;
};

TEST (CommandKeys, KeypadKeysRunNoCommandOtherKeysRunTheirs)
{
    juce::ApplicationCommandManager commands;
    CountingTarget target;
    commands.registerAllCommandsForTarget (&target);
    // With a target set, the manager starts its search there instead of at the focused component,
    // so the test needs no focus.
    commands.setFirstCommandTarget (&target);

    ScriptedLayer layer;
    CommandKeyListener listener (*commands.getKeyMappings(), layer);
    juce::Component window;

    struct Case
    {
        const char* name;
        juce::KeyPress press;
        bool fromKeypad;
        // Stands for two results: what keyPressed() returns and whether the command was performed.
        bool taken;
    };

    // With num lock off the keypad's decimal point arrives as Delete and its 4 as Left.
    const Case cases[] = {
        { "Delete", juce::KeyPress (juce::KeyPress::deleteKey), false, true },
        { "keypad decimal point as Delete", juce::KeyPress (juce::KeyPress::deleteKey), true, false },
        { "Left", juce::KeyPress (juce::KeyPress::leftKey), false, true },
        { "keypad 4 as Left", juce::KeyPress (juce::KeyPress::leftKey), true, false },
        { "a key no command owns", juce::KeyPress ('q'), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Codes left from an earlier row would turn an ordinary Delete into a keypad key, so each
        // row starts without any and may stand in any order.
        layer.keypadCodes.clearQuick();

        if (c.fromKeypad)
            layer.keypadCodes.add (c.press.getKeyCode());

        target.performed = 0;
        // For the keypad's Delete the layer reports a keypad key, the listener returns false and
        // `performed` stays 0: the press is left for other key handling. The ordinary Delete gives
        // true and 1.
        EXPECT_EQ (listener.keyPressed (c.press, &window), c.taken);
        EXPECT_EQ (target.performed, c.taken ? 1 : 0);
    }

    // `target` is declared after `commands` and so destroyed before it; the manager must not keep
    // a pointer to it.
    commands.setFirstCommandTarget (nullptr);
}

TEST (CommandKeys, TheEditorsLevelMeterShowsTheFirstANewAndALoadedProject)
{
    TemporaryFolder folder;
    Pk_Global global (folder.getChildFile ("Plakoris.settings"));
    global.appOptions.setKeyboardLayout (2);

    // A window that opens no device and shows nothing.
    global.scanMode = true;
    StandaloneFilterWindow window (global, AppVersion::getApplicationTitle(), false);
    auto* editor = dynamic_cast<MainEditor*> (window.getContentComponent());
    ASSERT_NE (editor, nullptr);
    auto* meter = &editor->getLevelMeter();
    EXPECT_EQ (window.findLevelMeter(), meter);

    // Asks for the current project at each call, since the steps below replace it and a kept
    // reference would dangle.
    const auto meterOfProject = [&global]
    {
        return global.getProject()->getPluginHostDocument().getDeviceWrapper().getMeter();
    };

    EXPECT_EQ (meterOfProject(), meter);

    const auto file = folder.getChildFile ("show.plakor");
    // Gives openProject() at the end of the test a real file to load.
    ASSERT_TRUE (global.getProjectContainer()->saveDocument (file).wasOk());

    auto* first = global.getProject();
    ASSERT_TRUE (global.mainCommands->newProject());
    // Without a new project object the meter check that follows would only repeat the first one.
    EXPECT_NE (global.getProject(), first);
    EXPECT_EQ (meterOfProject(), meter);

    // Discarding avoids a save prompt, which nothing in this test would answer.
    ASSERT_TRUE (global.mainCommands->openProject (file.getFullPathName(), Pk_MainCommands::UnsavedChanges::discard));
    EXPECT_EQ (meterOfProject(), meter);
}
} // namespace
