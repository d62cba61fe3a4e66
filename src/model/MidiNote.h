#pragma once

#include "foundation/RestoreableObject.h"

namespace VxLib
{
/** The MIDI note that also fires an item. Values are kept as read: a channel or note
    outside the MIDI range simply matches no message.

    Not locked by itself: guarded like its owning item. Copies copy the fields only.
*/
class MidiNote : public RestoreableObject
{
public:
    static constexpr int anyChannel = -1;
    static constexpr int noNote = -1;

    MidiNote() = default;
    MidiNote (const MidiNote&) = default;
    MidiNote& operator= (const MidiNote&) = default;
    ~MidiNote() override = default;

    /** Whether a note-on of this channel (1..16) and note fires the item. */
    bool matches (int channel, int note) const noexcept;

    juce::Identifier getName() const override;

    bool on = false;
    int channelNumber = anyChannel;  ///< 1..16, or -1 for any channel
    int noteNumber = noNote;         ///< 0..127, or -1 for none

protected:
    void store() override;
    void restore() override;
};
} // namespace VxLib
