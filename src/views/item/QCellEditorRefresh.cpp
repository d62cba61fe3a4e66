/*
 * Shows the stored values of the single selected item in the editor's widgets, one widget per
 * call. refreshItemComponent fetches the selection anew, finds out by pointer comparison which
 * member it was given and passes the matching stored value to that widget, directly or through the
 * small helpers above it. Nothing is written back to the item. Combo boxes, labels and toggles are
 * set with dontSendNotification, so showing a value is not taken for an edit by the user.
 */
#include "views/item/QCellEditor.h"

#include "engine/pool/AudioPoolItem.h"
#include "model/Project.h"

namespace
{
using VxLib::PlayPlanAction;

/** Stored control values are shown as the single-precision numbers a fader holds. */
double asFloat (double value)
{
    // The narrowing rounds and the widening keeps the rounded value: 0.1 comes back as about
    // 0.1000000015, while a value that was a float before, such as 0.5, passes unchanged.
    return (double) (float) value;
}

void selectWithoutNotification (juce::ComboBox& box, int id)
{
    // An id that no entry of the box has leaves the box with empty text.
    box.setSelectedId (id, juce::dontSendNotification);
}
} // namespace

juce::String QCellEditor::bpmText (double bpm)
{
    // Writes a fixed eight decimals, so a tempo of 120 reads "120.00000000".
    return juce::String (bpm, 8);
}

void QCellEditor::setSwatchColour (juce::Colour colour)
{
    colourSwatch->getLabel().setColour (juce::Label::backgroundColourId, colour);
}

void QCellEditor::refreshFader (VxLib::Fader& fader, double value, bool minusInfinity)
{
    // Minus infinity travels as a flag beside the number because the item stores it that way.
    // Callers whose value has no such state leave the flag to its default.
    fader.setValue ({ value, minusInfinity }, false);
}

void QCellEditor::refreshMatrixEditor (const VxLib::ChannelMixerArray<float>& matrix)
{
    matrixEditor->showMatrix (matrix);
}

void QCellEditor::refreshTriggerQueueCombo (Project& project, int triggerQueueId)
{
    // The list is filled anew on each call, so queues that were added, removed or renamed show up.
    // Filling must come before selecting, since the box takes the text to show from its entries.
    triggerQueueCombo->clear (juce::dontSendNotification);

    {
        // The lock covers just the walk over the project's queues; the selection below is made
        // after it is released.
        const juce::ScopedLock sl (project.getLock());

        // A JUCE combo box reads id 0 as "nothing selected" and does not accept it for an entry,
        // so entry ids are list ids shifted by queueIdOffset. The selection below has to use the
        // same shift or it would pick another queue.
        for (auto* queue : project.getQueues())
            triggerQueueCombo->addItem (queue->getListName(), queue->getListId() + queueIdOffset);
    }

    selectWithoutNotification (*triggerQueueCombo, triggerQueueId + queueIdOffset);
}

void QCellEditor::refreshWaveformRow (const VxLib::TriggerAction& entry)
{
    auto* pool = getPool();

    // Without a pool there is neither a path nor a waveform to show, so the row stays as it was.
    if (pool == nullptr)
        return;

    const int poolId = VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters::poolIdOf (entry.action);
    const auto fileName = pool->getItemAbsolutePath (poolId);

    constexpr float titleHeight = 20.0f;

    // An item without a file clears the title; its row keeps its height, so the waveform
    // does not jump between items.
    if (waveformContainer->title != fileName || (fileName.isNotEmpty() && waveformContainer->titleHeight != titleHeight))
    {
        // Reached when the title or its height really changes. Going from no file to "a.wav" sets
        // both; going back to no file clears the title and leaves the height at 20; a refresh with
        // the same file skips the layout and the repaint.
        waveformContainer->title = fileName;

        if (fileName.isNotEmpty())
            waveformContainer->titleHeight = titleHeight;

        // The title height alters the layout inside the container but not its bounds, so JUCE
        // would not call this by itself.
        waveformContainer->resized();
        waveformContainer->repaint();
    }

    // Runs even if the title did not change: two items can play the same file and still differ in
    // their action.
    waveformView->showItem (*pool, entry.action, waveformBackground, waveformRam, waveformNotInRam, this);
}

void QCellEditor::refreshItemComponent (juce::Component* component)
{
    Selection selection;

    // The null test matters beyond the obvious: a null component would equal the first member
    // below that holds no widget, and that branch would then use the empty pointer. The entry may
    // be read only after getSingleSelection has filled the selection.
    if (component == nullptr || ! getSingleSelection (selection) || selection.entry == nullptr)
        return;

    const auto& entry = *selection.entry;
    const auto& item = entry.action;
    const auto& click = item.metronome;

    if (component == colourSwatch.get())
    {
        setSwatchColour (entry.colour);
    }
    else if (component == playModeCombo.get())
    {
        const bool audioInputShown = getShownCategoryId() == audioInput;

        // Every mode is set either way, so modes greyed out for an audio input become available
        // again when another category is shown. For an audio input just PlayOnceToggle and
        // PlayOnceWhileHeld stay enabled.
        for (int mode : PlayPlanAction::playModeListOrder)
            playModeCombo->setItemEnabled (mode, ! audioInputShown || mode == PlayPlanAction::PlayOnceToggle
                                                     || mode == PlayPlanAction::PlayOnceWhileHeld);

        // A stored mode that has just been disabled is still shown, because selecting by id does
        // not look at the enabled state.
        selectWithoutNotification (*playModeCombo, item.playMode);
    }
    else if (component == queueBehaviourCombo.get())
    {
        selectWithoutNotification (*queueBehaviourCombo, item.queueBehaviour);
    }
    else if (component == muteGroupCombo.get())
    {
        // Group numbers are translated to list ids first, unlike play mode and queue behaviour,
        // whose stored values serve as ids directly.
        selectWithoutNotification (*muteGroupCombo, PlayPlanAction::groupToListId (item.muteGroup));
    }
    else if (component == triggerGroupCombo.get())
    {
        selectWithoutNotification (*triggerGroupCombo, PlayPlanAction::groupToListId (item.triggerGroup));
    }
    else if (component == triggerQueueCombo.get())
    {
        refreshTriggerQueueCombo (*selection.project, item.triggerQueueID);
    }
    else if (component == volumeFader.get())
    {
        refreshFader (*volumeFader, item.volume, item.volumeIsMinusInfinity);
    }
    else if (component == clickVolumeFader.get())
    {
        refreshFader (*clickVolumeFader, click.volume, click.volumeIsMinusInfinity);
    }
    else if (component == clickOffsetFader.get())
    {
        refreshFader (*clickOffsetFader, click.offset);
    }
    else if (component == fadeInFader.get())
    {
        refreshFader (*fadeInFader, item.attackTime);
    }
    else if (component == fadeOutFader.get())
    {
        refreshFader (*fadeOutFader, item.releaseTime);
    }
    else if (component == pitchFader.get())
    {
        refreshFader (*pitchFader, item.pitch);
    }
    else if (component == panFader.get())
    {
        refreshFader (*panFader, item.pan);
    }
    else if (component == lowCutFader.get())
    {
        // The names cross over: cutting the lows is a high-pass filter, so this fader shows
        // highPassFrequency and the high-cut fader below shows lowPassFrequency.
        refreshFader (*lowCutFader, asFloat (item.highPassFrequency));
    }
    else if (component == highCutFader.get())
    {
        refreshFader (*highCutFader, asFloat (item.lowPassFrequency));
    }
    else if (component == clickTrebleFader.get())
    {
        refreshFader (*clickTrebleFader, asFloat (click.lowPassFrequency));
    }
    else if (component == preDelayFader.get())
    {
        refreshFader (*preDelayFader, asFloat (item.preDelay));
    }
    else if (component == loopCrossFadeFader.get())
    {
        refreshFader (*loopCrossFadeFader, asFloat (item.xFadeTime));
    }
    else if (component == routingContainer.get())
    {
        routingPatchBay->setConnectionsFromMatrix (item.routing);
    }
    else if (component == clickRoutingContainer.get())
    {
        clickRoutingPatchBay->setConnectionsFromMatrix (click.mixConfig);
    }
    else if (component == matrixContainer.get())
    {
        // Shows the same item.routing as the patch bay in routingContainer. One call refreshes one
        // of the two views, so a routing change needs a call for each.
        refreshMatrixEditor (item.routing);
    }
    else if (component == fileNameLabel.get())
    {
        // With no pool the label keeps its present text.
        if (auto* pool = getPool())
        {
            // An item without a file shows no path, not the one of the item shown before.
            const auto path = pool->getItemAbsolutePath (VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters::poolIdOf (item));
            fileNameLabel->setText (path, juce::dontSendNotification);
        }
    }
    else if (component == waveformContainer.get())
    {
        refreshWaveformRow (entry);
    }
    else if (component == clickOnToggle.get())
    {
        clickOnToggle->setToggleState (click.on, juce::dontSendNotification);
    }
    else if (component == constantPowerToggle.get())
    {
        constantPowerToggle->setToggleState (item.xFadeConstantPower, juce::dontSendNotification);
    }
    else if (component == midiOnToggle.get())
    {
        midiOnToggle->setToggleState (item.midiNote.on, juce::dontSendNotification);
    }
    else if (component == signatureCombo.get())
    {
        selectWithoutNotification (*signatureCombo, click.bar);
    }
    else if (component == beatCombo.get())
    {
        selectWithoutNotification (*beatCombo, click.beat);
    }
    else if (component == midiChannelCombo.get())
    {
        selectWithoutNotification (*midiChannelCombo, item.midiNote.channelNumber);
    }
    else if (component == bpmLabel.get())
    {
        bpmLabel->setText (bpmText (click.bpm), juce::dontSendNotification);
    }
    else if (component == midiNoteChooser.get())
    {
        midiNoteChooser->showNoteOnKeyboard (item.midiNote.noteNumber);
    }
    else if (component == descriptionLabel.get())
    {
        descriptionLabel->setText (item.textDesc, juce::dontSendNotification);
    }
}
