#pragma once

// The JUCE modules the engine side is built on. GUI modules are included by
// the GUI subsystems themselves.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_audio_basics/juce_audio_basics.h>
