/*
 * Builds a plain-text report on the machine and the running program, and looks up the host, device
 * and user names it prints. getSystemInfoText appends line after line to one string, taking its
 * values from JUCE and from the helpers above it. The device and full user name helpers try one
 * source first and fall back to another when it yields nothing. Cutting the host suffix and the
 * account field is done by functions that work on their argument alone.
 */
#include "foundation/SystemInfo.h"

#include <pwd.h>
#include <unistd.h>

namespace VxLib
{
juce::String withoutLocalSuffix (const juce::String& hostName)
{
    // The suffix is six characters long and matches in any letter case: "studio.LOCAL" becomes
    // "studio".
    return hostName.endsWithIgnoreCase (".local") ? hostName.dropLastCharacters (6) : hostName;
}

juce::String fullNameFromGecos (const juce::String& gecos)
{
    // Without a comma the whole field is kept. "Full Name,Room 4" gives "Full Name"; ",Room 4"
    // gives an empty string, which sends getFullUserNameForReport to the logon name.
    return gecos.upToFirstOccurrenceOf (",", false, false).trim();
}

juce::String getHostNameForReport()
{
    return withoutLocalSuffix (juce::SystemStats::getComputerName());
}

juce::String getDeviceDescriptionForReport()
{
    if (auto description = juce::SystemStats::getDeviceDescription(); description.isNotEmpty())
        return description;

    // The value ends with a line break, which trim removes so that the report entry stays on one
    // line. A file that cannot be read gives an empty string.
    return juce::File ("/sys/class/dmi/id/product_name").loadFileAsString().trim();
}

juce::String getFullUserNameForReport()
{
    struct passwd record {};
    struct passwd* found = nullptr;
    // getpwuid_r stores the record's strings here, so pw_gecos is valid only until this function
    // returns; the name is copied into a String before that.
    char buffer[4096];

    // A result of 0 is not enough: a user id without a record also returns 0 but leaves found
    // null. A failure, such as a record too long for the buffer, leads to the logon name.
    if (::getpwuid_r (::getuid(), &record, buffer, sizeof (buffer), &found) == 0 && found != nullptr
        && found->pw_gecos != nullptr)
    {
        if (auto name = fullNameFromGecos (juce::String::fromUTF8 (found->pw_gecos)); name.isNotEmpty())
            return name;
    }

    return juce::SystemStats::getLogonName();
}

namespace
{
/** This file's own build date and time, from the compiler. */
juce::Time buildTime()
{
    auto date = juce::StringArray::fromTokens (__DATE__, true);
    // The compiler pads a one-digit day with a second space, which leaves an empty token that
    // would otherwise sit between month and day.
    date.removeEmptyStrings();
    const juce::StringArray time = juce::StringArray::fromTokens (__TIME__, ":", {});
    const juce::StringArray months { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // Time counts months from 0, so "Mar" passes 2. A name that is not in the list gives -1, which
    // jmax raises to 0.
    return juce::Time (date[date.size() - 1].getIntValue(), juce::jmax (0, months.indexOf (date[0])),
                       date[date.size() - 2].getIntValue(), time[0].getIntValue(), time[1].getIntValue(),
                       time[2].getIntValue());
}
} // namespace

juce::String getSystemInfoText (const juce::String& newLine)
{
    using Stats = juce::SystemStats;
    juce::String text (newLine);

    // Both lambdas work on text and newLine by reference, and folder goes through entry, so the
    // form of a line is set in one place.
    auto entry = [&] (const char* label, const juce::String& value) { text << label << value << newLine; };
    auto folder = [&] (const char* label, juce::File::SpecialLocationType type)
    { entry (label, juce::File::getSpecialLocation (type).getFullPathName()); };

    entry ("Time and date:", juce::Time::getCurrentTime().toString (true, true));
    // The counter runs from system start, which makes it the up-time; "0" is the text for a length
    // of zero.
    entry ("System up-time:", juce::RelativeTime::milliseconds ((juce::int64) juce::Time::getMillisecondCounterHiRes())
                                  .getDescription ("0"));
    // Only the date is printed; the time of day that buildTime also fills in is left out.
    entry ("Compilation date:", buildTime().toString (true, false));
    // The entry before has already ended its line, so one more separator makes the empty line
    // between groups.
    text << newLine;

    entry ("Operating system:", Stats::getOperatingSystemName());
    entry ("Host name:", getHostNameForReport());
    entry ("Device type:", getDeviceDescriptionForReport());
    entry ("User logon name:", Stats::getLogonName());
    entry ("Full user name:", getFullUserNameForReport());
    entry ("User region:", Stats::getUserRegion());
    entry ("User language:", Stats::getUserLanguage());
    entry ("Display language:", Stats::getDisplayLanguage());
    text << newLine;

    entry ("Number of logical CPUs:", juce::String (Stats::getNumCpus()));
    entry ("Number of physical CPUs:", juce::String (Stats::getNumPhysicalCpus()));
    entry ("Memory size:", juce::String (Stats::getMemorySizeInMegabytes()) + " MB");
    entry ("CPU vendor:", Stats::getCpuVendor());
    entry ("CPU model:", Stats::getCpuModel());
    entry ("CPU speed:", juce::String (Stats::getCpuSpeedInMegahertz()) + " MHz");
    // A feature that is not detected is printed as "no" rather than left out, so the report keeps
    // the same lines on every machine.
    entry ("CPU has MMX:", yesNo (Stats::hasMMX()));
    entry ("CPU has SSE:", yesNo (Stats::hasSSE()));
    entry ("CPU has SSE2:", yesNo (Stats::hasSSE2()));
    entry ("CPU has SSE3:", yesNo (Stats::hasSSE3()));
    entry ("CPU has SSSE3:", yesNo (Stats::hasSSSE3()));
    entry ("CPU has SSE4.1:", yesNo (Stats::hasSSE41()));
    entry ("CPU has SSE4.2:", yesNo (Stats::hasSSE42()));
    entry ("CPU has 3DNOW:", yesNo (Stats::has3DNow()));
    entry ("CPU has AVX:", yesNo (Stats::hasAVX()));
    entry ("CPU has AVX2:", yesNo (Stats::hasAVX2()));
    entry ("CPU has Neon:", yesNo (Stats::hasNeon()));
    text << newLine;

    // The working directory is not one of JUCE's special locations, so it goes through entry
    // instead of folder.
    entry ("Current working directory:", juce::File::getCurrentWorkingDirectory().getFullPathName());
    folder ("Current application file:", juce::File::currentApplicationFile);
    folder ("Current executable file:", juce::File::currentExecutableFile);
    folder ("Invoked executable file:", juce::File::invokedExecutableFile);
    text << newLine;

    folder ("User home folder:", juce::File::userHomeDirectory);
    folder ("User desktop folder:", juce::File::userDesktopDirectory);
    folder ("User documents folder:", juce::File::userDocumentsDirectory);
    folder ("User application data folder:", juce::File::userApplicationDataDirectory);
    folder ("User music folder:", juce::File::userMusicDirectory);
    folder ("User movies folder:", juce::File::userMoviesDirectory);
    folder ("User pictures folder:", juce::File::userPicturesDirectory);
    folder ("Common application data folder:", juce::File::commonApplicationDataDirectory);
    folder ("Common documents folder:", juce::File::commonDocumentsDirectory);
    folder ("Local temp folder:", juce::File::tempDirectory);
    text << newLine;

    return text;
}
} // namespace VxLib
