#pragma once

#include <juce_core/juce_core.h>

#include <pthread.h>

namespace VxLib
{
/** A recursive mutex with priority inheritance: a thread waiting for it lends its priority
    to the holder, so the audio thread's jobs are not held up behind a low-priority editor
    thread. Usable with juce::GenericScopedLock / GenericScopedTryLock. */
class BandLock
{
public:
    BandLock() noexcept;
    ~BandLock();

    void enter() const noexcept;
    bool tryEnter() const noexcept;
    void exit() const noexcept;

    using ScopedLockType = juce::GenericScopedLock<BandLock>;
    using ScopedTryLockType = juce::GenericScopedTryLock<BandLock>;

private:
    mutable pthread_mutex_t mutex;

    JUCE_DECLARE_NON_COPYABLE (BandLock)
};
} // namespace VxLib
