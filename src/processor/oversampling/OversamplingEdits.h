#pragma once

#include "dsp/oversampling/OverSamplingConfiguration.h"

namespace VxLib
{
class VXAudioProcessor;

/** The edits the oversampling menu and window make to a processor's configuration. Each
    writes only what changes and then sends the configuration's change message; none of them
    re-prepares (applyOversamplingChange does). Message thread. */
namespace OversamplingEdits
{
/** The online factor. */
void chooseFactor (OverSamplingConfiguration& configuration, int factor);

/** The offline-rendering factor, 0 for "same as online"; an offline factor above 1 lifts an
    online factor of 1 to 2. */
void chooseOfflineFactor (OverSamplingConfiguration& configuration, int offlineFactor);

/** Re-prepares the processor's oversampler (fading, on the path of the processor's
    precision), then sends the processor's own change message when it is a change broadcaster. */
void applyOversamplingChange (VXAudioProcessor& processor);
} // namespace OversamplingEdits
} // namespace VxLib
