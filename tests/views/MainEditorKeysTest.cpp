/*
 * Drives a real main editor and checks what ends up on its on-screen keys: content taken from the
 * key mapping, play and load state taken from voice snapshots, and selection marks. Mapping
 * changes arrive through the message loop, so those tests wait until a caption or file id shows up
 * before they compare anything. Play state and queue resets are instead driven by direct calls to
 * the key update or the timer callback, which keeps them independent of the timer's pace. The
 * queue test also replaces the editor's clock, so seconds pass without waiting.
 */
#include "EditorTestSupport.h"

#include "model/PlayPlanAction.h"

using namespace plakoris::test;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
// The file id goes into codeNum, and -1 stands for an action without a file. An empty description
// makes the key fall back to another caption, such as the file's name.
PlayPlanAction item (int type, const juce::String& description, int fileId = -1, int playMode = PlayPlanAction::NoPlayMode)
{
    PlayPlanAction action (type);
    action.textDesc = description;
    action.codeNum = fileId;
    action.playMode = playMode;
    return action;
}

// The defaults describe a section covering a whole file of ten seconds, so a case names just the
// values it departs from.
VxLib::AudioPool::PlayingVoiceInfo voice (const Trigger& trigger, float progress, double start = 0.0, double end = 1.0,
                                          float length = 10.0f)
{
    VxLib::AudioPool::PlayingVoiceInfo info;
    info.trigger = trigger;
    info.progress = progress;
    info.startPosition = start;
    info.endPosition = end;
    info.lengthSeconds = length;
    return info;
}
} // namespace

TEST_F (EditorTest, KeyContentShowsTheMappedItem)
{
    const int tone = addToneFile ("tone.wav");
    auto& e = makeEditor();
    auto& keys = e.topComponent->keyboard->keys;

    struct Case
    {
        const char* name;
        // False leaves the key without an action and skips the colour check, as an unmapped key
        // has no expected colour here.
        bool mapped;
        PlayPlanAction action;
        juce::uint32 colour;
        juce::String caption;
        bool nonSample;
        int audioId;
        bool playOnce;
    };

    // The index of a case is also the index of its key. The waits before and after the loop look
    // at keys[1], so "described sample" has to stay second.
    const Case cases[] = {
        { "nothing", false, PlayPlanAction (PlayPlanAction::UndefinedAction), 0, "", false, -1, false },
        { "described sample", true, item (PlayPlanAction::PlaySampleAction, "Intro", tone, PlayPlanAction::PlayOnce),
          0xff102030, "Intro", false, tone, true },
        { "sample named by its file", true, item (PlayPlanAction::PlaySampleAction, {}, tone, PlayPlanAction::LoopToggle),
          0xffa0b0c0, "tone", false, tone, false },
        { "sample of an unknown file", true, item (PlayPlanAction::PlaySampleAction, {}, 999, PlayPlanAction::PlayOnce),
          0xff00ff00, "not_found", false, 999, true },
        { "stop all", true, item (PlayPlanAction::StopAllNowAction, {}), 0xffccc59c, "Stop all now", true, -1, false },
        { "described queue trigger", true, item (PlayPlanAction::TriggerQueueAction, "Next cue"), 0xffffa500, "Next cue",
          true, -1, false },
    };

    for (int i = 0; i < (int) std::size (cases); ++i)
        if (cases[i].mapped)
            map (keys[i]->getTrigger(), cases[i].action, juce::Colour (cases[i].colour));

    // The mapping's change message reaches the editor, which refreshes every key.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return keys[1]->getCaption() == "Intro"; }));

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        const auto& key = *keys[i];
        EXPECT_EQ (key.getCaption(), c.caption);
        EXPECT_EQ (key.isNonSampleAction(), c.nonSample);
        EXPECT_EQ (key.getAudioItemId(), c.audioId);
        EXPECT_EQ (key.isPlayModeOnce(), c.playOnce);

        if (c.mapped)
            EXPECT_EQ (key.getItemColour(), juce::Colour (c.colour));
    }

    // A removed item leaves an empty caption and the colour as it was.
    project().getKeyMapping().removeActionOfTrigger (keys[1]->getTrigger());
    // The removal also needs the message loop to run before the key shows it, hence a wait and not
    // a direct check.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return keys[1]->getCaption().isEmpty(); }));
    EXPECT_EQ (keys[1]->getAudioItemId(), -1);
    EXPECT_EQ (keys[1]->getItemColour(), juce::Colour (0xff102030));
}

TEST_F (EditorTest, KeyPlayStateFromTheVoiceSnapshot)
{
    auto& e = makeEditor();
    auto& key = *e.topComponent->keyboard->keys[3];
    const auto trigger = key.getTrigger();
    // Stands for a voice of some other key: the update must neither show it nor take it out of the
    // list.
    const Trigger other (1, 190);

    struct Case
    {
        const char* name;
        std::vector<VxLib::AudioPool::PlayingVoiceInfo> voices;
        bool playOnce;
        // Position and length are -1 when the key has no voice, while the level is then 1.
        float position, length, level;
        bool playing, pause, looping;
        // The update removes the voice it used from the list passed in, so this is the size
        // expected after the call.
        size_t voicesLeft;
    };

    // Attack 0.8 and release 0.3 give the expected level of 0.5, the difference of the two.
    auto enveloped = voice (trigger, 0.5f);
    enveloped.attackProgress = 0.8f;
    enveloped.releaseProgress = 0.3f;
    enveloped.looping = true;

    // Position and length count within the section once it is reached. With 0.25 to 0.75 of ten
    // seconds the length is 5, and progress 0.5 gives (0.5 - 0.25) / 0.5 = 0.5. Progress 0.9 would
    // give 1.3 and is held at 1. Progress 0.1 lies before the section, so the whole file counts:
    // position 0.1, length 10.
    const Case cases[] = {
        { "no voice", { voice (other, 0.5f) }, false, -1.0f, -1.0f, 1.0f, false, false, false, 1 },
        { "inside the section", { voice (trigger, 0.5f, 0.25, 0.75) }, false, 0.5f, 5.0f, 1.0f, true, true, false, 0 },
        { "before the section", { voice (trigger, 0.1f, 0.25, 0.75) }, false, 0.1f, 10.0f, 1.0f, true, true, false, 0 },
        { "past the section end", { voice (trigger, 0.9f, 0.25, 0.75) }, false, 1.0f, 5.0f, 1.0f, true, true, false, 0 },
        { "whole file, play once", { voice (trigger, 0.25f) }, true, 0.25f, 10.0f, 1.0f, true, false, false, 0 },
        { "envelope and loop", { enveloped }, false, 0.5f, 10.0f, 0.5f, true, true, true, 0 },
        { "two voices: the first", { voice (other, 0.9f), voice (trigger, 0.2f), voice (trigger, 0.7f) }, false, 0.2f,
          10.0f, 1.0f, true, true, false, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Play-once is read from the key, not the voice: a playing key shows pause unless it is
        // play-once. File id 7 is what the load progress check below relies on.
        key.setContent ("x", false, 7, c.playOnce);
        // A fresh copy, because the update shortens the list and the cases are const.
        auto voices = c.voices;
        e.updateKeyPlayState (key, voices, {});

        const auto& state = key.getPlayState();
        EXPECT_FLOAT_EQ (state.playPosition, c.position);
        EXPECT_FLOAT_EQ (state.playLength, c.length);
        EXPECT_FLOAT_EQ (state.envelopeLevel, c.level);
        EXPECT_EQ (state.showPlaySymbol, c.playing);
        EXPECT_EQ (state.showPauseSymbol, c.pause);
        EXPECT_EQ (state.showStopSymbol, ! c.pause);
        EXPECT_EQ (state.pauseInverted, c.looping);
        EXPECT_FLOAT_EQ (state.loadProgress, -1.0f);
        // Has to stop the test on a mismatch, since voices[1] is read next.
        ASSERT_EQ (voices.size(), c.voicesLeft);

        if (c.voicesLeft == 2)
            EXPECT_FLOAT_EQ (voices[1].progress, 0.7f);  // the second voice stays for the next key
    }

    // Load progress follows the key's file.
    const std::vector<VxLib::AudioPool::ItemLoadingProgress> loading { { 5, 0.9f }, { 7, 0.25f }, { 7, 0.5f } };
    std::vector<VxLib::AudioPool::PlayingVoiceInfo> none;
    // The key still holds file 7. The entry for file 5 is passed over, and of the two for file 7
    // the first, 0.25, counts.
    e.updateKeyPlayState (key, none, loading);
    EXPECT_FLOAT_EQ (key.getPlayState().loadProgress, 0.25f);
    // File 8 is not in the loading list, so the progress must go back to -1 and not keep the 0.25.
    key.setContent ("x", false, 8, false);
    e.updateKeyPlayState (key, none, loading);
    EXPECT_FLOAT_EQ (key.getPlayState().loadProgress, -1.0f);
}

TEST_F (EditorTest, RefreshTickServesKeysFromARealVoice)
{
    // 44100 * 4 samples at 44100 Hz last four seconds, the play length expected below.
    const int tone = addToneFile ("long.wav", 2, 44100 * 4);
    auto& e = makeEditor();
    auto& key = *e.topComponent->keyboard->keys[10];
    map (key.getTrigger(), item (PlayPlanAction::PlaySampleAction, {}, tone, PlayPlanAction::PlayOnce), juce::Colours::red);
    // The key must know its file before the voice starts and the tick reads it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return key.getAudioItemId() == tone; }));

    const auto entry = project().getKeyMapping().getActionForTrigger (key.getTrigger());
    project().getAudioPool().executePlayPlanAction (entry.action, key.getTrigger(), 44100.0);
    // Called by hand, so the state is up to date on return and no timer has to fire.
    e.timerCallback();
    EXPECT_TRUE (key.getPlayState().showPlaySymbol);
    EXPECT_GE (key.getPlayState().playPosition, 0.0f);
    EXPECT_NEAR (key.getPlayState().playLength, 4.0f, 0.01f);
    // The neighbouring key shows that one voice marks its own key alone.
    EXPECT_FALSE (e.topComponent->keyboard->keys[11]->getPlayState().showPlaySymbol);
}

TEST_F (EditorTest, QueueAutoResetFollowsTheClock)
{
    auto& e = makeEditor();
    addQueues (2);
    juce::int64 offsetMs = 0;
    // Captures the offset by reference, so each assignment below moves the clock the editor sees.
    e.clockMs = [&offsetMs] { return juce::Time::currentTimeMillis() + offsetMs; };

    auto& queues = project().getQueues();
    queues[0]->setAutoReset (3);
    queues[1]->setAutoReset (Queue::noAutoReset);

    // Any position but 0 would do: a reset is visible as the return to 0.
    for (auto* queue : queues)
        queue->getPosition().set (5);

    struct Step
    {
        juce::int64 offsetMs;
        int firstPosition;
    };

    // The first tick delivers the change and stamps it; the reset comes once more than
    // three seconds have passed.
    for (const auto step : { Step { 0, 5 }, Step { 2000, 5 }, Step { 2900, 5 }, Step { 3500, 0 } })
    {
        // Offsets count from real time and do not add up from step to step. At 2900 the test has
        // 100 ms to spare before the three seconds are over.
        offsetMs = step.offsetMs;
        e.timerCallback();
        EXPECT_EQ (queues[0]->getCurrentPosition(), step.firstPosition) << step.offsetMs;
        EXPECT_EQ (queues[1]->getCurrentPosition(), 5) << step.offsetMs;
    }

    // Far beyond any delay used above, the queue without auto-reset still keeps its position.
    offsetMs = 100000;
    e.timerCallback();
    EXPECT_EQ (queues[1]->getCurrentPosition(), 5);
}

TEST_F (EditorTest, SelectionMarksKeysAndQueueEntries)
{
    auto& e = makeEditor();
    // Owns the entries; the plain array beside it just lends their pointers to the call under
    // test.
    juce::OwnedArray<Pk_keyb> entries;
    juce::Array<Pk_keyb*> list;

    for (int i = 0; i < 4; ++i)
    {
        auto* entry = entries.add (new Pk_keyb (*services, &e));
        entry->setTrigger (Trigger (3, 20000 + i));
        list.add (entry);
    }

    juce::SortedSet<juce::int64> selection;
    selection.add (Trigger (3, 20001).getTriggerId());
    selection.add (Trigger (3, 20003).getTriggerId());
    selection.add (Trigger (1, 20001).getTriggerId());  // same code, other type
    MainEditor::showSelectedQueueEntries (list, selection);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (entries[i]->isSelected(), i == 1 || i == 3) << i;

    // With neither add nor range, each call replaces the selection, so selecting key 6 must also
    // clear the mark on key 4.
    e.selectTrigger (e.topComponent->keyboard->keys[4]->getTrigger(), false, false);
    EXPECT_TRUE (e.topComponent->keyboard->keys[4]->isSelected());
    e.selectTrigger (e.topComponent->keyboard->keys[6]->getTrigger(), false, false);
    EXPECT_FALSE (e.topComponent->keyboard->keys[4]->isSelected());
    EXPECT_TRUE (e.topComponent->keyboard->keys[6]->isSelected());
    // The set used for the queue entries above is a local one, so the shared selection holds just
    // the last key.
    EXPECT_EQ (services->selection.size(), 1);
}
