/*
 * Keeps a smoothed drawing time for each renderer in one process-wide table, so that the load of
 * all of them can be added up. The first addRenderer creates the table and the removal of the last
 * user deletes it; a lock guards every access.
 */
#include "analyser/display/SpectrumDisplayRenderer.h"

#include <map>

namespace VxLib
{
namespace
{
struct Table
{
    std::map<int, float> entries;
    int nextInstance = 0;
    int users = 0;
};

// The lock lives for the whole process; the table only while renderers exist.
juce::CriticalSection& tableLock()
{
    static juce::CriticalSection lock;
    return lock;
}

std::unique_ptr<Table>& table()
{
    static std::unique_ptr<Table> instance;
    return instance;
}
} // namespace

int RenderTimeTable::addRenderer()
{
    const juce::ScopedLock sl (tableLock());

    if (table() == nullptr)
        table() = std::make_unique<Table>();

    ++table()->users;
    // Numbers are not reused while the table exists, but start again at 0 once it has been deleted
    // and recreated.
    const int number = table()->nextInstance++;
    table()->entries[number] = 0.0f;
    return number;
}

void RenderTimeTable::removeRenderer (int instanceNumber)
{
    const juce::ScopedLock sl (tableLock());

    if (table() == nullptr)
        return;

    table()->entries.erase (instanceNumber);

    // Counts down even if the number had no entry, so each call must match one addRenderer.
    if (--table()->users <= 0)
        table().reset();
}

void RenderTimeTable::addMeasurement (int instanceNumber, float milliseconds)
{
    const juce::ScopedLock sl (tableLock());

    if (table() == nullptr)
        return;

    auto& entry = table()->entries[instanceNumber];
    // Moves a tenth of the way to the new value: from 0, two measurements of 10 ms give 1.0 and
    // then 1.9.
    entry += (milliseconds - entry) * 0.1f;
}

float RenderTimeTable::get (int instanceNumber)
{
    const juce::ScopedLock sl (tableLock());
    // Looking up a number without an entry adds one holding 0, which leaves the sum unchanged.
    return table() == nullptr ? 0.0f : table()->entries[instanceNumber];
}

float RenderTimeTable::sum()
{
    const juce::ScopedLock sl (tableLock());
    float total = 0.0f;

    if (table() != nullptr)
        for (const auto& [number, time] : table()->entries)
            total += time;

    return total;
}

int RenderTimeTable::getNumUsers()
{
    const juce::ScopedLock sl (tableLock());
    return table() == nullptr ? 0 : table()->users;
}
} // namespace VxLib
