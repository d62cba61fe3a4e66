#pragma once

#include "foundation/ThreadStop.h"
#include "processor/CircularFIFO.h"

#include <juce_core/juce_core.h>

namespace VxLib
{
/** A ring of objects waiting to be deleted somewhere else than where they were retired.

    Any number of threads add (serialised by WriterLock); one thread takes them out and
    deletes them. add never allocates and never deletes: it fails when the ring is full,
    and the caller decides what to do with the object. */
template <typename Object, typename WriterLock>
class DeletionQueue : public CircularFIFO<Object*, WriterLock, juce::DummyCriticalSection>
{
public:
    explicit DeletionQueue (int capacity)
        : CircularFIFO<Object*, WriterLock, juce::DummyCriticalSection> (capacity)
    {
    }

    /** Queues the object for deletion; false (the caller keeps it) when the ring is full. */
    bool add (Object* object) { return object == nullptr || this->push (object); }

    /** As add, but also fails (the caller keeps the object) when another thread is adding:
        never waits, for the audio thread. */
    bool tryAdd (Object* object) { return object == nullptr || this->tryPush (object); }

protected:
    /** Deletes every queued object. Only on the one reading thread. */
    void deleteQueued()
    {
        while (! this->isEmpty())
            delete this->pop();
    }
};

/** A deletion queue with a thread of its own, "BackgroundDeleteQueue", that deletes what is
    queued every 100 ms.

    Threads: add from any thread (it may wait for another adder's short writer lock);
    tryAdd from the audio thread. The
    destructor stops the thread (waiting up to a second) and deletes what is still queued. */
template <typename Object, typename WriterLock>
class BackgroundDeleteQueue : public DeletionQueue<Object, WriterLock>,
                              private juce::Thread
{
public:
    explicit BackgroundDeleteQueue (int capacity)
        : DeletionQueue<Object, WriterLock> (capacity),
          juce::Thread ("BackgroundDeleteQueue")
    {
    }

    ~BackgroundDeleteQueue() override
    {
        stop();
        this->deleteQueued();
    }

    void start() { startThread(); }

    void stop()
    {
        stopThreadPromptly (*this, stopTimeoutMs);
    }

    bool isRunning() const { return isThreadRunning(); }

    static constexpr int intervalMs = 100;
    static constexpr int stopTimeoutMs = 1000;

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            this->deleteQueued();
            wait (intervalMs);
        }
    }
};

/** The process-wide deletion queue of one object type: 100 slots and a running thread.
    Held through juce::SharedResourcePointer, so the first holder creates it (and starts
    its thread) and the last one deletes it. */
template <typename Object, typename WriterLock>
class BackgroundDeleteQueue100 : public BackgroundDeleteQueue<Object, WriterLock>
{
public:
    static constexpr int capacity = 100;

    BackgroundDeleteQueue100()
        : BackgroundDeleteQueue<Object, WriterLock> (capacity)
    {
        this->start();
    }

    // The thread calls run() through this object: it stops before any base is destroyed.
    ~BackgroundDeleteQueue100() override { this->stop(); }
};
} // namespace VxLib
