#pragma once

#include "hosting/VLMAudioPluginFormat.h"

namespace VxLib
{
/** The equalizer as a processor type of the internal plug-in format: created by name
    ("Tovenna Equalizer"), and converted after a state older than "formatVersion" was
    restored into it: those states stored every band gain twice as large, so each is halved.

    Whoever builds the plug-in environment adds it with VLMAudioPluginFormat::addProcessorType.
    Message thread. */
VLMAudioPluginFormat::ProcessorType makeEqualizerProcessorType();

/** Halves every band's gain (the conversion of an unversioned state). */
void halveEqualizerBandGains (juce::AudioProcessor& equalizer);
} // namespace VxLib
