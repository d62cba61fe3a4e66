#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace plakoris::test
{
/** Runs the message loop until the condition holds or the time-out passes.
    Returns the condition's last value. Call on the message thread. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 2000);

/** Runs the message loop for the given time, delivering pending messages. */
void runMessageLoopFor (int milliseconds);

/** How much longer the work takes on the larger of two inputs, for tests that show a
    cost grows linearly (about 2 when the larger input is twice the size). Times are the
    calling thread's CPU time, taken in turns; each side's is the median of `measurements`,
    each measurement repeating its work for at least `minimumMilliseconds` so that quick
    work is still timed well. */
double timeRatio (const std::function<void()>& smaller, const std::function<void()>& larger,
                  int measurements = 3, double minimumMilliseconds = 20.0);

/** Holds the X display's system clipboard for the test that makes one: test programs
    running at the same time on one display (ctest runs them in parallel) wait for each
    other, so no other test takes the clipboard over between a copy and its paste. */
class ScopedClipboardUse
{
public:
    ScopedClipboardUse();
    ~ScopedClipboardUse();

private:
    juce::InterProcessLock lock;
};

/** A fresh, empty folder below the system's temporary folder, removed with the object. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const juce::File& get() const { return folder; }
    juce::File getChildFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder;
};

/** Points HOME at a fresh temporary folder while it lives, and back afterwards: the
    settings and presets of the built-in products live below HOME. Create it while no
    product using those files exists, so the next one opens its settings from the new
    folder. */
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    const juce::File& get() const { return folder.get(); }

private:
    TemporaryFolder folder;
    juce::String previous;
};
} // namespace plakoris::test
