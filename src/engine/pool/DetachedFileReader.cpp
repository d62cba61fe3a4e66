/*
 * Runs file opens and block reads as single jobs on a detached thread and lets the calling thread
 * give up waiting for them. Both sides share one heap block: the caller fills in its fields, posts
 * a job under the lock and waits in runOnWorker; the worker does the access unlocked, then clears
 * the job and sets finished. An open has to come before the first read, since it starts the worker
 * and makes the reader. Once a wait is abandoned, the caller no longer touches what the job works
 * on, and later opens and reads return at once.
 */
#include "engine/pool/DetachedFileReader.h"

#include "engine/pool/AudioFileReaderHolder.h"
#include "engine/pool/HeldAudioFile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace VxLib
{
namespace
{
// One gate for all readers of the process; atomic because workers load it while another thread may
// set it.
std::atomic<DetachedFileReader::AccessGate> accessGate { nullptr };
}

// Caller and worker each hold a shared_ptr to this block, so whichever ends last frees it with all
// it contains.
struct DetachedFileReader::Shared
{
    enum class Job
    {
        none,
        open,
        read,
        quit
    };

    std::mutex lock;
    std::condition_variable wake;
    Job job = Job::none;
    bool finished = false;
    bool abandoned = false;

    // Owned by whoever has the turn: the worker while a job runs, the caller otherwise.
    juce::String path;
    std::shared_ptr<const HeldAudioFile> file;
    int blockSize = 0;
    std::unique_ptr<AudioFileReaderHolder> holder;
    std::unique_ptr<AudioSampleBufferVx> buffer;
    std::unique_ptr<PartPeakData> peaks;
    int destStart = 0, numSamples = 0, filePosition = 0;
    // Result of the last read; an open reports through the holder instead.
    bool ok = false;

    static void work (std::shared_ptr<Shared> self)
    {
        for (;;)
        {
            std::unique_lock<std::mutex> l (self->lock);
            // The condition variable serves both directions, so a wake-up may be meant for the
            // caller. The predicate also catches a job posted before this wait began.
            self->wake.wait (l, [&] { return self->job != Job::none; });
            const auto current = self->job;

            if (current == Job::quit)
                return;

            // The access runs unlocked: the caller needs the lock to look at finished and to
            // abandon the job, even while the read hangs.
            l.unlock();

            if (auto gate = accessGate.load())
                gate (self->path, current == Job::open ? openingAccess : self->filePosition);

            if (current == Job::open)
                self->holder = self->file != nullptr ? std::make_unique<AudioFileReaderHolder> (*self->file, self->blockSize)
                                                     : std::make_unique<AudioFileReaderHolder> (self->path, self->blockSize);
            else
            {
                self->ok = self->holder != nullptr && self->buffer != nullptr
                           && self->holder->readBlock (*self->buffer, self->destStart, self->numSamples, self->filePosition);

                // The peaks must be fed without gaps: destStart 65536 with 65536 samples scans up
                // to 131072, so the next read has to start there.
                if (self->ok && self->peaks != nullptr)
                    self->peaks->scan (*self->buffer, self->destStart, self->destStart + self->numSamples);
            }

            l.lock();
            self->job = Job::none;
            self->finished = true;
            // Read in the same locked stretch that sets finished, so either the caller sees the
            // finished job or the worker sees that it was left.
            const bool leave = self->abandoned;
            l.unlock();
            self->wake.notify_all();

            // Nobody waits for the result: it goes with the last reference, here.
            if (leave)
                return;
        }
    }
};

DetachedFileReader::DetachedFileReader (ExitCheck shouldExit)
    : exitCheck (std::move (shouldExit))
{
}

DetachedFileReader::~DetachedFileReader()
{
    if (shared == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> l (shared->lock);

        // An abandoned worker leaves by that flag. Otherwise it has no job left, as open and read
        // return only after theirs is done, and needs the quit job to end.
        if (! shared->abandoned)
            shared->job = Shared::Job::quit;
    }

    shared->wake.notify_all();
}

void DetachedFileReader::setAccessGateForTesting (AccessGate gate) noexcept
{
    accessGate.store (gate);
}

DetachedFileReader::Outcome DetachedFileReader::runOnWorker()
{
    // The job was posted together with finished = false: the worker may already be done
    // with it by now (it takes a posted job without waiting for the notification).
    std::unique_lock<std::mutex> l (shared->lock);
    shared->wake.notify_all();

    while (! shared->finished)
    {
        // Returns as soon as the job is done; the slice only bounds how long a stop request can go
        // unnoticed.
        if (shared->wake.wait_for (l, std::chrono::milliseconds (waitSliceMs), [this] { return shared->finished; }))
            break;

        // The check runs with the lock held, so a slow one delays the worker's hand-back.
        if (exitCheck != nullptr && exitCheck())
        {
            // The shared flag is for the worker; the member is the caller's own copy, which it can
            // test without the lock.
            shared->abandoned = true;
            abandoned = true;
            return Outcome::abandoned;
        }
    }

    return Outcome::done;
}

DetachedFileReader::Outcome DetachedFileReader::open (const juce::String& path, int blockSize)
{
    return open (path, nullptr, blockSize);
}

DetachedFileReader::Outcome DetachedFileReader::open (std::shared_ptr<const HeldAudioFile> file, int blockSize)
{
    // Copied before the file pointer is moved on in the call below.
    const auto path = file != nullptr ? file->getPath() : juce::String();
    return open (path, std::move (file), blockSize);
}

DetachedFileReader::Outcome DetachedFileReader::open (const juce::String& path, std::shared_ptr<const HeldAudioFile> file,
                                                      int blockSize)
{
    if (abandoned)
        return Outcome::abandoned;

    if (shared == nullptr)
    {
        shared = std::make_shared<Shared>();
        std::thread (Shared::work, shared).detach();
    }

    {
        const std::lock_guard<std::mutex> l (shared->lock);
        shared->path = path;
        shared->file = std::move (file);
        shared->blockSize = blockSize;
        // Destroys the earlier reader before the worker makes the new one, so the two never exist
        // side by side.
        shared->holder.reset();
        shared->job = Shared::Job::open;
        // Cleared together with posting the job, or the wait would take the previous job's end for
        // this one's.
        shared->finished = false;
    }

    return runOnWorker();
}

DetachedFileReader::Outcome DetachedFileReader::read (std::unique_ptr<AudioSampleBufferVx>& buffer, std::unique_ptr<PartPeakData>& peaks,
                                                      int destStart, int numSamples, int filePosition, bool& ok)
{
    ok = false;

    // Without an earlier open there is no worker: the result is done with ok false, and the buffer
    // stays with the caller.
    if (abandoned || shared == nullptr)
        return abandoned ? Outcome::abandoned : Outcome::done;

    {
        const std::lock_guard<std::mutex> l (shared->lock);
        shared->buffer = std::move (buffer);
        shared->peaks = std::move (peaks);
        shared->destStart = destStart;
        shared->numSamples = numSamples;
        shared->filePosition = filePosition;
        shared->job = Shared::Job::read;
        shared->finished = false;
    }

    if (runOnWorker() == Outcome::abandoned)
        return Outcome::abandoned;

    const std::lock_guard<std::mutex> l (shared->lock);
    // The buffer and peaks come back after a failed read too; only ok tells whether the samples
    // count.
    buffer = std::move (shared->buffer);
    peaks = std::move (shared->peaks);
    ok = shared->ok;
    return Outcome::done;
}

// Looks at the holder without the lock, which holds only between jobs, while the worker touches no
// field. The abandoned flag is tested first because an abandoned worker may still be changing the
// holder.
bool DetachedFileReader::isOpen() const noexcept
{
    return ! abandoned && shared != nullptr && shared->holder != nullptr && shared->holder->opened;
}

int DetachedFileReader::getLength() const noexcept { return isOpen() ? shared->holder->length : 0; }
int DetachedFileReader::getNumChannels() const noexcept { return isOpen() ? shared->holder->numChannels : 0; }
double DetachedFileReader::getSampleRate() const noexcept { return isOpen() ? shared->holder->sampleRate : 0.0; }
} // namespace VxLib
