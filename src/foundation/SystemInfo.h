#pragma once

#include <juce_core/juce_core.h>

namespace VxLib
{
/** A plain-text description of the machine and the running program: time, up-time,
    build date, operating system, host, user, language, CPUs, memory, CPU features, the
    program's files and the standard folders. Each entry is its label directly followed
    by its value and the line separator; groups are separated by an empty line; the text
    begins with a separator. No side effects; any thread. */
juce::String getSystemInfoText (const juce::String& newLine);

/** The host name without a trailing ".local". */
juce::String getHostNameForReport();

/** JUCE's device description, or the DMI product name when JUCE has none. */
juce::String getDeviceDescriptionForReport();

/** The full name from the user's account record (up to the first comma of its comment
    field), or the logon name when there is none. */
juce::String getFullUserNameForReport();

/** "yes" or "no". */
inline juce::String yesNo (bool value) { return value ? "yes" : "no"; }

/** A host name with a trailing ".local" removed. */
juce::String withoutLocalSuffix (const juce::String& hostName);

/** The first field of an account's comment (GECOS) field. */
juce::String fullNameFromGecos (const juce::String& gecos);
} // namespace VxLib
