/*
 * Decides whether a note-on fires an item and copies the note's settings to and from a state tree.
 */
#include "model/MidiNote.h"

#include "model/ModelKeys.h"
#include "model/StoredValue.h"

namespace VxLib
{
bool MidiNote::matches (int channel, int note) const noexcept
{
    // Only the channel has a wildcard: with channelNumber -1 and noteNumber 60, note 60 matches on
    // every channel, while noteNumber -1 equals no real note.
    return on && noteNumber == note && (channelNumber == anyChannel || channelNumber == channel);
}

juce::Identifier MidiNote::getName() const
{
    return ModelKeys::MidiNote;
}

void MidiNote::store()
{
    storeProperty (ModelKeys::on, on);
    storeProperty (ModelKeys::channelNumber, channelNumber);
    storeProperty (ModelKeys::noteNumber, noteNumber);
}

void MidiNote::restore()
{
    on = StoredValue::getBool (*state, ModelKeys::on, false);
    channelNumber = StoredValue::getInt (*state, ModelKeys::channelNumber, anyChannel);
    noteNumber = StoredValue::getInt (*state, ModelKeys::noteNumber, noNote);
}
} // namespace VxLib
