#pragma once

#include "analyser/SpectrumAnalyzerConfiguration.h"

namespace VxLib
{
/** The settings an analyser is built from: two configurations whose structures differ
    need different analysers, while any other change reaches a running analyser as new
    settings. A plain value of a few numbers and three short lists, read in one pass under
    the configuration's lock, so that it serves as the snapshot a rebuild hands to the
    builder thread and as the record of what was last asked for.

    Threads: read takes the configuration's lock (any thread); the value itself belongs to
    whoever holds it. */
struct AnalyserStructure
{
    int analyserMode = 1;
    int fftWindow = 1;
    int fftSizePowerOfTwo = 14;
    double timeBufferInMs = 40.0;
    int timeBufferDivisor = 3;
    bool timeBufferDefinedInMs = true;
    int bandsPerOctave = 3;
    int bandWidth = -1;
    int filterSteepness = 2;
    bool holdOn = false;
    int numInputChannels = 2;
    DefaultedIntArray inputChannels, midSideModes, midSideChannels;

    static AnalyserStructure read (const SpectrumAnalyzerConfiguration& configuration);

    /** A time buffer that is not a number equals nothing, itself included: such settings
        rebuild on every change, as no analyser is known to match them. */
    bool operator== (const AnalyserStructure& other) const noexcept;
    bool operator!= (const AnalyserStructure& other) const noexcept { return ! operator== (other); }
};
} // namespace VxLib
