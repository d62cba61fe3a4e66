// Key presses and releases, and the keys' top-left clicks, through the main editor with the
// key-state query injected: which items sound (rendered by the real player), which triggers
// stay held and what the selection becomes; the hidden device-restart key.
#include "EditorTestSupport.h"

#include "foundation/XMLMessage.h"
#include "gui/MouseTestSupport.h"
#include "model/PlayPlanAction.h"
#include "support/AudioTestFiles.h"
#include "OfflineAudioDevice.h"

#include <cmath>
#include <map>

using namespace plakoris::test;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int analysisSamples = 2048;

/** Frequencies that fall on analysis bins, one per sounding item. */
double binFrequency (int bin)
{
    return bin * rate / analysisSamples;
}

/** The amplitude of a sine at the frequency in the samples (Hann window). */
float amplitudeAt (const float* samples, int numSamples, double frequency)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / numSamples);
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * i / rate;
        re += w * samples[i] * std::cos (phase);
        im -= w * samples[i] * std::sin (phase);
        windowSum += w;
    }

    return (float) (2.0 * std::sqrt (re * re + im * im) / windowSum);
}

/** The trigger of a name: a key's character ("Q"), "#n" for key n, "q0" for entry 0 of the
    test queue, "-" for the default trigger. */
struct Names
{
    const pk_VirtualKeyboard& keyboard;
    int queueId;

    juce::String nameOf (const Trigger& t) const
    {
        if (t.getType() == Trigger::KeyTrigger)
        {
            const int code = keyboard.keys[t.getKeyIndex()]->getKeyCode();
            return code > 0x20 && code < 0x7f ? juce::String::charToString ((juce::juce_wchar) code)
                                              : "#" + juce::String (t.getKeyIndex());
        }

        if (t.getType() == Trigger::QueueItemTrigger && t.getQueueId() == queueId)
            return "q" + juce::String (t.getQueuePosition());

        return t == Trigger() ? "-" : "?";
    }

    juce::String join (const juce::SortedSet<juce::int64>& ids) const
    {
        juce::StringArray names;

        for (const auto id : ids)
            names.add (nameOf (Trigger::fromTriggerId (id)));

        return names.joinIntoString (" ");
    }

    Trigger keyOf (juce::juce_wchar character) const
    {
        return Trigger::forKey (keyboard.findKeyIndexForPhysicalKey ({ (int) character, -1, false }));
    }
};

struct Sound
{
    const char* name;
    int bin;
};

/** Every item's sound: its name and frequency bin. */
const Sound sounds[] = { { "Q", 20 }, { "W", 30 }, { "E", 40 }, { "A", 50 }, { "S", 60 },
                         { "D", 70 }, { "q0", 80 }, { "q1", 90 }, { "R", 100 } };

struct TriggeringTest : public EditorTest
{
    TriggeringTest()
    {
        processor->setPlayConfigDetails (2, 2, rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    int addSine (const juce::String& name, int bin, int numSamples)
    {
        const auto file = folder.getChildFile (name + ".wav");
        const double frequency = binFrequency (bin);
        writeFloatTestFile (file, 1, numSamples, rate, [frequency] (int, int i)
                            { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate); });
        int openStatus = 0;
        return pool().registerFile (file.getFullPathName(), openStatus);
    }

    static PlayPlanAction sample (int fileId, int playMode, int group = -1)
    {
        PlayPlanAction action (PlayPlanAction::PlaySampleAction);
        action.codeNum = fileId;
        action.playMode = playMode;
        action.triggerGroup = group;
        action.routing = VxLib::ChannelMixerArray<float>();
        return action;
    }

    /** The project of every case: see `sounds` for what each item plays. */
    void mapItems (const Names& names)
    {
        const auto colour = juce::Colours::orange;
        const auto key = [&] (juce::juce_wchar c) { return names.keyOf (c); };
        const auto tone = [&] (const Sound& s, int numSamples) { return addSine (s.name, s.bin, numSamples); };
        const int longFile = (int) rate;

        map (key ('Q'), sample (tone (sounds[0], longFile), PlayPlanAction::PlayOnceWhileHeld), colour);
        // A tenth of a second, looped while the key is held.
        map (key ('W'), sample (tone (sounds[1], (int) rate / 10), PlayPlanAction::LoopWhileHeld), colour);
        map (key ('E'), sample (tone (sounds[2], longFile), PlayPlanAction::PlayOnce), colour);
        map (key ('A'), sample (tone (sounds[3], longFile), PlayPlanAction::PlayOnce, 3), colour);
        map (key ('S'), sample (tone (sounds[4], longFile), PlayPlanAction::PlayOnceWhileHeld, 3), colour);
        map (key ('D'), sample (tone (sounds[5], longFile), PlayPlanAction::PlayOnce, 3), colour);
        map (Trigger::forQueueItem (names.queueId, 0), sample (tone (sounds[6], longFile), PlayPlanAction::PlayOnce), colour);
        map (Trigger::forQueueItem (names.queueId, 1), sample (tone (sounds[7], longFile), PlayPlanAction::PlayOnce), colour);
        map (key ('R'), sample (tone (sounds[8], longFile), PlayPlanAction::PlayOnce), colour);

        // The queue trigger is in group 3 as well: it plays its queue and nothing of the group,
        // and the group's presses do not trigger the queue.
        PlayPlanAction queueTrigger (PlayPlanAction::TriggerQueueAction);
        queueTrigger.triggerQueueID = names.queueId;
        queueTrigger.triggerGroup = 3;
        map (key ('T'), queueTrigger, colour);

        ASSERT_TRUE (runMessageLoopUntil ([this] { return pool().getLoadingProgress().empty(); }));
    }

    /** Renders 4096 samples and names the items heard in the last 2048, each at the level
        of one voice. */
    juce::String renderAndListen()
    {
        juce::AudioBuffer<float> out (2, 2 * analysisSamples);
        juce::MidiBuffer midi;

        for (int start = 0; start < out.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            block.clear();
            processor->processBlock (block, midi);
            out.copyFrom (0, start, block, 0, 0, blockSize);
        }

        juce::StringArray heard;
        const float* tail = out.getReadPointer (0, analysisSamples);

        for (const auto& s : sounds)
        {
            const float amplitude = amplitudeAt (tail, analysisSamples, binFrequency (s.bin));

            if (amplitude > 0.35f && amplitude < 0.65f)
                heard.add (s.name);
            else if (amplitude >= 0.65f)
                heard.add (juce::String (s.name) + "(x" + juce::String (amplitude / 0.5f, 1) + ")");
            else if (amplitude > 0.02f)
                heard.add (juce::String (s.name) + "(" + juce::String (amplitude, 2) + ")");
        }

        return heard.joinIntoString (" ");
    }
};

constexpr int none = 0;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

struct Step
{
    enum Kind
    {
        press,  ///< the key press reaches the editor
        up      ///< a key went up; `down` names the keys still down
    };

    Kind kind;
    int keyCode;         ///< the press's key code (a character as JUCE reports it)
    int modifiers;
    const char* down;    ///< characters reported down after a release, in the case reported
    bool consumed;       ///< keyPressed's result
    int voices;          ///< voices in the pool right after the step
    const char* held;
    const char* selected;
    const char* heard;   ///< items sounding after the step ("" = silence)
};

struct Case
{
    const char* name;
    bool autoSelect;
    std::vector<Step> steps;
};

const Case cases[] = {
    { "auto-repeat starts no further voice; the release ends a play-while-held item",
      true,
      { { Step::press, 'q', none, "", true, 1, "Q", "Q", "Q" },
        { Step::press, 'q', none, "", true, 1, "Q", "Q", "Q" },
        { Step::press, 'q', none, "", true, 1, "Q", "Q", "Q" },
        { Step::up, 0, none, "", true, -1, "", "Q", "" },
        // Up again, the key triggers again.
        { Step::press, 'q', none, "", true, -1, "Q", "Q", "Q" } } },
    { "letter case: a held letter stays held while either case is down",
      true,
      { { Step::press, 'Q', shift, "", true, 1, "Q", "Q", "Q" },
        { Step::up, 0, none, "q", true, -1, "Q", "Q", "Q" },
        { Step::up, 0, none, "Q", true, -1, "Q", "Q", "Q" },
        { Step::up, 0, none, "", true, -1, "", "Q", "" } } },
    { "two held keys: releasing one keeps the other playing; a loop outlasts its file",
      true,
      { { Step::press, 'q', none, "", true, 1, "Q", "Q", "Q" },
        { Step::press, 'w', none, "", true, 2, "Q W", "W", "Q W" },
        { Step::up, 0, none, "w", true, -1, "W", "W", "W" },
        { Step::up, 0, none, "w", true, -1, "W", "W", "W" },
        { Step::up, 0, none, "w", true, -1, "W", "W", "W" },
        { Step::up, 0, none, "", true, -1, "", "W", "" } } },
    { "a play-once item goes on after the release; a key without an item plays nothing",
      true,
      { { Step::press, 'e', none, "", true, 1, "E", "E", "E" },
        { Step::up, 0, none, "", true, -1, "", "E", "E" },
        { Step::press, 'z', none, "", true, -1, "Z", "Z", "E" },
        // A key no on-screen key has: the default trigger, which no key shows selected.
        { Step::press, juce::KeyPress::F12Key, none, "", true, -1, "- Z", "-", "E" } } },
    { "a trigger group plays every member once, each on its own trigger",
      true,
      { { Step::press, 'a', none, "", true, 3, "A", "A", "A S D" },
        // The member on S stops with the release of S, which was not pressed: A's release
        // leaves the group playing.
        { Step::up, 0, none, "", true, -1, "", "A", "A S D" } } },
    // The queue plays solo and repeats all (a new queue's settings): each entry releases
    // the one before, and after the last entry the first comes again.
    { "a \"Trigger Queue\" item plays its queue's current entry and advances it",
      true,
      { { Step::press, 't', none, "", true, 1, "T", "T", "q0" },
        { Step::press, 't', none, "", true, 1, "T", "T", "q0" },
        { Step::up, 0, none, "", true, -1, "", "T", "q0" },
        { Step::press, 't', none, "", true, -1, "T", "T", "q1" },
        { Step::up, 0, none, "", true, -1, "", "T", "q1" },
        { Step::press, 't', none, "", true, -1, "T", "T", "q0" } } },
    { "with \"autoSelect\" off the selection stays",
      false,
      { { Step::press, 'w', ctrl, "", true, 0, "", "W", "" },
        { Step::press, 'q', none, "", true, 1, "Q", "W", "Q" },
        { Step::press, 'e', none, "", true, 2, "Q E", "W", "Q E" } } },
    { "ctrl adds without playing; ctrl+shift selects the range, codes without items too",
      true,
      { { Step::press, '0', ctrl, "", true, 0, "", "0", "" },
        { Step::press, '5', ctrl, "", true, 0, "", "5 0", "" },
        { Step::press, 'Y', ctrl | shift, "", true, 0, "", "5 6 7 8 9 0 - #12 #13 #14 Q W E R T Y", "" },
        { Step::press, 'q', none, "", true, 1, "Q", "Q", "Q" } } },
    { "a key a command owns is left to the command, also while the command is disabled",
      true,
      { { Step::press, 'r', none, "", false, 0, "", "", "" },
        { Step::press, 'r', shift, "", true, 1, "R", "R", "R" } } },
};

TEST_F (TriggeringTest, KeyPressesAndReleasesAsATable)
{
    // A disabled command that owns the plain R key.
    juce::ApplicationCommandInfo command (0x7001);
    command.setInfo ("Owned", "Owns a key", "Test", juce::ApplicationCommandInfo::isDisabled);
    command.addDefaultKeypress ('r', juce::ModifierKeys::noModifiers);
    services->commandManager.registerCommand (command);

    const int queueId = project().createQueue ("Cues");
    auto* queue = project().getQueues()[0];
    mapItems ({ *makeEditor().topComponent->keyboard, queueId });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        services->selection.clear();
        services->keysDown.clear();
        services->autoSelect = c.autoSelect;

        // Every case starts without voices and held keys, and at the queue's first entry.
        pool().deleteAllVoices();
        queue->getPosition().set (0);
        auto& e = makeEditor();
        const Names names { *e.topComponent->keyboard, queueId };

        int stepIndex = 0;

        for (const auto& step : c.steps)
        {
            SCOPED_TRACE ("step " + juce::String (stepIndex++));

            if (step.kind == Step::press)
            {
                const auto character = step.keyCode < 0x10000 ? (juce::juce_wchar) step.keyCode : 0;
                const juce::KeyPress press (step.keyCode, juce::ModifierKeys (step.modifiers), character);
                EXPECT_EQ (e.keyPressed (press, nullptr), step.consumed);
                e.keyStateChanged (true, nullptr);
            }
            else
            {
                services->keysDown.clear();

                for (auto* d = step.down; *d != 0; ++d)
                    services->keysDown.push_back ({ (int) *d, -1, false });

                EXPECT_FALSE (e.keyStateChanged (false, nullptr));
            }

            if (step.voices >= 0)
                EXPECT_EQ (pool().getNumVoices(), step.voices);

            EXPECT_EQ (names.join (e.heldTriggers), step.held);
            EXPECT_EQ (names.join (services->selection), step.selected);
            EXPECT_EQ (renderAndListen(), step.heard);

            // The on-screen keys show the held triggers as pressed, the selection as selected.
            for (auto* key : e.topComponent->keyboard->keys)
            {
                const auto id = key->getTrigger().getTriggerId();
                EXPECT_EQ (key->isPressed(), e.heldTriggers.contains (id)) << names.nameOf (key->getTrigger());
                EXPECT_EQ (key->isSelected(), services->selection.contains (id)) << names.nameOf (key->getTrigger());
            }
        }

        if (c.name == cases[5].name)
            EXPECT_EQ (queue->getCurrentPosition(), 1);
    }
}

/** Key releases that reach no window of the program: the focus went to another window
    while the key was held. The editor's main window never has the focus here. */
TEST_F (TriggeringTest, KeysLetGoWhileTheFocusIsElsewhereEndTheirItemsAndPlayAgainAtTheNextPress)
{
    const int queueId = project().createQueue ("Cues");
    mapItems ({ *makeEditor().topComponent->keyboard, queueId });
    juce::Component mainWindow;

    struct Case
    {
        const char* name;
        char key;
        bool downWhenTheFocusLeaves;
    };

    const Case cases[] = {
        { "a play-while-held key let go as the focus left", 'q', false },
        { "a loop key let go as the focus left", 'w', false },
        { "a play-while-held key let go after the focus left", 'q', true },
        { "a loop key let go after the focus left", 'w', true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        services->keysDown.clear();
        pool().deleteAllVoices();
        auto& e = makeEditor();
        e.mainWindow = &mainWindow;
        const Names names { *e.topComponent->keyboard, queueId };
        const juce::String item = juce::String::charToString ((juce::juce_wchar) c.key).toUpperCase();
        auto* key = e.topComponent->keyboard->keys[names.keyOf ((juce::juce_wchar) c.key).getKeyIndex()];
        const auto press = [&]
        {
            e.keyPressed (juce::KeyPress (c.key, {}, (juce::juce_wchar) c.key), nullptr);
            e.keyStateChanged (true, nullptr);
        };

        press();
        services->keysDown = { { (int) c.key, -1, false } };
        ASSERT_EQ (renderAndListen(), item);

        if (c.downWhenTheFocusLeaves)
        {
            // Still down: it stays held, and the key's own repeats start nothing more.
            e.globalFocusChanged (nullptr);
            press();
            EXPECT_EQ (names.join (e.heldTriggers), item);
            EXPECT_TRUE (key->isPressed());
            EXPECT_EQ (pool().getNumVoices(), 1);
            EXPECT_EQ (renderAndListen(), item);

            // Let go with the focus still elsewhere: found up without any further event.
            services->keysDown.clear();
            EXPECT_TRUE (runMessageLoopUntil ([&] { return e.heldTriggers.isEmpty(); })) << "the key stayed held";
        }
        else
        {
            services->keysDown.clear();
            e.globalFocusChanged (nullptr);
            EXPECT_TRUE (e.heldTriggers.isEmpty());
        }

        EXPECT_FALSE (key->isPressed()) << "the key shows a trigger that is no longer held";
        EXPECT_EQ (renderAndListen(), "");

        // The next press plays it again.
        press();
        EXPECT_EQ (renderAndListen(), item);
    }
}

/** Delivers every message posted so far, the keys' action messages among them. */
void deliverPostedMessages()
{
    auto reached = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    ASSERT_TRUE (runMessageLoopUntil ([reached] { return *reached; }));
}

TEST_F (TriggeringTest, TopLeftClicksPressTheItemAndTheMouseReleaseLetsItGo)
{
    const int queueId = project().createQueue ("Cues");
    mapItems ({ *makeEditor().topComponent->keyboard, queueId });
    // The queue panel shows the two mapped entries.
    project().updateQueueSize (queueId);

    struct Case
    {
        const char* name;
        const char* target;      ///< a key's character, or "q0"
        const char* downAtUp;    ///< characters reported down at the mouse-up
        int voicesWhileDown;
        const char* heardWhileDown;
        const char* heldAfterUp;
        const char* heardAfterUp;
    };

    const Case cases[] = {
        { "a play-while-held item stops at the mouse-up", "Q", "", 1, "Q", "", "" },
        { "a loop while held sounds past its file's end, then stops", "W", "", 1, "W", "", "" },
        { "a play-once item goes on after the mouse-up", "E", "", 1, "E", "", "E" },
        { "an empty key plays nothing", "Z", "", 0, "", "", "" },
        { "the key held on the keyboard keeps its item past the mouse-up", "Q", "q", 1, "Q", "Q", "Q" },
        { "a queue entry plays its own item", "q0", "", 1, "q0", "", "q0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        services->selection.clear();
        services->keysDown.clear();
        pool().deleteAllVoices();

        auto& e = makeEditor();
        e.rebuildQueueArea();
        const Names names { *e.topComponent->keyboard, queueId };
        const juce::String target (c.target);
        const auto trigger = target == "q0" ? Trigger::forQueueItem (queueId, 0) : names.keyOf (target[0]);

        auto tiles = e.getAllQueueEntries();
        tiles.addArray (e.topComponent->keyboard->keys);
        Pk_keyb* key = nullptr;

        for (auto* k : tiles)
            if (k->getTrigger() == trigger)
                key = k;

        ASSERT_NE (key, nullptr);
        ASSERT_GT (key->getHeight(), 10);

        const juce::Point<float> corner (2.0f, 2.0f);
        key->mouseDown (mouseEvent (*key, corner, juce::ModifierKeys::leftButtonModifier));
        deliverPostedMessages();

        EXPECT_EQ (pool().getNumVoices(), c.voicesWhileDown);
        EXPECT_EQ (names.join (e.heldTriggers), target);
        EXPECT_EQ (names.join (services->selection), target);
        EXPECT_EQ (key->isPressed(), target != "q0") << "keyboard keys show the held trigger";
        EXPECT_EQ (renderAndListen(), c.heardWhileDown);
        // 8192 samples: longer than the looped file.
        EXPECT_EQ (renderAndListen(), c.heardWhileDown);

        for (auto* d = c.downAtUp; *d != 0; ++d)
            services->keysDown.push_back ({ (int) *d, -1, false });

        key->mouseUp (mouseEvent (*key, corner, {}));
        deliverPostedMessages();

        EXPECT_EQ (names.join (e.heldTriggers), c.heldAfterUp);
        EXPECT_EQ (key->isPressed(), juce::String (c.heldAfterUp).isNotEmpty());
        EXPECT_EQ (renderAndListen(), c.heardAfterUp);
    }

    // A trigger text that does not parse presses the default trigger: nothing plays.
    pool().deleteAllVoices();
    auto& e = makeEditor();
    e.actionListenerCallback (VxLib::XMLMessage ("Pk_keyb", "ClickedLeftTop", 'Q', "<Trigger codeNum=", 0).toString());
    EXPECT_EQ (Names ({ *e.topComponent->keyboard, queueId }).join (e.heldTriggers), "-");
    EXPECT_EQ (pool().getNumVoices(), 0);
}
} // namespace

namespace
{
TEST_F (EditorTest, SelectTriggerAddsAndSelectsRangesWithinAQueue)
{
    auto& e = makeEditor();
    const auto key = [] (int code) { return Trigger (Trigger::KeyTrigger, code); };
    const auto entry = [] (int queue, int position) { return Trigger::forQueueItem (queue, position); };
    const auto keys = [&] (int from, int to)
    {
        std::vector<Trigger> list;
        for (int code = from; code <= to; ++code)
            list.push_back (key (code));
        return list;
    };

    struct Case
    {
        const char* name;
        std::vector<Trigger> before;
        Trigger trigger;
        bool add, range;
        std::vector<Trigger> after;
    };

    const Case cases[] = {
        { "plain: the trigger alone", { key (105), key (110) }, key (120), false, false, { key (120) } },
        { "add", { key (105) }, key (120), true, false, { key (105), key (120) } },
        { "add never deselects", { key (105) }, key (105), true, false, { key (105) } },
        { "range upwards from the lowest", { key (110), key (105) }, key (120), true, true, keys (105, 120) },
        { "range below the selection reaches the highest", { key (110) }, key (103), true, true, keys (103, 110) },
        { "range inside keeps both ends", { key (101), key (112) }, key (106), false, true, keys (101, 112) },
        { "range with nothing of the type selected", { key (105) }, entry (2, 4), true, true, { key (105), entry (2, 4) } },
        { "range within one queue", { entry (2, 3) }, entry (2, 6), false, true,
          { entry (2, 3), entry (2, 4), entry (2, 5), entry (2, 6) } },
        { "range towards another queue's entries: the entry alone", { entry (2, 3), entry (2, 5) }, entry (4, 1), false,
          true, { entry (4, 1) } },
        { "the default trigger", { key (105) }, Trigger(), false, false, { Trigger() } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        services->selection.clear();

        for (const auto& t : c.before)
            services->selection.add (t.getTriggerId());

        e.selectTrigger (c.trigger, c.add, c.range);

        juce::SortedSet<juce::int64> expected;
        for (const auto& t : c.after)
            expected.add (t.getTriggerId());

        EXPECT_TRUE (services->selection == expected);

        for (auto* k : e.topComponent->keyboard->keys)
            EXPECT_EQ (k->isSelected(), expected.contains (k->getTrigger().getTriggerId())) << k->getTrigger().getCode();
    }
}

TEST_F (EditorTest, HiddenKeysToggleTheTestToneAndTheRefresh)
{
    auto& e = makeEditor();
    auto& wrapper = project().getPluginHostDocument().getDeviceWrapper();
    using Mode = VxLib::AudioIODeviceCallbackDetectorWrapper::Mode;
    constexpr int alt = juce::ModifierKeys::altModifier;

    struct Step
    {
        int keyCode;
        int modifiers;
        Mode mode;
        bool refreshing;
    };

    const Step steps[] = {
        { juce::KeyPress::F10Key, shift | alt, Mode::testTone, true },
        { juce::KeyPress::F10Key, shift | alt, Mode::passThrough, true },
        { juce::KeyPress::F10Key, shift | alt | ctrl, Mode::testTone, true },
        { juce::KeyPress::F10Key, alt, Mode::testTone, true },
        { juce::KeyPress::F10Key, shift, Mode::testTone, true },
        { juce::KeyPress::F9Key, shift | alt, Mode::testTone, false },
        { juce::KeyPress::F9Key, none, Mode::testTone, false },
        { juce::KeyPress::F9Key, shift | alt, Mode::testTone, true },
        { juce::KeyPress::F10Key, shift | alt, Mode::passThrough, true },
    };

    int index = 0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (index++);
        EXPECT_TRUE (e.keyPressed (juce::KeyPress (step.keyCode, juce::ModifierKeys (step.modifiers), 0), nullptr));
        e.keyStateChanged (false, nullptr);
        EXPECT_EQ (wrapper.getMode(), step.mode);
        EXPECT_EQ (e.isRefreshRunning(), step.refreshing);
    }

    // A new project plays normally.
    wrapper.setMode (Mode::testTone);
    ProjectContainer::newProject (*projectServices, container, nullptr);
    EXPECT_EQ (container->getProject()->getPluginHostDocument().getDeviceWrapper().getMode(), Mode::passThrough);
    services->project = container->getProject();
}

/** An editor on a project whose plug-in host plays through an offline device. */
struct DeviceRestartTest : public EditorTest
{
    ~DeviceRestartTest() override
    {
        // The project's host leaves the device manager before the manager goes.
        deleteEditor();
        container.reset();
    }

    void useDevicesInNewProject (juce::AudioDeviceManager* manager)
    {
        deleteEditor();
        projectServices->deviceManager = manager;
        ProjectContainer::newProject (*projectServices, container, nullptr);
        services->project = container->getProject();
    }

    /** Counts the device's starts and stops. */
    struct StartCounter : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                               const juce::AudioIODeviceCallbackContext&) override {}
        void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
        void audioDeviceStopped() override { ++stops; }
        int starts = 0, stops = 0;
    };

    StartCounter counter;
    OfflineDeviceManager devices;  ///< goes first: it stops the device with the counter still there
};

TEST_F (DeviceRestartTest, ShiftAltF8ReopensTheProjectsDeviceWithItsLastSetup)
{
    constexpr int alt = juce::ModifierKeys::altModifier;
    const juce::KeyPress restartKey (juce::KeyPress::F8Key, juce::ModifierKeys (shift | alt), 0);
    using Mode = VxLib::AudioIODeviceCallbackDetectorWrapper::Mode;

    // The application's manager: the key resets it as the application's reset command does.
    services->applicationDevices = &devices;

    // A manager that never opened a device has nothing to reopen.
    useDevicesInNewProject (&devices);
    EXPECT_TRUE (makeEditor().keyPressed (restartKey, nullptr));
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);

    ASSERT_TRUE (devices.openDevice (2, 4, 96000.0, 256));
    devices.addAudioCallback (&counter);
    const auto setup = devices.getAudioDeviceSetup();

    // The project's host without a device manager: the device is left alone.
    useDevicesInNewProject (nullptr);
    EXPECT_TRUE (makeEditor().keyPressed (restartKey, nullptr));
    EXPECT_EQ (counter.stops, 0);
    EXPECT_EQ (counter.starts, 1);
    EXPECT_TRUE (devices.getDevice()->isPlaying());

    useDevicesInNewProject (&devices);
    auto& host = project().getPluginHostDocument();
    auto& e = makeEditor();
    EXPECT_TRUE (e.keyPressed (restartKey, nullptr));
    e.keyStateChanged (false, nullptr);

    EXPECT_EQ (counter.stops, 1) << "closed";
    EXPECT_EQ (counter.starts, 2) << "and opened again";
    auto* device = devices.getDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isPlaying());
    EXPECT_TRUE (devices.getAudioDeviceSetup() == setup);
    EXPECT_EQ (device->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 4);

    // The project's device callback runs on the reopened device: its test tone comes out.
    auto& wrapper = host.getDeviceWrapper();
    EXPECT_EQ (wrapper.getSampleRate(), 96000.0);
    ASSERT_TRUE (device->renderBlock());
    EXPECT_EQ (wrapper.getActiveOutputChannels(), 4);

    wrapper.setMode (Mode::testTone);

    for (int block = 0; block < 4; ++block)
        ASSERT_TRUE (device->renderBlock());

    for (const auto& channel : device->getLastOutputs())
    {
        float peak = 0.0f;
        for (const auto sample : channel)
            peak = std::max (peak, std::abs (sample));
        EXPECT_GT (peak, 0.01f);
    }

    EXPECT_TRUE (e.heldTriggers.isEmpty()) << "the key plays nothing";

    // No device open, the choice kept (a start whose device did not open): the key opens
    // the choice.
    auto none = devices.getAudioDeviceSetup();
    none.inputDeviceName = none.outputDeviceName = {};
    devices.setAudioDeviceSetup (none, false);
    ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (e.keyPressed (restartKey, nullptr));
    e.keyStateChanged (false, nullptr);
    ASSERT_NE (devices.getDevice(), nullptr);
    EXPECT_TRUE (devices.getDevice()->isPlaying());
    EXPECT_EQ (devices.getDevice()->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (devices.getDevice()->getActiveOutputChannels().countNumberOfSetBits(), 4);
}

/** Reports every press as a keypad key: the layer of a display with num lock off, where
    the keypad keys arrive as navigation and Delete presses. */
class KeypadLayer : public KeyCodeLayer
{
public:
    void watch (juce::Component&) override {}
    PhysicalKey identifyKeyPress (const juce::KeyPress&) override { return { juce::KeyPress::numberPad4, -1, true }; }
    std::vector<PhysicalKey> getKeysDown() override { return {}; }
};

TEST_F (EditorTest, AKeypadKeyReachesItsKeyEvenWhereACommandOwnsTheKeyItArrivesAs)
{
    juce::ApplicationCommandInfo command (0x7002);
    command.setInfo ("Delete", "Deletes", "Test", 0);
    command.addDefaultKeypress (juce::KeyPress::deleteKey, juce::ModifierKeys::noModifiers);
    services->commandManager.registerCommand (command);

    auto& e = makeEditor();
    const juce::KeyPress del (juce::KeyPress::deleteKey);

    // From the main block, Delete is the command's.
    EXPECT_FALSE (e.keyPressed (del, nullptr));
    EXPECT_TRUE (e.heldTriggers.isEmpty());

    services->keyCodeLayer = std::make_unique<KeypadLayer>();
    const int keypadKey = e.topComponent->keyboard->findKeyIndexForPhysicalKey ({ juce::KeyPress::numberPad4, -1, true });
    ASSERT_GE (keypadKey, 62);
    EXPECT_TRUE (e.keyPressed (del, nullptr));
    EXPECT_TRUE (e.heldTriggers.contains (Trigger::forKey (keypadKey).getTriggerId()));
}

/** The layer of a display that saw alt held where JUCE did not (alt pressed after shift). */
class AltSeenLayer : public KeyCodeLayer
{
public:
    void watch (juce::Component&) override {}
    PhysicalKey identifyKeyPress (const juce::KeyPress& press) override { return { press.getKeyCode(), -1, false }; }
    juce::ModifierKeys getModifiersOfPress (const juce::KeyPress& press) override
    {
        return press.getModifiers().withFlags (juce::ModifierKeys::altModifier);
    }
    std::vector<PhysicalKey> getKeysDown() override { return {}; }
};

TEST_F (EditorTest, HiddenKeysTakeShiftAndAltAsTheDisplaySawThem)
{
    auto& e = makeEditor();
    auto& wrapper = project().getPluginHostDocument().getDeviceWrapper();
    using Mode = VxLib::AudioIODeviceCallbackDetectorWrapper::Mode;
    const juce::KeyPress shiftF10 (juce::KeyPress::F10Key, juce::ModifierKeys (shift), 0);
    const juce::KeyPress ctrlA ('a', juce::ModifierKeys (ctrl), 'a');

    // Without the display's word, shift alone is no hidden key.
    EXPECT_TRUE (e.keyPressed (shiftF10, nullptr));
    e.keyStateChanged (false, nullptr);
    EXPECT_EQ (wrapper.getMode(), Mode::passThrough);

    services->keyCodeLayer = std::make_unique<AltSeenLayer>();
    EXPECT_TRUE (e.keyPressed (shiftF10, nullptr));
    e.keyStateChanged (false, nullptr);
    EXPECT_EQ (wrapper.getMode(), Mode::testTone);

    // The selection keeps to the press's own modifiers: ctrl adds without playing.
    EXPECT_TRUE (e.keyPressed (ctrlA, nullptr));
    e.keyStateChanged (false, nullptr);
    EXPECT_TRUE (e.heldTriggers.isEmpty());
}
} // namespace
