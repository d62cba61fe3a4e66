#pragma once

#include "processor/AudioRingBuffer.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace VxLib
{
/** The receiving end of an aux send: names the send it listens to by id and owns the
    ring that the send fills.

    Threads: the registry (message thread) routes and prepares it; the ring is
    replaced under ringLock only while the connected send's sendLock is held, so the
    audio thread's feed (which holds sendLock) never sees a ring being replaced.
*/
template <typename T>
class AuxReceiver : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AuxReceiver>;

    explicit AuxReceiver (juce::int64 idOfSend) : sendId (idOfSend) {}

    const juce::int64 sendId;
    bool connected = false;

    juce::CriticalSection ringLock;
    std::unique_ptr<AudioRingBuffer<T>> ring;
    juce::AudioBuffer<T> scratch;

    juce::CriticalSection nameLock;
    juce::String sendName;

    juce::CriticalSection channelNameLock;
    juce::StringArray channelNames;
};

/** A processor's offer of its input signal to other parts of the process, under a
    name the user chooses.

    Threads: prepare, setReceivers and the name accessors run on the message thread
    (prepare also on the thread that prepares the processor). feedFromAudioThread runs
    on the audio thread; it only try-locks sendLock and skips the block when a routing
    change or a prepare holds it, and it allocates nothing.
*/
template <typename T>
class AuxSend : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AuxSend>;
    using ReceiverList = juce::ReferenceCountedArray<AuxReceiver<T>>;

    AuxSend (juce::int64 id, const juce::String& displayName, int numChannels, int bufferSize, const juce::StringArray& channelNames);
    ~AuxSend() override;

    const juce::int64 id;

    juce::String getDisplayName() const;
    void setDisplayName (const juce::String& newName);

    /** Sets "id" and "displayName" of the tree to this send's identity. */
    void writeIdentity (juce::ValueTree& tree) const;

    void prepare (int numChannels, int bufferSize, const juce::StringArray& channelNames);
    void setReceivers (ReceiverList newReceivers);

    /** Gives the receiver a ring of the channel count and size (keeping a ring that
        already fits, with its content) and the channel names. */
    static void prepareReceiver (AuxReceiver<T>& receiver, int numChannels, int bufferSize, const juce::StringArray& channelNames);

    /** Writes the first numSamples of the buffer into every connected receiver that
        has room for all of them. */
    void feedFromAudioThread (const juce::AudioBuffer<T>& buffer, int numSamples);

    int getNumChannels() const;
    int getBufferSize() const;
    ReceiverList getReceivers() const;

    juce::CriticalSection& getSendLock() noexcept { return sendLock; }
    juce::CriticalSection& getNameLock() noexcept { return nameLock; }

private:
    juce::String displayName;
    ReceiverList receivers;
    int numChannels = 0;
    int bufferSize = 0;
    juce::CriticalSection sendLock;
    juce::CriticalSection nameLock;
    juce::StringArray channelNames;

    JUCE_DECLARE_NON_COPYABLE (AuxSend)
};

/** The process-wide registry of aux sends and receivers; it connects each receiver
    with the send whose id it names. Created by the first AuxManager handle and deleted
    by the last.

    Threads: every operation runs under the registry lock, on the message thread.
    Lock order: registry lock, then a send's nameLock or sendLock, then a receiver's
    locks.
*/
template <typename T>
class AuxManagerIntern : public juce::ChangeBroadcaster
{
public:
    AuxManagerIntern();
    ~AuxManagerIntern() override;

    /** Registers the send unless a send with its id is registered already. On success
        the caller's reference moves into the result; on refusal the result is null and
        the caller keeps its reference. */
    typename AuxSend<T>::Ptr addSend (typename AuxSend<T>::Ptr& send);

    /** Registers a receiver and routes it. */
    void addReceiver (typename AuxReceiver<T>::Ptr receiver);

    void rebuildRouting();

    /** Drops the sends and receivers that only the registry still holds. */
    void removeUnusedSends();

    /** Gives a send the name the user typed, as typed (also empty); then, after dropping
        unused sends, every connected receiver shows its send's current name. */
    void renameSend (AuxSend<T>& send, const juce::String& newName);

    /** Registers a new send under a name the user typed: the next id after lastId that no
        registered send has, and the name made unique among the registered sends ("no name"
        for an empty text, then " (1)", " (2)"... appended). Answers the registered send. */
    typename AuxSend<T>::Ptr addNamedSend (const juce::String& typedName, int numChannels, int bufferSize,
                                           const juce::StringArray& channelNames);

    juce::CriticalSection& getLock() noexcept { return lock; }
    const juce::ReferenceCountedArray<AuxSend<T>>& getSends() const noexcept { return sends; }
    const juce::ReferenceCountedArray<AuxReceiver<T>>& getReceivers() const noexcept { return receivers; }

    /** The last id handed out by addNamedSend. */
    juce::int64 lastId = 0;

private:
    juce::CriticalSection lock;
    juce::ReferenceCountedArray<AuxSend<T>> sends;
    juce::ReferenceCountedArray<AuxReceiver<T>> receivers;

    JUCE_DECLARE_NON_COPYABLE (AuxManagerIntern)
};

/** A holder's handle on the process-wide aux registry. */
template <typename T>
class AuxManager
{
public:
    AuxManagerIntern<T>* operator->() const noexcept { return registry; }
    AuxManagerIntern<T>& get() const noexcept { return registry.get(); }

private:
    juce::SharedResourcePointer<AuxManagerIntern<T>> registry;
};

extern template class AuxReceiver<float>;
extern template class AuxSend<float>;
extern template class AuxManagerIntern<float>;
} // namespace VxLib
