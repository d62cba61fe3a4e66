#pragma once

#include <juce_core/juce_core.h>

/** Keeping a settings file the program cannot use (damaged, or unsafe to parse) for the
    user, out of the way of the fresh one that replaces it.

    Stateless; any thread but the audio thread.
*/
namespace VxLib::DamagedSettingsFiles
{
/** How many copies of one file keepAside keeps. */
constexpr int maxCopiesAside = 100;

/** What the name of a file the program could not use ends in once it is moved aside. */
constexpr const char* damagedSuffix = ".damaged";

/** Moves the file out of the way and keeps it: as "<name><suffix>", or when that is taken,
    "<name><suffix>-2", "-3" and so on, so that a copy kept earlier stays. Once
    maxCopiesAside copies are there, the last of them gives way. Returns where the file
    went, or no file when it could not be moved (it is then where it was). */
juce::File keepAside (const juce::File& file, const juce::String& suffix = damagedSuffix);
} // namespace VxLib::DamagedSettingsFiles
