// Every edit of the item property editor: the field it writes, its undo step and what it
// does to a voice of the item that is sounding, heard in audio rendered by the player.

#include "ItemEditorTestSupport.h"

#include <cmath>

using namespace plakoris::test;
using VxLib::PlayPlanAction;
using VxLib::Trigger;
using VxLib::TriggerAction;

namespace
{
// What the audio comparison at the end of the test expects of a row: none asks for two renders
// that are equal sample for sample, changes asks for at least one sample that differs. Fields that
// matter to a start or to other items, such as the pre-delay or the mute group, are expected to
// leave the running voice alone.
enum class Effect
{
    none,    // the voice sounds as it would without the edit
    changes  // the voice sounds otherwise from the edit on
};

// Indices into the tab bar as it stands for a "Play sample" item. Other action types have other
// tabs at these indices, so the "trigger queue" row passes a plain 0 for the first tab of its own
// layout.
enum Tab
{
    playbackTab = 0,
    waveformTab = 1,
    routingTab = 2,
    clickTab = 3,
    appearanceTab = 4,
    midiTab = 5
};

// Also the length of the buffers handed to the heard checks, which must stay longer than the tail
// that tailRms measures.
constexpr int blocksAfterEdit = 110; // 1.28 s: past the loop point and two clicks at 120 bpm

// Level of the last 8192 samples of a channel. Measuring at the end leaves out the transition
// right after the edit, so a ratio such as 0.1 for -20 dB can be checked tightly. The buffer must
// hold at least 8192 samples, or the start index turns negative.
float tailRms (const juce::AudioBuffer<float>& audio, int channel)
{
    constexpr int tail = 8192;
    return audio.getRMSLevel (channel, audio.getNumSamples() - tail, tail);
}

// One fixture object serves the whole table: the same trigger, tone file and queue are used again
// by every row. What keeps rows apart is run(), which maps a fresh item each time and removes the
// voice at its end.
struct ItemEditorEdits : public ItemEditorTest
{
    // The rows are written as positional aggregates, so the order of these fields is part of the
    // table. The last two have defaults and may be left out; a row that needs releaseAfterEdit
    // without a heard check has to pass nullptr for heard first.
    struct Row
    {
        const char* what;
        // Alters the item before it is mapped, in the control run as well as in the edited one;
        // null keeps the plain looping item. It makes an edit audible where the defaults would
        // hide it: an attack of 2.0 s is still rising throughout the 1.28 s render, so cutting it
        // to 0 shows.
        std::function<void (PlayPlanAction&)> base;
        int tab;
        // Gets the fixture too, for rows that need the created queue's id or the pool's playing
        // voices.
        std::function<void (ItemEditorEdits&, QCellEditor&)> edit;
        // Looks at the mapped entry after the edited run; null skips the check.
        std::function<bool (const TriggerAction&)> written;
        const char* undo; // null: the edit files no step
        // True where the edit leaves its undo step pending, as faders and handles do; the test
        // then has to file the step before it can read the description. False where the
        // description must be there straight after the edit.
        bool deferred;
        Effect effect;
        // Takes the edited audio first and the control second. It runs in addition to the sample
        // comparison and says how the sound must differ, not just that it does.
        std::function<void (const juce::AudioBuffer<float>& edited, const juce::AudioBuffer<float>& control)> heard = nullptr;
        // Stops the voice after the edit in both runs. A release time can't be heard while the
        // voice goes on looping, so the two fade-out rows need this.
        bool releaseAfterEdit = false;
    };

    // The file and the trigger are member initialisers and so exist before this body runs. The
    // final wait lets the pool finish loading the tone; a voice started earlier might have no
    // samples to play.
    ItemEditorEdits()
    {
        preparePlayer();
        makeItemEditor (900, 900);
        queueId = project().createQueue ("target");
        runMessageLoopUntil ([this] { return pool().getLoadingProgress().empty(); });
    }

    // Sets a finite value by default. The "volume at the bottom" row passes the minus infinity
    // flag itself, because there the flag and not the number carries the meaning.
    static void setFader (VxLib::Fader& fader, double value, bool minusInfinity = false)
    {
        fader.setValue ({ value, minusInfinity }, true);
    }

    // The editor takes over the new tab while messages are dispatched, so an edit made without the
    // wait could meet controls that are not yet shown.
    void showTab (int index)
    {
        itemEditor->getTabs().setCurrentTabIndex (index);
        runMessageLoopUntil ([this, index] { return itemEditor->getCurrentTab() == index; });
    }

    /** Maps the row's item, starts its voice, renders a little, applies the edit (or not),
        and renders on; returns the audio after the edit. */
    juce::AudioBuffer<float> run (const Row& row, bool applyEdit)
    {
        // A looping item keeps sounding past the end of its file, so there is still a voice to
        // compare at the end of the render.
        auto item = sampleItem (toneFile, PlayPlanAction::LoopToggle);

        // The base may replace the item altogether, as the "trigger queue" row does, which is why
        // the action type is tested again below before a voice is started.
        if (row.base != nullptr)
            row.base (item);

        // Mapping the same trigger again overwrites what the edit of an earlier row wrote, so
        // every run starts from the row's own item.
        map (key, item, juce::Colours::red);
        selectAndShow (key);
        showTab (row.tab);
        runMessageLoopFor (30);
        project().beginUndoStep(); // files what the set-up left pending

        // An item of another type starts no voice here. For the "trigger queue" row the two
        // renders are therefore compared without a sounding sample.
        if (item.atype == PlayPlanAction::PlaySampleAction)
            pool().executePlayPlanAction (item, key, rate);

        // Gets the voice going before the edit, so that the edit has to reach a voice already
        // playing and can't be picked up at its start.
        render (2);

        // The one difference between the two runs. Any other step that depended on applyEdit would
        // show up in the sample comparison and be blamed on the edit.
        if (applyEdit)
            row.edit (*this, *itemEditor);

        // Change messages and other posted updates are delivered here, before the next block is
        // rendered. The control run waits as well, to keep both runs alike.
        runMessageLoopFor (30);

        if (row.releaseAfterEdit)
            pool().stopVoicesOfTrigger (key, false);

        // Holds the blocks rendered after the edit and none of those before it, so sample 0 is the
        // first one the edit can influence.
        juce::AudioBuffer<float> audio (numChannels, blocksAfterEdit * blockSize);

        for (int b = 0; b < blocksAfterEdit; ++b)
        {
            const auto block = render();

            // Block b goes to sample b * blockSize of the same channel, so the blocks join without
            // gaps into one continuous recording.
            for (int ch = 0; ch < numChannels; ++ch)
                audio.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }

        // A looping voice would otherwise play on into the next run and be mixed with its audio.
        pool().removeVoicesOfTrigger (key);

        // Clicks ring on after their voice; the next run starts in silence.
        for (int b = 0; b < 200; ++b)
            if (render().getMagnitude (0, blockSize) == 0.0f)
                break;

        return audio;
    }

    // Used for mapping, selecting, starting and stopping, and for reading the entry back after the
    // edit; all of these have to name the same trigger.
    const Trigger key = Trigger::forKey (5);
    int toneFile = addToneFile ("tone.wav", 1, 44100);
    // Holds -1 until the constructor body has created the queue.
    int queueId = -1;
};

// Makes the clicks audible at 0 dB, so that edits of the click track have something to change. The
// tempo is left alone; the "signature" row raises it to 240 itself, which packs more beats into
// the render and lets a different bar length show.
void clickTrackOn (PlayPlanAction& item)
{
    item.metronome.on = true;
    item.metronome.volume = 0.0;
    item.metronome.volumeIsMinusInfinity = false;
}

// Leaves room outside and inside the loop for the cross-fade handles. With the start at 0.1, a
// handle dragged to 0.0 gives a fade of 0.1 - 0.0 = 0.1; with the end at 0.9, a handle dragged to
// 0.7 gives 0.9 - 0.7 = 0.2.
void loopSection (PlayPlanAction& item)
{
    item.startPosition = 0.1;
    item.endPosition = 0.9;
}

// Calls the given getter on the editor's waveform view, so one helper serves all the handles. The
// view has to show the item already, as the getter returns a pointer and this function hands out a
// reference to what it points at.
VxLib::CuePoint& cue (QCellEditor& e, VxLib::CuePoint* (VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters::*get)() const noexcept)
{
    auto* point = ((*e.waveformView).*get)();
    jassert (point != nullptr);
    return *point;
}

// Moving the point alone tells no one, so the change message has to follow. JUCE delivers such
// messages through the message loop, which means the item is written while run() waits and not
// inside this call.
void drag (VxLib::CuePoint& point, double position)
{
    point.setCuePosition (position);
    point.sendChangeMessage();
}

// Absolute difference with the limit included. The small default suits values that are stored as
// given; rows whose fader reaches its value less exactly pass 0.01.
bool near (double a, double b, double tolerance = 1.0e-6)
{
    return std::abs (a - b) <= tolerance;
}
} // namespace

// Each row is run twice on the same trigger, without and with its edit. The mapped entry and the
// undo description are read after the second run, and the two recordings are then compared.
TEST_F (ItemEditorEdits, EveryControlWritesItsFieldFilesItsUndoStepAndReachesTheSoundingVoice)
{
    using View = VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters;

    // Shared by the patch bay and the matrix rows, which both cut the way into output 0 and keep
    // the one into output 1: the left side has to fall silent while the right keeps the level of
    // the control.
    const auto leftSilent = [] (const auto& edited, const auto& control)
    {
        EXPECT_LT (tailRms (edited, 0), 1.0e-4f);
        EXPECT_NEAR (tailRms (edited, 1), tailRms (control, 1), 1.0e-3f);
    };

    // Several combo boxes use ids that differ from the value they write, so the expected field is
    // not the id in the edit. Trigger group id 3 stores group 2, because id 1 is "none"; a queue
    // is chosen by its id plus 1000; and the mute group text "none" stores -1. Faders are checked
    // against the number they were set to. For the fade-out handle the release is the distance
    // past the end of the item: 1.5 - 1.0 = 0.5.
    const Row rows[] = {
        { "play mode", nullptr, playbackTab,
          [] (auto&, QCellEditor& e) { e.playModeCombo->setSelectedId (PlayPlanAction::LoopWhileHeld, juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.playMode == PlayPlanAction::LoopWhileHeld; },
          "change play-mode", false, Effect::none },
        { "queue behaviour", nullptr, playbackTab,
          [] (auto&, QCellEditor& e) { e.queueBehaviourCombo->setSelectedId (2, juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.queueBehaviour == 2; }, "change queue-behaviour", false, Effect::none },
        { "mute group 3", nullptr, playbackTab,
          [] (auto&, QCellEditor& e) { e.muteGroupCombo->setText ("3", juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.muteGroup == 3; }, "change mute-group", false, Effect::none },
        { "mute group none", [] (auto& i) { i.muteGroup = 2; }, playbackTab,
          [] (auto&, QCellEditor& e) { e.muteGroupCombo->setText ("none", juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.muteGroup == -1; }, "change mute-group", false, Effect::none },
        { "trigger group", nullptr, playbackTab,
          [] (auto&, QCellEditor& e) { e.triggerGroupCombo->setSelectedId (3, juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.triggerGroup == 2; }, "change trigger-mode", false, Effect::none },
        { "signature", [] (auto& i) { clickTrackOn (i); i.metronome.bpm = 240.0; }, clickTab,
          [] (auto&, QCellEditor& e) { e.signatureCombo->setSelectedId (2, juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.metronome.bar == 2; }, "click-track signature", false, Effect::changes },
        { "beat", clickTrackOn, clickTab,
          [] (auto&, QCellEditor& e) { e.beatCombo->setSelectedId (8, juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.metronome.beat == 8; }, "click-track beat", false, Effect::changes },
        { "trigger queue", [] (auto& i) { i = PlayPlanAction (PlayPlanAction::TriggerQueueAction); }, 0,
          [] (auto& f, QCellEditor& e) { e.triggerQueueCombo->setSelectedId (f.queueId + 1000, juce::sendNotificationSync); },
          nullptr, "trigger queue selection", false, Effect::none },
        { "midi channel", nullptr, midiTab,
          [] (auto&, QCellEditor& e) { e.midiChannelCombo->setSelectedId (5, juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.midiNote.channelNumber == 5; }, "midi channel", false, Effect::none },
        { "volume -20 dB", nullptr, playbackTab, [] (auto&, QCellEditor& e) { setFader (*e.volumeFader, -20.0); },
          [] (const TriggerAction& t) { return near (t.action.volume, -20.0, 0.01) && ! t.action.volumeIsMinusInfinity; },
          "change volume", true, Effect::changes,
          [] (const auto& edited, const auto& control) { EXPECT_NEAR (tailRms (edited, 0) / tailRms (control, 0), 0.1f, 0.002f); } },
        { "volume at the bottom", nullptr, playbackTab, [] (auto&, QCellEditor& e) { e.volumeFader->setValue ({ 0.0, true }, true); },
          [] (const TriggerAction& t) { return t.action.volumeIsMinusInfinity; }, "change volume", true, Effect::changes,
          [] (const auto& edited, const auto&) { EXPECT_EQ (tailRms (edited, 0), 0.0f); EXPECT_EQ (tailRms (edited, 1), 0.0f); } },
        { "click volume", clickTrackOn, clickTab, [] (auto&, QCellEditor& e) { setFader (*e.clickVolumeFader, -20.0); },
          [] (const TriggerAction& t) { return near (t.action.metronome.volume, -20.0, 0.01); }, "change click track volume", true,
          Effect::changes },
        { "click offset", clickTrackOn, clickTab, [] (auto&, QCellEditor& e) { setFader (*e.clickOffsetFader, 0.25); },
          [] (const TriggerAction& t) { return near (t.action.metronome.offset, 0.25, 0.01); }, "change offset", true, Effect::changes },
        { "fade-in fader", [] (auto& i) { i.attackTime = 2.0; }, playbackTab, [] (auto&, QCellEditor& e) { setFader (*e.fadeInFader, 0.0); },
          [] (const TriggerAction& t) { return t.action.attackTime == 0.0; }, "change attack", true, Effect::changes },
        { "fade-out fader", nullptr, playbackTab, [] (auto&, QCellEditor& e) { setFader (*e.fadeOutFader, 1.0); },
          [] (const TriggerAction& t) { return near (t.action.releaseTime, 1.0, 0.01); }, "change release", true, Effect::changes,
          nullptr, true },
        { "pitch", nullptr, playbackTab, [] (auto&, QCellEditor& e) { setFader (*e.pitchFader, 2.0); },
          [] (const TriggerAction& t) { return near (t.action.pitch, 2.0, 1.0e-6); }, "change pitch", true, Effect::changes },
        { "pan", nullptr, playbackTab, [] (auto&, QCellEditor& e) { setFader (*e.panFader, 1.0); },
          [] (const TriggerAction& t) { return t.action.pan == 1.0; }, "change pan", true, Effect::changes,
          [] (const auto& edited, const auto&) { EXPECT_LT (tailRms (edited, 0), 1.0e-4f); EXPECT_GT (tailRms (edited, 1), 0.1f); } },
        { "routing patch bay", nullptr, routingTab,
          [] (auto&, QCellEditor& e) { e.routingPatchBay->removeConnection ({ 1, 0, 2, 0 }); e.routingPatchBay->sendChangeMessage(); },
          [] (const TriggerAction& t) { return t.action.routing.getGain (0, 0) == 0.0f && t.action.routing.getGain (0, 1) == 1.0f; },
          "channel routing", true, Effect::changes, leftSilent },
        { "matrix", nullptr, routingTab, [] (auto&, QCellEditor& e) { e.matrixEditor->applyMenuChoice ({ 0, 0 }, 1); },
          [] (const TriggerAction& t) { return t.action.routing.getGain (0, 0) == 0.0f && t.action.routing.getGain (0, 1) == 1.0f; },
          "channel matrix", true, Effect::changes, leftSilent },
        { "click routing patch bay", clickTrackOn, clickTab,
          [] (auto&, QCellEditor& e) { e.clickRoutingPatchBay->removeConnection ({ 1, 0, 2, 1 }); e.clickRoutingPatchBay->sendChangeMessage(); },
          [] (const TriggerAction& t) { return t.action.metronome.mixConfig.getGain (0, 1) == 0.0f; }, "click-track routing", true,
          Effect::changes },
        { "low cut", nullptr, playbackTab, [] (auto&, QCellEditor& e) { setFader (*e.lowCutFader, 0.8); },
          [] (const TriggerAction& t) { return near (t.action.highPassFrequency, 0.8, 1.0e-6); }, "change high pass filter", true,
          Effect::changes,
          [] (const auto& edited, const auto& control) { EXPECT_LT (tailRms (edited, 0), 0.01f * tailRms (control, 0)); } },
        { "high cut", nullptr, playbackTab, [] (auto&, QCellEditor& e) { setFader (*e.highCutFader, 0.3); },
          [] (const TriggerAction& t) { return near (t.action.lowPassFrequency, 0.3, 1.0e-6); }, "change low pass filter", true,
          Effect::changes,
          [] (const auto& edited, const auto& control) { EXPECT_LT (tailRms (edited, 0), 0.2f * tailRms (control, 0)); } },
        { "click treble", clickTrackOn, clickTab, [] (auto&, QCellEditor& e) { setFader (*e.clickTrebleFader, 0.3); },
          [] (const TriggerAction& t) { return near (t.action.metronome.lowPassFrequency, 0.3, 1.0e-6); }, "change click track filter",
          true, Effect::changes },
        { "pre-delay", nullptr, playbackTab, [] (auto&, QCellEditor& e) { setFader (*e.preDelayFader, 2.0); },
          [] (const TriggerAction& t) { return near (t.action.preDelay, 2.0, 1.0e-6); }, "change pre-delay", true, Effect::none },
        { "loop x-fade fader", loopSection, playbackTab, [] (auto&, QCellEditor& e) { setFader (*e.loopCrossFadeFader, 0.2); },
          [] (const TriggerAction& t) { return near (t.action.xFadeTime, 0.2, 0.01); }, "x-fade", true, Effect::changes },
        { "midi note", nullptr, midiTab, [] (auto&, QCellEditor& e) { e.midiNoteChooser->handleNoteOn (nullptr, 1, 64, 1.0f); },
          [] (const TriggerAction& t) { return t.action.midiNote.noteNumber == 64; }, "change midi-note", true, Effect::none },
        { "left locator", nullptr, waveformTab, [] (auto&, QCellEditor& e) { drag (cue (e, &View::getLeftLocator), 0.25); },
          [] (const TriggerAction& t) { return t.action.startPosition == 0.25; }, "left locator", true, Effect::changes },
        { "right locator", nullptr, waveformTab, [] (auto&, QCellEditor& e) { drag (cue (e, &View::getRightLocator), 0.5); },
          [] (const TriggerAction& t) { return t.action.endPosition == 0.5; }, "right locator", true, Effect::changes },
        { "fade-in handle", [] (auto& i) { i.attackTime = 2.0; }, waveformTab,
          [] (auto&, QCellEditor& e) { drag (cue (e, &View::getFadeInHandle), 0.1); },
          [] (const TriggerAction& t) { return near (t.action.attackTime, 0.1); }, "fade-in", true, Effect::changes },
        { "fade-out handle", nullptr, waveformTab, [] (auto&, QCellEditor& e) { drag (cue (e, &View::getFadeOutHandle), 1.5); },
          [] (const TriggerAction& t) { return near (t.action.releaseTime, 0.5); }, "fade out", true, Effect::changes, nullptr, true },
        { "x-fade handle before the start", loopSection, waveformTab,
          [] (auto&, QCellEditor& e) { drag (cue (e, &View::getCrossFadeStartHandle), 0.0); },
          [] (const TriggerAction& t) { return near (t.action.xFadeTime, 0.1); }, "x-fade left", true, Effect::changes },
        { "x-fade handle before the end", loopSection, waveformTab,
          [] (auto&, QCellEditor& e) { drag (cue (e, &View::getCrossFadeEndHandle), 0.7); },
          [] (const TriggerAction& t) { return near (t.action.xFadeTime, 0.2); }, "x-fade right", true, Effect::changes },
        { "play-position marker", nullptr, waveformTab,
          [] (auto& f, QCellEditor& e)
          {
              // Hands the sounding voice to the editor directly, so that its marker exists at this
              // moment and need not be awaited.
              e.showPlayPositions (f.pool().getPlayingVoicesInfo());
              auto* layer = e.waveformView->getCueLayer();
              // Guards the index used next. Inside a lambda a failed ASSERT leaves just the
              // lambda, so the row would go on and fail its later checks as well.
              ASSERT_EQ (layer->getNumCuePoints(), 7);
              // The last of the seven points is the marker of the voice. Dragging it moves the
              // playback and not the item, so the row expects the start and end positions to keep
              // their values 0.0 and 1.0.
              drag (*layer->getCuePoint (6), 0.6);
          },
          [] (const TriggerAction& t) { return t.action.startPosition == 0.0 && t.action.endPosition == 1.0; }, nullptr, true,
          Effect::changes },
        { "click on", [] (auto& i) { clickTrackOn (i); i.metronome.on = false; }, clickTab,
          [] (auto&, QCellEditor& e) { e.clickOnToggle->setToggleState (true, juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.metronome.on; }, "change Click-Track on/off", false, Effect::changes },
        { "constant power", [] (auto& i) { loopSection (i); i.xFadeTime = 0.2; }, playbackTab,
          [] (auto&, QCellEditor& e) { e.constantPowerToggle->setToggleState (true, juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.xFadeConstantPower; }, "change Fade type", false, Effect::changes },
        { "midi on", nullptr, midiTab, [] (auto&, QCellEditor& e) { e.midiOnToggle->setToggleState (true, juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.midiNote.on; }, "change Midi on/off", false, Effect::none },
        { "bpm", clickTrackOn, clickTab, [] (auto&, QCellEditor& e) { e.bpmLabel->setText ("240", juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.metronome.bpm == 240.0; }, "change bpm", false, Effect::changes },
        { "description", nullptr, appearanceTab,
          [] (auto&, QCellEditor& e) { e.descriptionLabel->setText ("intro", juce::sendNotificationSync); },
          [] (const TriggerAction& t) { return t.action.textDesc == "intro"; }, "change description", false, Effect::none },
    };

    for (const auto& row : rows)
    {
        // Names the row in every failure message below, as all rows share the same EXPECT lines.
        SCOPED_TRACE (row.what);
        // The control has to come first. Each run maps the item anew, so a control run after the
        // edit would wipe out the entry and the undo state that the checks below read.
        const auto control = run (row, false);
        const auto before = project().getUndoDescription();
        const auto edited = run (row, true);

        // The voice has been removed by now, but the mapping still holds what the edit wrote.
        if (row.written != nullptr)
            EXPECT_TRUE (row.written (entry (key)));

        // A deferred step has no description on the undo stack until it is filed. Starting a new
        // step files it, and this must happen before the description is read.
        if (row.deferred)
        {
            EXPECT_TRUE (project().isDeferredUndoStepPending());
            project().beginUndoStep();
        }

        if (row.undo != nullptr)
            EXPECT_EQ (project().getUndoDescription(), row.undo);
        else
            EXPECT_NE (project().getUndoDescription(), "change queue position");

        // Exact float equality is meant: both runs go through the same number of blocks from the
        // same start, so an edit that does not touch the voice leaves every sample identical. The
        // loops end at the first difference.
        bool same = true;

        for (int ch = 0; ch < numChannels && same; ++ch)
            for (int i = 0; i < edited.getNumSamples() && same; ++i)
                same = edited.getSample (ch, i) == control.getSample (ch, i);

        // Works in both directions: a row marked none fails if the voice changes, and a row marked
        // changes fails if the edit never reaches it.
        EXPECT_EQ (same, row.effect == Effect::none) << "the sounding voice";

        if (row.heard != nullptr)
            row.heard (edited, control);
    }
}
