#include "support/SleepRecorder.h"

#include <cassert>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace plakoris::test
{
namespace
{
thread_local SleepRecorder* recorderOfThisThread = nullptr;
}

SleepRecorder::SleepRecorder()
{
    assert (recorderOfThisThread == nullptr);
    recorderOfThisThread = this;
}

SleepRecorder::~SleepRecorder()
{
    recorderOfThisThread = nullptr;
}

void SleepRecorder::record (std::int64_t microseconds) noexcept
{
    ++sleeps;

    for (auto known = longest.load(); microseconds > known && ! longest.compare_exchange_weak (known, microseconds);)
    {
    }
}
} // namespace plakoris::test

// In the program itself, this definition comes before the C library's for every caller,
// the toolkit and the C++ library included. The system call is what the C library's does.
extern "C" int nanosleep (const struct timespec* duration, struct timespec* remaining)
{
    if (auto* recorder = plakoris::test::recorderOfThisThread; recorder != nullptr && duration != nullptr)
        recorder->record ((std::int64_t) duration->tv_sec * 1000000 + duration->tv_nsec / 1000);

    return (int) ::syscall (SYS_nanosleep, duration, remaining);
}
