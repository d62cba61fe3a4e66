#pragma once

#include "analyser/SpectrumAnalyzerAbstract.h"
#include "processor/CircularFIFO.h"

namespace VxLib
{
/** A receiver of analysis results, normally a spectrum display.

    The analyser thread is the only writer of `results` (it pushes an Output only when two
    slots are free, so it never blocks) and calls dataArrived after each block and when
    the input stops; the receiver pops under the FIFO's reader lock and gives what it is
    done with back to the thread (SpectrumAnalyzerThread::giveBack), which frees it.
    A receiver is registered with SpectrumAnalyzerThread::addReceiver and must be removed
    before it is destroyed; the removal gives back what is still queued.
*/
class SpectrumReciever
{
public:
    SpectrumReciever() = default;
    virtual ~SpectrumReciever() = default;

    /** Analyser thread: a new Output is queued, or the thread stopped or lost its input. */
    virtual void dataArrived() = 0;

    CircularFIFOOwned<SpectrumAnalyzerOutput*, juce::DummyCriticalSection, juce::CriticalSection> results { 3 };

    JUCE_DECLARE_NON_COPYABLE (SpectrumReciever)
};
} // namespace VxLib
