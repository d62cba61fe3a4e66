/*
 * Builds a pthread mutex whose attributes make it recursive and priority-inheriting, then forwards
 * lock, try and unlock to it; each enter or successful tryEnter needs its own exit on the same
 * thread.
 */
#include "equalizer/BandLock.h"

namespace VxLib
{
BandLock::BandLock() noexcept
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init (&mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
}

BandLock::~BandLock()
{
    pthread_mutex_destroy (&mutex);
}

void BandLock::enter() const noexcept { pthread_mutex_lock (&mutex); }
bool BandLock::tryEnter() const noexcept { return pthread_mutex_trylock (&mutex) == 0; }
void BandLock::exit() const noexcept { pthread_mutex_unlock (&mutex); }
} // namespace VxLib
