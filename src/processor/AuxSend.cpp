/*
 * Carries blocks of samples from named sends to the receivers that ask for them by id. The
 * registry keeps counted references to both; rebuildRouting pairs them and hands each send its
 * receivers, and setReceivers gives those receivers a ring that fits the send. The audio thread
 * then copies its blocks into these rings. Registration alone does not keep a send: once the
 * registry has the last reference, the next clean-up drops it.
 */
#include "processor/AuxSend.h"

#include "foundation/IdentifierKeys.h"

#include <algorithm>
#include <atomic>

namespace VxLib
{
template <typename T>
AuxSend<T>::AuxSend (juce::int64 sendId, const juce::String& name, int channels, int size, const juce::StringArray& names)
    : id (sendId), displayName (name), numChannels (channels), bufferSize (size), channelNames (names)
{
}

template <typename T>
AuxSend<T>::~AuxSend()
{
    channelNames.clear();

    while (! receivers.isEmpty())
        receivers.removeLast();
}

template <typename T>
juce::String AuxSend<T>::getDisplayName() const
{
    const juce::ScopedLock sl (nameLock);
    return displayName;
}

template <typename T>
void AuxSend<T>::setDisplayName (const juce::String& newName)
{
    const juce::ScopedLock sl (nameLock);
    displayName = newName;
}

template <typename T>
void AuxSend<T>::writeIdentity (juce::ValueTree& tree) const
{
    const juce::ScopedLock sl (nameLock);
    // The null undo manager keeps these writes out of any undo history.
    tree.setProperty (Keys::id, id, nullptr);
    tree.setProperty (Keys::displayName, displayName, nullptr);
}

template <typename T>
void AuxSend<T>::prepare (int channels, int size, const juce::StringArray& names)
{
    // Held until all receivers are prepared, so a feed never meets some rings of the old size and
    // some of the new.
    const juce::ScopedLock sl (sendLock);
    numChannels = channels;
    bufferSize = size;
    channelNames = names;

    for (auto* receiver : receivers)
        prepareReceiver (*receiver, numChannels, bufferSize, channelNames);
}

template <typename T>
void AuxSend<T>::setReceivers (ReceiverList newReceivers)
{
    {
        const juce::ScopedLock sl (sendLock);
        // The old list leaves through the parameter, so freeing a receiver and its ring does not
        // lengthen the time for which the audio thread finds the lock taken.
        receivers.swapWith (newReceivers);

        for (auto* receiver : receivers)
            prepareReceiver (*receiver, numChannels, bufferSize, channelNames);
    }

    // the previous receivers are released here, outside the send lock
}

template <typename T>
void AuxSend<T>::prepareReceiver (AuxReceiver<T>& receiver, int channels, int size, const juce::StringArray& names)
{
    {
        const juce::ScopedLock sl (receiver.ringLock);
        const auto fits = receiver.ring != nullptr
                       && receiver.ring->getNumChannels() == channels
                       && receiver.ring->getCapacity() == size;

        if (! fits)
        {
            receiver.ring = std::make_unique<AudioRingBuffer<T>> (channels, size);
            receiver.scratch.setSize (juce::jmax (0, channels), juce::jmax (0, size), false, false, false);
        }
    }

    // Taken after ringLock is released, so the two locks are never nested here. The names are
    // replaced even when the ring is kept.
    const juce::ScopedLock sl (receiver.channelNameLock);
    receiver.channelNames = names;
}

template <typename T>
void AuxSend<T>::feedFromAudioThread (const juce::AudioBuffer<T>& buffer, int numSamples)
{
    const juce::ScopedTryLock sl (sendLock);

    if (! sl.isLocked())
        return;

    const juce::dsp::AudioBlock<const T> block (buffer.getArrayOfReadPointers(), (size_t) buffer.getNumChannels(),
                                                (size_t) juce::jlimit (0, buffer.getNumSamples(), numSamples));

    // Each receiver is judged alone: one whose reader lags misses the whole block while the others
    // get it. A ring of capacity 1024 holds at most 1023 samples, so with 512 unread it refuses
    // another 512.
    for (auto* receiver : receivers)
        if (receiver->connected && receiver->ring != nullptr && receiver->ring->getFreeSpace() >= numSamples)
            receiver->ring->write (block);
}

template <typename T>
int AuxSend<T>::getNumChannels() const
{
    const juce::ScopedLock sl (sendLock);
    return numChannels;
}

template <typename T>
int AuxSend<T>::getBufferSize() const
{
    const juce::ScopedLock sl (sendLock);
    return bufferSize;
}

template <typename T>
typename AuxSend<T>::ReceiverList AuxSend<T>::getReceivers() const
{
    const juce::ScopedLock sl (sendLock);
    // The copy holds its own references, so these receivers survive a later routing change for as
    // long as the caller keeps the list.
    return receivers;
}

//==============================================================================
namespace
{
std::atomic<juce::int64> registriesCreated { 0 };
}

// Ids start from the clock in milliseconds plus a running count, so registries made in the same
// millisecond start apart: at time 1000 the first gets lastId 1001 and the second 1002.
template <typename T>
AuxManagerIntern<T>::AuxManagerIntern()
    : lastId (juce::Time::currentTimeMillis() + registriesCreated.fetch_add (1) + 1)
{
}

template <typename T>
AuxManagerIntern<T>::~AuxManagerIntern()
{
    const juce::ScopedLock sl (lock);

    while (! receivers.isEmpty())
        receivers.removeLast();

    while (! sends.isEmpty())
        sends.removeLast();
}

template <typename T>
typename AuxSend<T>::Ptr AuxManagerIntern<T>::addSend (typename AuxSend<T>::Ptr& send)
{
    if (send == nullptr)
        return {};

    const juce::ScopedLock sl (lock);

    for (auto* registered : sends)
        if (registered->id == send->id)
            return {};

    // The caller's reference still exists here, so the clean-up inside rebuildRouting counts at
    // least two and keeps the new send.
    sends.add (send);
    rebuildRouting();
    sendChangeMessage();

    auto result = std::move (send);
    send = nullptr;
    return result;
}

// The pointer taken by value keeps the receiver's count at two or more while rebuildRouting cleans
// up.
template <typename T>
void AuxManagerIntern<T>::addReceiver (typename AuxReceiver<T>::Ptr receiver)
{
    if (receiver == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    receivers.add (receiver);
    rebuildRouting();
}

template <typename T>
void AuxManagerIntern<T>::rebuildRouting()
{
    // The lock is re-entrant: addSend and addReceiver already hold it when they call, and
    // removeUnusedSends takes it again.
    const juce::ScopedLock sl (lock);
    removeUnusedSends();

    // Every send lets go of its receivers before the flags are reset, so a feed finds no
    // half-routed receiver. Blocks fed before the new list arrives reach nobody.
    for (auto* send : sends)
        send->setReceivers ({});

    for (auto* receiver : receivers)
        receiver->connected = false;

    for (auto* send : sends)
    {
        typename AuxSend<T>::ReceiverList connected;

        for (auto* receiver : receivers)
        {
            // A receiver added twice is skipped at its second entry, so the send's list holds it
            // once and its ring gets each block once.
            if (receiver->sendId != send->id || receiver->connected)
                continue;

            receiver->connected = true;
            // Read before the receiver's lock is taken, so the nameLock of the send and that of
            // the receiver are never held together.
            const auto name = send->getDisplayName();

            {
                const juce::ScopedLock nameLock (receiver->nameLock);
                receiver->sendName = name;
            }

            connected.add (receiver);
        }

        send->setReceivers (std::move (connected));
    }
}

template <typename T>
void AuxManagerIntern<T>::removeUnusedSends()
{
    const juce::ScopedLock sl (lock);

    // A count of 1 is the array's own reference. The raw pointer matters, as a counted one would
    // raise the number being tested. Going backwards keeps the remaining indexes valid after a
    // removal.
    for (int i = sends.size(); --i >= 0;)
        if (sends.getObjectPointerUnchecked (i)->getReferenceCount() <= 1)
            sends.remove (i);

    // Receivers come second because destroying a send releases its receiver list, which may leave
    // the registry with the last reference to one of them.
    for (int i = receivers.size(); --i >= 0;)
        if (receivers.getObjectPointerUnchecked (i)->getReferenceCount() <= 1)
            receivers.remove (i);
}

// Routing goes by id, so the new name changes no connection. The send is not used directly after
// the clean-up, which may drop it.
template <typename T>
void AuxManagerIntern<T>::renameSend (AuxSend<T>& send, const juce::String& newName)
{
    send.setDisplayName (newName);

    const juce::ScopedLock sl (lock);
    removeUnusedSends();

    for (auto* registered : sends)
    {
        for (auto* receiver : receivers)
        {
            if (receiver->sendId == registered->id && receiver->connected)
            {
                const juce::ScopedLock nameSl (receiver->nameLock);
                receiver->sendName = registered->getDisplayName();
            }
        }
    }
}

template <typename T>
typename AuxSend<T>::Ptr AuxManagerIntern<T>::addNamedSend (const juce::String& typedName, int numChannels, int bufferSize,
                                                            const juce::StringArray& channelNames)
{
    // Held until addSend returns, so the id and name found free here cannot be taken in between.
    const juce::ScopedLock sl (lock);

    const auto idTaken = [this] (juce::int64 id)
    {
        return std::any_of (sends.begin(), sends.end(), [id] (const AuxSend<T>* s) { return s->id == id; });
    };
    const auto nameTaken = [this] (const juce::String& name)
    {
        return std::any_of (sends.begin(), sends.end(), [&name] (const AuxSend<T>* s) { return s->getDisplayName() == name; });
    };

    // With lastId 1002 and 1003 already registered, the new send gets 1004. Storing it in lastId
    // keeps the id from being handed out again after the send is gone.
    auto id = lastId + 1;
    while (idTaken (id))
        ++id;
    lastId = id;

    const auto base = typedName.isEmpty() ? juce::String ("no name") : typedName;
    auto name = base;
    // The number is put after the base and not after the last attempt: with "Aux" and "Aux (1)"
    // taken, the result is "Aux (2)".
    for (int n = 1; nameTaken (name); ++n)
        name = base + " (" + juce::String (n) + ")";

    typename AuxSend<T>::Ptr send = new AuxSend<T> (id, name, numChannels, bufferSize, channelNames);
    return addSend (send);
}

// The member bodies are in this source file, so another sample type needs its own instantiations
// here.
template class AuxReceiver<float>;
template class AuxSend<float>;
template class AuxManagerIntern<float>;
} // namespace VxLib
