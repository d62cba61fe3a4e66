#pragma once

#include <atomic>
#include <memory>

namespace VxLib
{
struct SpectrumAnalyzerOutput;

/** Outputs their receivers are done with, on their way back to the analyser thread that
    made them, which frees them.

    The C library's allocator gives the analyser thread memory of an arena of its own and
    frees a block under the lock of the arena it came from, the lock that thread holds
    whenever it allocates. The analyser thread runs below normal priority: on a loaded
    machine it may wait a hundred milliseconds and more to run again with that lock held,
    and a message thread that freed an Output meanwhile (a picture's older result, a
    display's queue at its close) waited as long. So a receiver gives an Output back here
    instead, and the analyser thread frees what was given back between its blocks.

    Threads: give from any thread, lock-free and allocating nothing; freeAll from one thread
    at a time (the analyser thread, or its owner once it has ended); the destructor frees
    what is left. */
class SpentOutputs
{
public:
    SpentOutputs() = default;
    ~SpentOutputs();

    void give (std::unique_ptr<SpectrumAnalyzerOutput> output) noexcept;

    /** Frees every Output given so far; returns how many. */
    int freeAll() noexcept;

private:
    std::atomic<SpectrumAnalyzerOutput*> newest { nullptr };

    SpentOutputs (const SpentOutputs&) = delete;
    SpentOutputs& operator= (const SpentOutputs&) = delete;
};
} // namespace VxLib
