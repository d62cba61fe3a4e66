#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace plakoris::test
{
/** A memory control group of the test's own, made below the group the test process runs
    in (or, where that cannot hold one, below the root of the hierarchy): cgroup v1's memory
    controller or cgroup v2 with its memory controller. A program the test starts joins it
    from its child process before it runs (getProcsFile), so that all its memory is counted
    there. Swap is kept out of it where the system has any, so a limit is one of memory.

    Gone with the object: any process still in it is killed and the group removed, whether
    the test passed or not. A group a crashed test left behind is removed by the next one.

    Threads: the test thread only. */
class MemoryCgroup
{
public:
    /** A new group, or null with `whyNot` saying why none can be made here. */
    static std::unique_ptr<MemoryCgroup> make (juce::String& whyNot);
    ~MemoryCgroup();

    MemoryCgroup (const MemoryCgroup&) = delete;
    MemoryCgroup& operator= (const MemoryCgroup&) = delete;

    /** The file a process writes "0" to, to join the group. */
    juce::File getProcsFile() const { return folder.getChildFile ("cgroup.procs"); }

    /** Sets the limit of memory (and of memory and swap together, where counted). */
    bool setLimit (juce::int64 bytes);

    /** The most memory the group has held at once; -1 where the system does not say. */
    juce::int64 getPeakBytes() const;

    /** How often the system's out-of-memory killer killed a process of the group. */
    juce::int64 getOomKills() const;

    juce::String getPath() const { return folder.getFullPathName(); }

private:
    MemoryCgroup (const juce::File& folder, bool unified);

    /** A value of a "key value" file of the group (memory.events, memory.oom_control). */
    juce::int64 readKeyed (const char* fileName, const char* key) const;
    juce::int64 readNumber (const char* fileName) const;
    bool write (const char* fileName, const juce::String& text) const;

    const juce::File folder;
    const bool unified;
};
} // namespace plakoris::test
