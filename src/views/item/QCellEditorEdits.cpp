/*
 * Turns what the user does to a control into a change of the selected mapping entry and then into
 * a change of the voices already sounding. The listener callbacks fetch the selection, pass the
 * sender to a helper that recognises it, and end by refreshing the layout, except for a click on
 * the colour swatch. The helpers keep one order: the undo step is opened or announced first,
 * writeEntry comes second, and the pool is told last and only if the write succeeded.
 * buildContinuousEdits has to run before change messages arrive, because editFromChange looks the
 * sender up in its table. The timer polls the player's learn state and writes a learned note
 * through the same path.
 */
#include "views/item/QCellEditor.h"

#include "engine/player/MainProcessor.h"
#include "hosting/views/PatchBayMatrix.h"
#include "model/Project.h"

#include <cmath>

namespace
{
using VxLib::AudioPool;
using VxLib::PlayPlanAction;
using VxLib::Trigger;
using VxLib::TriggerAction;

// Converts decibels to a factor: -20 dB gives 10^(-1) = 0.1 and 0 dB gives 1. The lowest fader
// position has no finite decibel value, so its flag is tested first and yields exact silence.
float linearGainOf (const VxLib::FaderScale::Value& value)
{
    return value.minusInfinity ? 0.0f : (float) std::pow (10.0, value.value / 20.0);
}

// The cue is cast to its broadcaster base before the comparison, so that both sides are addresses
// of the same base object. The null test keeps a handle that does not exist from matching any
// sender.
bool isCue (const VxLib::CuePoint* cue, juce::ChangeBroadcaster* source)
{
    return cue != nullptr && static_cast<const juce::ChangeBroadcaster*> (cue) == source;
}
} // namespace

// Returns whether the mapping took the change. Callers rely on this to leave the sounding voices
// alone when the entry was not changed.
bool QCellEditor::writeEntry (Project& project, const Trigger& trigger, const std::function<void (TriggerAction&)>& change)
{
    return project.getKeyMapping().editActionForTrigger (trigger, change);
}

// Has the project update the cue positions of the entry's pool item. It passes -1.0 where
// showCuePositionsOfView passes the visible start of the view. An action without a pool item has a
// negative id and is skipped.
void QCellEditor::updateCues (Project& project, const TriggerAction& entry)
{
    const int poolId = VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters::poolIdOf (entry.action);

    if (poolId >= 0)
        project.updateCuePositionsOfPoolItem (poolId, -1.0);
}

// The caller decides the sign by the order of the positions. With 441000 samples at 44100 Hz,
// positions 0.25 and 0.20 give 0.05 * 441000 / 44100 = 0.5 s. The sample rate must not be zero;
// handleTime checks that before it calls.
double QCellEditor::handleSeconds (double laterPosition, double earlierPosition, int lengthInSamples, double sampleRate)
{
    const double seconds = (laterPosition - earlierPosition) * (double) lengthInSamples / sampleRate;
    // A handle dragged past its locator gives a negative distance, which becomes 0 here instead of
    // a negative fade time.
    return juce::jlimit (0.0, maxHandleSeconds, seconds);
}

juce::Colour QCellEditor::darkerLearnColour (juce::Colour base)
{
    // Multiplying by the reciprocal and casting truncates: a channel of 200 becomes 142.86 and is
    // stored as 142. The factor is below 1, so no channel can overflow its eight bits.
    constexpr float factor = 1.0f / learnDarkeningFactor;
    return juce::Colour ((juce::uint8) ((float) base.getRed() * factor), (juce::uint8) ((float) base.getGreen() * factor),
                         (juce::uint8) ((float) base.getBlue() * factor), base.getAlpha());
}

//==============================================================================
void QCellEditor::buildContinuousEdits()
{
    // Returns the fader's whole value, number and minus-infinity flag together, so that the volume
    // rows can store both.
    const auto fader = [] (VxLib::Fader& f) { return f.getValue(); };

    // The source pointers are taken now, so the controls must exist before this runs, and the
    // table must be rebuilt if one of them is replaced. The lambdas read their control when they
    // are called, so entry and voices get the value of that moment. A null liveUpdate means the
    // edit changes the entry without touching voices. The patch bay and the matrix editor both
    // write action.routing, so the later edit of the two replaces the earlier one. The cross-fade
    // row sets thenCues, because it also needs the cue positions updated.
    continuousEdits = {
        { volumeFader.get(), "change volume",
          [this, fader] (TriggerAction& e) { const auto v = fader (*volumeFader); e.action.volume = v.value; e.action.volumeIsMinusInfinity = v.minusInfinity; },
          [this, fader] (AudioPool& p, const Trigger& t) { p.setVoiceVolume (t, linearGainOf (fader (*volumeFader))); } },
        { clickVolumeFader.get(), "change click track volume",
          [this, fader] (TriggerAction& e) { const auto v = fader (*clickVolumeFader); e.action.metronome.volume = v.value; e.action.metronome.volumeIsMinusInfinity = v.minusInfinity; },
          [this, fader] (AudioPool& p, const Trigger& t) { const auto v = fader (*clickVolumeFader); p.setVoiceClickVolume (t, v.value, v.minusInfinity); } },
        { clickOffsetFader.get(), "change offset",
          [this, fader] (TriggerAction& e) { e.action.metronome.offset = fader (*clickOffsetFader).value; },
          [this, fader] (AudioPool& p, const Trigger& t) { p.setVoiceClickOffset (t, fader (*clickOffsetFader).value); } },
        { fadeInFader.get(), "change attack",
          [this, fader] (TriggerAction& e) { e.action.attackTime = fader (*fadeInFader).value; },
          [this, fader] (AudioPool& p, const Trigger& t) { p.setVoiceAttack (t, fader (*fadeInFader).value); } },
        { fadeOutFader.get(), "change release",
          [this, fader] (TriggerAction& e) { e.action.releaseTime = fader (*fadeOutFader).value; },
          [this, fader] (AudioPool& p, const Trigger& t) { p.setVoiceRelease (t, fader (*fadeOutFader).value); } },
        { pitchFader.get(), "change pitch",
          [this, fader] (TriggerAction& e) { e.action.pitch = fader (*pitchFader).value; },
          [this, fader] (AudioPool& p, const Trigger& t) { p.setVoicePitch (t, fader (*pitchFader).value); } },
        { panFader.get(), "change pan",
          [this, fader] (TriggerAction& e) { e.action.pan = juce::jlimit (-1.0, 1.0, fader (*panFader).value); },
          [this, fader] (AudioPool& p, const Trigger& t) { p.setVoicePan (t, juce::jlimit (-1.0, 1.0, fader (*panFader).value)); } },
        { routingPatchBay.get(), "channel routing",
          [this] (TriggerAction& e) { e.action.routing = VxLib::makeChannelMixerArray (*routingPatchBay); },
          [this] (AudioPool& p, const Trigger& t) { p.setVoiceChannelMatrix (t, VxLib::makeChannelMixerArray (*routingPatchBay)); } },
        { matrixEditor.get(), "channel matrix",
          [this] (TriggerAction& e) { e.action.routing = matrixEditor->getMatrix(); },
          [this] (AudioPool& p, const Trigger& t) { p.setVoiceChannelMatrix (t, matrixEditor->getMatrix()); } },
        { clickRoutingPatchBay.get(), "click-track routing",
          [this] (TriggerAction& e) { e.action.metronome.mixConfig = VxLib::makeChannelMixerArray (*clickRoutingPatchBay); },
          [this] (AudioPool& p, const Trigger& t) { p.setVoiceClickChannelMatrix (t, VxLib::makeChannelMixerArray (*clickRoutingPatchBay)); } },
        { lowCutFader.get(), "change high pass filter",
          [this, fader] (TriggerAction& e) { e.action.highPassFrequency = fader (*lowCutFader).value; },
          [this, fader] (AudioPool& p, const Trigger& t) { p.setVoiceHighPass (t, fader (*lowCutFader).value); } },
        { highCutFader.get(), "change low pass filter",
          [this, fader] (TriggerAction& e) { e.action.lowPassFrequency = fader (*highCutFader).value; },
          [this, fader] (AudioPool& p, const Trigger& t) { p.setVoiceLowPass (t, fader (*highCutFader).value); } },
        { clickTrebleFader.get(), "change click track filter",
          [this, fader] (TriggerAction& e) { e.action.metronome.lowPassFrequency = fader (*clickTrebleFader).value; },
          [this, fader] (AudioPool& p, const Trigger& t) { p.setVoiceClickLowPass (t, fader (*clickTrebleFader).value); } },
        { preDelayFader.get(), "change pre-delay",
          [this, fader] (TriggerAction& e) { e.action.preDelay = fader (*preDelayFader).value; },
          nullptr },
        { loopCrossFadeFader.get(), "x-fade",
          [this, fader] (TriggerAction& e) { e.action.xFadeTime = fader (*loopCrossFadeFader).value; },
          [this, fader] (AudioPool& p, const Trigger& t) { p.setVoiceCrossFadeTime (t, fader (*loopCrossFadeFader).value); },
          true },
        { midiNoteChooser.get(), "change midi-note",
          [this] (TriggerAction& e) { e.action.midiNote.noteNumber = midiNoteChooser->getChosenNote(); },
          nullptr },
    };
}

//==============================================================================
void QCellEditor::comboBoxChanged (juce::ComboBox* box)
{
    Selection selection;

    // Without exactly one selected trigger there is nothing to edit, and the layout is left as it
    // is.
    if (! getSingleSelection (selection))
        return;

    if (selection.entry != nullptr)
        editFromCombo (box, selection);

    // Runs whether or not something was written, so the controls are brought back in line with the
    // entry even after a refused edit.
    updateLayoutForAction (false);
}

void QCellEditor::buttonClicked (juce::Button* button)
{
    Selection selection;

    if (! getSingleSelection (selection))
        return;

    // A selected trigger without an entry ignores the click. This includes the learn button, so
    // learning can be started or cancelled here only while an entry is selected.
    if (selection.entry != nullptr)
        editFromButton (button, selection);

    updateLayoutForAction (false);
}

void QCellEditor::labelTextChanged (juce::Label* label)
{
    Selection selection;

    if (! getSingleSelection (selection))
        return;

    if (selection.entry != nullptr)
        editFromLabel (label, selection);

    updateLayoutForAction (false);
}

void QCellEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    Selection selection;

    if (! getSingleSelection (selection))
        return;

    // The swatch acts as a button: its message opens the popup and changes nothing in the entry,
    // so it is handled before the edits.
    if (source == colourSwatch.get())
    {
        // The popup's colour changes arrive as edits of their own; no relayout here.
        if (selection.entry != nullptr)
            openColourPopup (selection.entry->colour);

        return;
    }

    if (selection.entry != nullptr)
    {
        // The order goes from the view itself, whose message concerns the visible range, to the
        // table of controls, and last to the cue points inside the view. editFromCuePoint is
        // reached only if editFromChange did not know the sender.
        if (source == waveformView.get())
            showCuePositionsOfView (selection);
        else if (! editFromChange (source, selection))
            editFromCuePoint (source, selection);
    }

    updateLayoutForAction (false);
}

//==============================================================================
void QCellEditor::editFromCombo (juce::ComboBox* box, const Selection& selection)
{
    auto& project = *selection.project;
    const auto& trigger = selection.trigger;
    auto* pool = getPool();
    // The id is copied into the lambdas below, so the entry and the voices receive the same value
    // even if the box changes in between.
    const int id = box->getSelectedId();

    struct ComboEdit
    {
        juce::ComboBox* box;
        const char* description;
        std::function<void (TriggerAction&)> write;
        std::function<void (AudioPool&)> liveUpdate;
    };

    // The table is built for each call and used up before the function returns, which is why the
    // lambdas may hold the trigger by reference. Rows with a null liveUpdate have no call for
    // sounding voices. Queue ids are shifted by queueIdOffset in the box: list id 1003 stands for
    // queue 3.
    const ComboEdit comboEdits[] = {
        { playModeCombo.get(), "change play-mode", [id] (TriggerAction& e) { e.action.playMode = id; }, nullptr },
        { queueBehaviourCombo.get(), "change queue-behaviour", [id] (TriggerAction& e) { e.action.queueBehaviour = id; }, nullptr },
        { muteGroupCombo.get(), "change mute-group",
          [id] (TriggerAction& e) { e.action.muteGroup = PlayPlanAction::listIdToGroup (id); }, nullptr },
        { triggerGroupCombo.get(), "change trigger-mode",
          [id] (TriggerAction& e) { e.action.triggerGroup = PlayPlanAction::listIdToGroup (id); }, nullptr },
        { signatureCombo.get(), "click-track signature", [id] (TriggerAction& e) { e.action.metronome.bar = id; },
          [&trigger, id] (AudioPool& p) { p.setVoiceClickBar (trigger, id); } },
        { beatCombo.get(), "click-track beat", [id] (TriggerAction& e) { e.action.metronome.beat = id; },
          [&trigger, id] (AudioPool& p) { p.setVoiceClickBeat (trigger, id); } },
        { triggerQueueCombo.get(), "trigger queue selection",
          [id] (TriggerAction& e) { e.action.triggerQueueID = id - queueIdOffset; }, nullptr },
        { midiChannelCombo.get(), "midi channel", [id] (TriggerAction& e) { e.action.midiNote.channelNumber = id; }, nullptr },
    };

    for (const auto& edit : comboEdits)
    {
        // A box that is in no row falls through the loop, and nothing is written.
        if (edit.box != box)
            continue;

        // The scope must be open before the write, so that the change falls inside the undo step.
        // It stays open over the live update and the cue update until the function returns.
        const Project::ScopedUndo undo (project, edit.description);

        // Id 0 is no selection: it stands for no value.
        if (id == 0 || ! writeEntry (project, trigger, edit.write))
            return;

        if (pool != nullptr && edit.liveUpdate != nullptr)
            edit.liveUpdate (*pool);

        // A changed play mode also calls for new cue positions, except while the audio input tab
        // is shown. The entry used here is the one fetched before the edit, and it serves to find
        // the pool item.
        if (box == playModeCombo.get() && getShownCategoryId() != audioInput)
            updateCues (project, *selection.entry);

        return;
    }
}

void QCellEditor::editFromButton (juce::Button* button, const Selection& selection)
{
    // Learning is a state of the player and not a value of the entry, so this branch leaves before
    // an undo step is opened.
    if (button == midiLearnButton.get())
    {
        toggleMidiLearn();
        return;
    }

    auto& project = *selection.project;
    const auto& trigger = selection.trigger;
    auto* pool = getPool();
    // The toggle already shows its new state when the click arrives, so this is the value to
    // store, not the one to invert.
    const bool on = button->getToggleState();

    if (button == clickOnToggle.get())
    {
        const Project::ScopedUndo undo (project, "change Click-Track on/off");

        // The && makes the write come first: the pool is asked to switch the click only when the
        // entry has accepted the change.
        if (writeEntry (project, trigger, [on] (TriggerAction& e) { e.action.metronome.on = on; }) && pool != nullptr)
            pool->setVoiceClickOn (trigger, on);
    }
    else if (button == constantPowerToggle.get())
    {
        const Project::ScopedUndo undo (project, "change Fade type");

        if (writeEntry (project, trigger, [on] (TriggerAction& e) { e.action.xFadeConstantPower = on; }) && pool != nullptr)
            pool->setVoiceCrossFadeConstantPower (trigger, on);
    }
    else if (button == midiOnToggle.get())
    {
        const Project::ScopedUndo undo (project, "change Midi on/off");
        // There is no pool call here, so the switch changes the entry and leaves the sounding
        // voices as they are.
        writeEntry (project, trigger, [on] (TriggerAction& e) { e.action.midiNote.on = on; });
    }
}

void QCellEditor::editFromLabel (juce::Label* label, const Selection& selection)
{
    auto& project = *selection.project;
    const auto& trigger = selection.trigger;

    if (label == bpmLabel.get())
    {
        // The result is kept within minBpm and maxBpm: "1000" becomes 800, "0" becomes 0.1, and
        // "120" stays as typed. The voices receive the limited value too, so they match the entry.
        double bpm = label->getText().getDoubleValue();

        // Text that is no number (or NaN) reads as the slowest tempo.
        bpm = bpm >= minBpm ? juce::jmin (bpm, maxBpm) : minBpm;

        const Project::ScopedUndo undo (project, "change bpm");

        if (writeEntry (project, trigger, [bpm] (TriggerAction& e) { e.action.metronome.bpm = bpm; }))
            if (auto* pool = getPool())
                pool->setVoiceClickBpm (trigger, bpm);
    }
    else if (label == descriptionLabel.get())
    {
        const auto text = label->getText();
        const Project::ScopedUndo undo (project, "change description");
        writeEntry (project, trigger, [text] (TriggerAction& e) { e.action.textDesc = text; });
    }
}

// Returns true once the sender is recognised, even if the write fails. False tells the caller to
// try the cue points.
bool QCellEditor::editFromChange (juce::ChangeBroadcaster* source, const Selection& selection)
{
    auto& project = *selection.project;
    const auto& trigger = selection.trigger;

    // The selector exists only while its popup does, so the safe pointer is tested first. A null
    // pointer must not be compared with the sender as if it were a control.
    if (auto* selector = colourSelectorRef.getComponent(); selector != nullptr && source == selector)
    {
        // Stored colours are made fully opaque, whatever alpha the selector reports.
        const auto colour = selector->getCurrentColour().withAlpha ((juce::uint8) 0xff);
        project.addDeferredUndoEdit ("colour change");
        writeEntry (project, trigger, [colour] (TriggerAction& e) { e.colour = colour; });
        return true;
    }

    for (const auto& edit : continuousEdits)
    {
        if (edit.source != source)
            continue;

        // Announced before the write, like the scopes of the immediate edits. While a fader is
        // dragged, many messages arrive, and the deferred form joins them into one step.
        project.addDeferredUndoEdit (edit.description);

        // The sender was found, so the search ends with true although nothing changed. False would
        // send a fader on to the cue point code.
        if (! writeEntry (project, trigger, edit.write))
            return true;

        if (auto* pool = getPool(); pool != nullptr && edit.liveUpdate != nullptr)
            edit.liveUpdate (*pool, trigger);

        if (edit.thenCues)
            updateCues (project, *selection.entry);

        return true;
    }

    return false;
}

// Tells the locators, handles and play-position markers apart by address. Returns true if the
// sender is one of them, whether or not a value could be written.
bool QCellEditor::editFromCuePoint (juce::ChangeBroadcaster* source, const Selection& selection)
{
    auto& project = *selection.project;
    const auto& trigger = selection.trigger;
    auto* pool = getPool();
    auto& view = *waveformView;
    const int poolId = VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters::poolIdOf (selection.entry->action);

    // A missing locator or handle counts as position 0.0, the start of the file. The branches
    // below test the sender first, so a missing handle is not edited; the default matters for a
    // locator that serves as reference.
    const auto positionOf = [] (const VxLib::CuePoint* cue) { return cue != nullptr ? cue->getCuePosition() : 0.0; };
    const double left = positionOf (view.getLeftLocator());
    const double right = positionOf (view.getRightLocator());

    // The common path of the locator and handle edits. Both functions must be set when a pool
    // exists and the write succeeds, since liveUpdate is called without a test. It captures by
    // reference and must not outlive this call.
    const auto writeAndUpdate = [&] (const char* description, std::function<void (TriggerAction&)> write,
                                     std::function<void (AudioPool&)> liveUpdate, bool thenCues)
    {
        project.addDeferredUndoEdit (description);

        if (write == nullptr || ! writeEntry (project, trigger, write))
            return;

        if (pool != nullptr)
            liveUpdate (*pool);

        if (thenCues)
            updateCues (project, *selection.entry);
    };

    // A handle's time needs the file's length: an item whose file is missing from the pool
    // (no length) gets nothing written, rather than a time of 0.
    const auto handleTime = [&] (double later, double earlier, double& seconds)
    {
        if (pool == nullptr)
            return false;

        const double rate = pool->getItemSampleRate (poolId);
        const int length = pool->getItemLengthInSamples (poolId);

        // Written as a negated comparison so that a NaN rate is refused as well as zero and
        // negative ones. This protects the division in handleSeconds.
        if (! (rate > 0.0) || length <= 0)
            return false;

        seconds = handleSeconds (later, earlier, length, rate);
        return true;
    };

    // Works out the time once and binds it into both functions, so the entry and the voices get
    // the same seconds. The position named later is the one expected further right in the file.
    const auto handleEdit = [&] (const char* description, double later, double earlier, auto write, auto liveUpdate, bool thenCues)
    {
        double seconds = 0.0;

        if (! handleTime (later, earlier, seconds))
        {
            project.addDeferredUndoEdit (description);
            return;
        }

        writeAndUpdate (description, [write, seconds] (TriggerAction& e) { write (e, seconds); },
                        [liveUpdate, seconds] (AudioPool& p) { liveUpdate (p, seconds); }, thenCues);
    };

    if (isCue (view.getLeftLocator(), source))
    {
        // Locators are stored as fractions of the file, so no length or rate is needed, and the
        // edit works even when handleTime would refuse. Moving a locator also moves cue positions,
        // hence the last argument.
        writeAndUpdate ("left locator", [left] (TriggerAction& e) { e.action.startPosition = left; },
                        [&trigger, left] (AudioPool& p) { p.setVoiceStartPosition (trigger, left); }, true);
    }
    else if (isCue (view.getRightLocator(), source))
    {
        writeAndUpdate ("right locator", [right] (TriggerAction& e) { e.action.endPosition = right; },
                        [&trigger, right] (AudioPool& p) { p.setVoiceEndPosition (trigger, right); }, true);
    }
    else if (isCue (view.getFadeInHandle(), source))
    {
        // The fade-in handle lies to the right of the left locator, and the distance between them
        // is the attack time.
        handleEdit ("fade-in", positionOf (view.getFadeInHandle()), left,
                    [] (TriggerAction& e, double s) { e.action.attackTime = s; },
                    [&trigger] (AudioPool& p, double s) { p.setVoiceAttack (trigger, s); }, false);
    }
    else if (isCue (view.getFadeOutHandle(), source))
    {
        // The fade-out handle lies to the right of the right locator, so the release is measured
        // outward from the end position.
        handleEdit ("fade out", positionOf (view.getFadeOutHandle()), right,
                    [] (TriggerAction& e, double s) { e.action.releaseTime = s; },
                    [&trigger] (AudioPool& p, double s) { p.setVoiceRelease (trigger, s); }, false);
    }
    else if (isCue (view.getCrossFadeStartHandle(), source))
    {
        // Both cross-fade handles lie to the left of their locator, so the locator is the later
        // position here. With the left locator at 0.30 and the handle at 0.28 in a 10 s file, the
        // cross-fade is 0.2 s. The right pair writes the same xFadeTime, so each handle sets the
        // one value they share.
        handleEdit ("x-fade left", left, positionOf (view.getCrossFadeStartHandle()),
                    [] (TriggerAction& e, double s) { e.action.xFadeTime = s; },
                    [&trigger] (AudioPool& p, double s) { p.setVoiceCrossFadeTime (trigger, s); }, true);
    }
    else if (isCue (view.getCrossFadeEndHandle(), source))
    {
        handleEdit ("x-fade right", right, positionOf (view.getCrossFadeEndHandle()),
                    [] (TriggerAction& e, double s) { e.action.xFadeTime = s; },
                    [&trigger] (AudioPool& p, double s) { p.setVoiceCrossFadeTime (trigger, s); }, true);
    }
    else if (auto* layer = view.getCueLayer())
    {
        // A play-position marker: the voice moves, the item stays as it is.
        for (int i = view.getFixedCuePointCount(); i < layer->getNumCuePoints(); ++i)
        {
            auto* marker = layer->getCuePoint (i);

            if (! isCue (marker, source))
                continue;

            project.addDeferredUndoEdit ("change queue position");

            if (pool != nullptr)
                pool->setVoicePlayPosition (marker->getTag(), marker->getCuePosition());

            return true;
        }

        return false;
    }
    else
    {
        return false;
    }

    return true;
}

// Runs when the waveform view itself reports a change, and keeps the cue positions in step with
// the part of the file that is visible.
void QCellEditor::showCuePositionsOfView (const Selection& selection)
{
    auto& project = *selection.project;
    const int current = VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters::poolIdOf (selection.entry->action);
    auto* pool = getPool();

    // When another item is shown than last time, the previous one is first updated with -1.0, so
    // it does not keep the visible start of a view that has moved on. It may have left the pool
    // since, so containsItem is asked first. At the start the remembered id is -1.
    if (lastCuePoolItemId != current && pool != nullptr && pool->containsItem (lastCuePoolItemId))
        project.updateCuePositionsOfPoolItem (lastCuePoolItemId, -1.0);

    project.updateCuePositionsOfPoolItem (current, waveformView->getVisibleStart());
    lastCuePoolItemId = current;
}

//==============================================================================
void QCellEditor::openColourPopup (juce::Colour current)
{
    // Kept alive by the menu's callback until the menu has closed.
    auto selector = std::make_shared<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                                | juce::ColourSelector::showColourspace,
                                                            4, 7);
    selector->setName ("KeyColourSelector");
    selector->setSize (100, 50);
    // Set without notification and before the listener is added, so that opening the popup does
    // not count as a colour edit.
    selector->setCurrentColour (current, juce::dontSendNotification);
    selector->addChangeListener (this);
    // Lets editFromChange recognise the selector as a sender. The safe pointer becomes null by
    // itself when the selector is destroyed.
    colourSelectorRef = selector.get();

    juce::PopupMenu menu;
    // The menu refers to the selector without owning it. The final false keeps a click inside the
    // selector from choosing the menu item, so the user can try several colours before closing the
    // popup.
    menu.addCustomItem (colourPopupResultId, *selector, 300, 500, false);

    // The menu runs asynchronously and may close after the editor is gone. The callback therefore
    // holds a safe pointer and touches the editor only if it still exists.
    juce::Component::SafePointer<QCellEditor> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (colourSwatch.get()),
                        [safeThis, selector] (int) mutable
    {
        if (safeThis != nullptr)
            selector->removeChangeListener (safeThis.getComponent());

        // Gives up the callback's share of the selector, and must come after the listener has been
        // removed, since that call still uses it.
        selector.reset();
    });
}

//==============================================================================
void QCellEditor::toggleMidiLearn()
{
    if (processor == nullptr)
        return;

    // A second click while learning is active cancels it. The flag is cleared first, then both
    // results go back to -1, the value the timer reads as nothing learned, so a half-received note
    // is not kept.
    if (processor->midiLearnActive.load())
    {
        processor->midiLearnActive.store (false);
        processor->learnedNote.exchange (-1);
        processor->learnedChannel.exchange (-1);
    }
    else
    {
        processor->startMidiLearn();
    }
}

void QCellEditor::setLearnButtonColour (bool dark)
{
    const auto base = learnBaseColour.getColour();
    midiLearnButton->setColour (juce::TextButton::buttonColourId, dark ? darkerLearnColour (base) : base);
}

void QCellEditor::timerCallback()
{
    if (processor == nullptr)
        return;

    auto& player = *processor;

    // While learning is active, each tick either takes a complete result or flips the button
    // between its two colours.
    if (player.midiLearnActive.load())
    {
        Selection selection;
        std::unique_ptr<Project::ScopedUndo> undo;

        // Without a single selected entry no undo scope is made, and the null pointer later serves
        // as the sign that there is nowhere to write the note.
        if (getSingleSelection (selection) && selection.entry != nullptr)
            undo = std::make_unique<Project::ScopedUndo> (*selection.project, "midi learn");

        const int note = player.learnedNote.load();
        const int channel = player.learnedChannel.load();

        // Note and channel are separate atomics, so one can be set before the other. Both must
        // have arrived; otherwise the next tick tries again.
        if (note != -1 && channel != -1)
        {
            // Learning ends with the first complete note, even if no entry is selected to receive
            // it. In that case the note is dropped.
            player.midiLearnActive.store (false);

            if (undo != nullptr)
            {
                // One write sets all three fields, so the entry does not pass through a state with
                // the new channel and the old note. Switching MIDI on as well makes the learned
                // note take effect without another click.
                writeEntry (*selection.project, selection.trigger, [note, channel] (TriggerAction& e)
                {
                    e.action.midiNote.on = true;
                    e.action.midiNote.channelNumber = channel;
                    e.action.midiNote.noteNumber = note;
                });
                // Marks the button as dark so that the block at the end of this same tick finds
                // the flag set and restores the base colour.
                learnBlinkOn = true;
                setLearnButtonColour (true);
            }
            else
            {
                learnBlinkOn = ! learnBlinkOn;
                setLearnButtonColour (learnBlinkOn);
            }
        }
        else
        {
            learnBlinkOn = ! learnBlinkOn;
            setLearnButtonColour (learnBlinkOn);
        }

        // Closes the undo step before the refresh, so that the layout update is not part of it.
        undo.reset();

        if (! player.midiLearnActive.load())
            updateLayoutForAction (false);
    }

    // Returns the button to its base colour once learning is over, be it by a learned note or by a
    // cancelling click. After a click the button can stay dark until the next tick, up to 500 ms
    // later.
    if (! player.midiLearnActive.load() && learnBlinkOn)
    {
        learnBlinkOn = false;
        setLearnButtonColour (false);
    }
}
