#include "model/MidiNote.h"

#include "model/ModelKeys.h"
#include "model/StoredValue.h"

namespace VxLib
{
bool MidiNote::matches (int channel, int note) const noexcept
{
    return on && noteNumber == note && (channelNumber == anyChannel || channelNumber == channel);
}

juce::Identifier MidiNote::getName() const
{
    return ModelKeys::MidiNote;
}

void MidiNote::store()
{
    state->setProperty (ModelKeys::on, on, nullptr);
    state->setProperty (ModelKeys::channelNumber, channelNumber, nullptr);
    state->setProperty (ModelKeys::noteNumber, noteNumber, nullptr);
}

void MidiNote::restore()
{
    on = StoredValue::getBool (*state, ModelKeys::on, false);
    channelNumber = StoredValue::getInt (*state, ModelKeys::channelNumber, anyChannel);
    noteNumber = StoredValue::getInt (*state, ModelKeys::noteNumber, noNote);
}
} // namespace VxLib
