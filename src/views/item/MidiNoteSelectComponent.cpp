/*
 * Turns clicks on a private piano keyboard into a stored note choice. Both note-on and note-off
 * events lead to noteEventFromKeyboard(), which records the note at once and leaves the redraw to
 * the asynchronous update.
 */
#include "views/item/MidiNoteSelectComponent.h"

MidiNoteSelectComponent::MidiNoteSelectComponent()
{
    keyboard = std::make_unique<juce::MidiKeyboardComponent> (keyboardState,
                                                               juce::MidiKeyboardComponent::horizontalKeyboard);
    addAndMakeVisible (*keyboard);
    keyboardState.addListener (this);
}

MidiNoteSelectComponent::~MidiNoteSelectComponent()
{
    // A redraw still queued must not run on a half-destroyed object.
    cancelPendingUpdate();
    keyboardState.removeListener (this);
    keyboard.reset();
}

void MidiNoteSelectComponent::resized()
{
    keyboard->setBounds (getLocalBounds());
}

void MidiNoteSelectComponent::handleNoteOn (juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    noteEventFromKeyboard (midiNoteNumber);
}

void MidiNoteSelectComponent::handleNoteOff (juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    // Releasing the key repeats the same number, so no second message is sent, but the redraw
    // shows the note as held again.
    noteEventFromKeyboard (midiNoteNumber);
}

void MidiNoteSelectComponent::noteEventFromKeyboard (int midiNoteNumber)
{
    if (midiNoteNumber != chosenNote)
    {
        chosenNote = midiNoteNumber;
        sendChangeMessage();
    }

    // The keyboard state is calling us: it must not be changed from in here.
    triggerAsyncUpdate();
}

void MidiNoteSelectComponent::handleAsyncUpdate()
{
    drawOnlyNoteHeld (chosenNote);
}

void MidiNoteSelectComponent::showNoteOnKeyboard (int note)
{
    // A pending redraw would show the previous choice again.
    cancelPendingUpdate();
    // Wraps into the MIDI range: 130 becomes 2, and any negative number becomes -1.
    chosenNote = note < 0 ? -1 : (note & 0x7f);
    drawOnlyNoteHeld (chosenNote);
}

void MidiNoteSelectComponent::drawOnlyNoteHeld (int note)
{
    // Our own changes must not come back as note events.
    keyboardState.removeListener (this);
    // Channel 0 means all channels here.
    keyboardState.allNotesOff (0);

    if (note >= 0)
        keyboardState.processNextMidiEvent (juce::MidiMessage::noteOn (1, note & 0x7f, (juce::uint8) 127));

    keyboardState.addListener (this);
}
