/*
 * Checks the system report as text: its line ends, the order of its labels and the form of the
 * values that can be known on any machine. The report is cut into lines, each line is matched by
 * index with a table of expected labels, and a few values are compared with what the system
 * functions return. The second test covers the helpers that shorten a host name and take a full
 * name out of a GECOS field.
 */
#include "foundation/SystemInfo.h"

#include <gtest/gtest.h>

TEST (SystemInfo, LabelsValuesAndEmptyLines)
{
    const auto text = VxLib::getSystemInfoText ("\r\n");
    EXPECT_TRUE (text.startsWith ("\r\n"));
    EXPECT_TRUE (text.endsWith ("\r\n\r\n"));

    // Splitting at "\n" leaves the "\r" on each line and one empty token after the last break.
    // That token is removed first, because the loop below expects a "\r" at the end of every line.
    auto lines = juce::StringArray::fromTokens (text, "\n", {});
    ASSERT_TRUE (lines[lines.size() - 1].isEmpty());
    lines.remove (lines.size() - 1);

    for (auto& line : lines)
    {
        EXPECT_TRUE (line.endsWithChar ('\r')) << line;
        line = line.trimCharactersAtEnd ("\r");
    }

    // An empty label stands for a blank line. The order matters: the checks after the loop use
    // fixed indexes, 6 for the host name and 16 for the memory size.
    const char* labels[] = {
        "", "Time and date:", "System up-time:", "Compilation date:", "",
        "Operating system:", "Host name:", "Device type:", "User logon name:", "Full user name:", "User region:",
        "User language:", "Display language:", "",
        "Number of logical CPUs:", "Number of physical CPUs:", "Memory size:", "CPU vendor:", "CPU model:", "CPU speed:",
        "CPU has MMX:", "CPU has SSE:", "CPU has SSE2:", "CPU has SSE3:", "CPU has SSSE3:", "CPU has SSE4.1:",
        "CPU has SSE4.2:", "CPU has 3DNOW:", "CPU has AVX:", "CPU has AVX2:", "CPU has Neon:", "",
        "Current working directory:", "Current application file:", "Current executable file:", "Invoked executable file:", "",
        "User home folder:", "User desktop folder:", "User documents folder:", "User application data folder:",
        "User music folder:", "User movies folder:", "User pictures folder:", "Common application data folder:",
        "Common documents folder:", "Local temp folder:", ""
    };

    // The sizes must agree before the loop, which uses the line index to read the table.
    ASSERT_EQ (lines.size(), (int) std::size (labels)) << text;

    for (int i = 0; i < lines.size(); ++i)
    {
        const juce::String label (labels[i]);

        if (label.isEmpty())
        {
            EXPECT_TRUE (lines[i].isEmpty()) << i << ": " << lines[i];
            continue;
        }

        ASSERT_TRUE (lines[i].startsWith (label)) << i << ": " << lines[i];
        // The value begins right after the colon, with no space between, so "CPU has SSE:yes"
        // gives "yes".
        const auto value = lines[i].fromFirstOccurrenceOf (label, false, false);

        if (label.startsWith ("CPU has "))
            EXPECT_TRUE (value == "yes" || value == "no") << lines[i];

        if (label.endsWith ("folder:") || label.endsWith ("file:") || label.endsWith ("directory:"))
            EXPECT_TRUE (value.startsWithChar ('/')) << lines[i];
    }

    const auto memory = lines[16].fromFirstOccurrenceOf ("Memory size:", false, false);
    EXPECT_TRUE (memory.endsWith (" MB") && memory.upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789"))
        << memory;
    EXPECT_EQ (memory.getIntValue(), juce::SystemStats::getMemorySizeInMegabytes());
    EXPECT_EQ (lines[6], "Host name:" + VxLib::getHostNameForReport());
}

TEST (SystemInfo, HostAndUserNames)
{
    // The suffix goes in any letter case, but only as a whole ending with its dot: "local" and
    // "studio.localdomain" stay as they are.
    const struct
    {
        const char* host;
        const char* reported;
    } hosts[] = { { "studio.local", "studio" }, { "studio.LOCAL", "studio" }, { "studio", "studio" },
                  { "local", "local" }, { "studio.localdomain", "studio.localdomain" }, { "", "" } };

    for (const auto& h : hosts)
        EXPECT_EQ (VxLib::withoutLocalSuffix (h.host), juce::String (h.reported)) << h.host;

    // The name is what stands before the first comma, so ",,," gives an empty name.
    const struct
    {
        const char* gecos;
        const char* name;
    } users[] = { { "Ada Lovelace,Room 1,555,", "Ada Lovelace" }, { "Ada Lovelace", "Ada Lovelace" }, { ",,,", "" },
                  { "", "" } };

    for (const auto& u : users)
        EXPECT_EQ (VxLib::fullNameFromGecos (u.gecos), juce::String (u.name)) << u.gecos;

    // The reported name must hold text, although the GECOS helper alone can return an empty one.
    EXPECT_TRUE (VxLib::getFullUserNameForReport().isNotEmpty());
    EXPECT_FALSE (VxLib::getHostNameForReport().endsWithIgnoreCase (".local"));
}
