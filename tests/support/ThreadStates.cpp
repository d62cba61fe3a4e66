/*
 * Takes thread ids from the folder names in /proc/self/task and parses a thread's syscall file;
 * both are snapshots that may be outdated on return.
 */
#include "ThreadStates.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fstream>

#include <sys/syscall.h>

namespace plakoris::test
{
std::set<std::string> threadsOfThisProcess()
{
    std::set<std::string> ids;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        ids.insert (task.getFileName().toStdString());

    return ids;
}

std::optional<std::uintptr_t> futexAwaitedBy (const std::string& threadId)
{
    // "<call number> <first argument> ...": a futex call's first argument is its address.
    std::ifstream syscallFile ("/proc/self/task/" + threadId + "/syscall");
    long call = -1;
    std::string firstArgument;

    // For a running thread the file holds the word "running", which fails to parse as a number.
    // Base 16 accepts the 0x prefix: "0x1f40" gives 8000.
    if (syscallFile >> call >> firstArgument && call == SYS_futex)
        return (std::uintptr_t) std::strtoull (firstArgument.c_str(), nullptr, 16);

    return std::nullopt;
}
} // namespace plakoris::test
