#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

/** Lets the user choose the MIDI note that triggers an item: an on-screen piano keyboard on
    which exactly the chosen note is drawn held down. A click on a key chooses that key's note
    and sends a change message; the owner then reads getChosenNote().

    The keyboard has a state of its own, connected to no MIDI input or player, so choosing a
    note plays nothing. The owner shows an item's note with showNoteOnKeyboard(), which also
    makes it the chosen note: a later click on any key other than the shown one reports it,
    and the keyboard never shows a note other than the one the owner stores.

    Threads: message thread only. Note events arrive from inside the keyboard state's own
    notification, so the redraw they cause is deferred to handleAsyncUpdate().
*/
class MidiNoteSelectComponent : public juce::Component,
                                public juce::MidiKeyboardState::Listener,
                                public juce::AsyncUpdater,
                                public juce::ChangeBroadcaster
{
public:
    MidiNoteSelectComponent();
    ~MidiNoteSelectComponent() override;

    void resized() override;
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleAsyncUpdate() override;

    /** Redraws the keyboard with only the given note held (none for a negative note) and
        makes it the chosen note, without a change message. */
    void showNoteOnKeyboard (int note);

    /** The note last chosen or shown, 0..127; -1 = none. */
    int getChosenNote() const noexcept { return chosenNote; }

    juce::MidiKeyboardComponent& getKeyboard() noexcept { return *keyboard; }
    const juce::MidiKeyboardState& getKeyboardState() const noexcept { return keyboardState; }

private:
    void noteEventFromKeyboard (int midiNoteNumber);
    void drawOnlyNoteHeld (int note);

    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;
    int chosenNote = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiNoteSelectComponent)
};
