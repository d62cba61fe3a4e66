#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The application's single record of audio memory use: what the part cache holds, what it
    would hold with every part loaded, what must stay, how large the waveform summaries are,
    and what the pool thread is doing. The global object owns it and hands it to every audio
    pool; the pool passes it on to its items, buffers, parts and peak data. The status line
    only reads it.

    Threads: every field is atomic. The pool thread, the message thread (opening and
    destroying files, marking cue parts) and the audio thread (cache misses) write it at
    the same time, so every change is an atomic add or store and readers may read any field
    at any moment, the audio thread included.
*/
struct PoolMemoryStatus
{
    /** Bytes of all loaded part buffers (channels x samples x 4). */
    std::atomic<juce::int64> loadedBytes { 0 };

    /** Bytes that all parts of all opened files would take. */
    std::atomic<juce::int64> totalBytes { 0 };

    /** Bytes of the parts that must stay in memory. */
    std::atomic<juce::int64> permanentBytes { 0 };

    /** Number of parts that must stay in memory. */
    std::atomic<juce::int32> permanentParts { 0 };

    /** Bytes of all waveform summaries. */
    std::atomic<juce::int32> peakBytes { 0 };

    /** Reads that found their part not loaded. */
    std::atomic<juce::int32> cacheMissCount { 0 };

    /** The pool thread's current load priority: 0 nothing, 1 peaks wanted, 2 audio needed. */
    std::atomic<juce::int32> loadState { 1 };

    /** Pool items at the last scan of the pool thread. */
    std::atomic<juce::int32> numItems { 0 };

    /** Items that still have parts to load. */
    std::atomic<juce::int32> numItemsLoading { 0 };

    /** How many parts from each cue on stay in memory, 0 .. the pool's maximum. */
    std::atomic<juce::int32> keepLevel { 0 };

    /** Part loads that found the file unreadable or shorter than its header says; those
        parts stay unloaded and are tried again later. */
    std::atomic<juce::int32> failedReadCount { 0 };

    /** Part loads for which the memory could not be obtained; each one lowers the keep level. */
    std::atomic<juce::int32> allocationFailureCount { 0 };

    /** Passes the pool thread has completed: what is loaded and evicted is measured in them
        where audio is rendered faster than real time. */
    std::atomic<juce::int64> poolPasses { 0 };
};
