#include "foundation/StoredFileReader.h"
#include "foundation/StoredFileWriter.h"
#include "foundation/ThreadStop.h"
#include "foundation/XmlText.h"
#include "hosting/PluginHostEnvironment.h"

#include <cstdio>

namespace VxLib
{
namespace
{
void writeLine (const juce::String& line)
{
    std::fputs ((line + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}

// The scanner writes one plug-in's identifier at a time; anything larger is not its list.
constexpr juce::int64 maxDeadMansPedalBytes = 1024 * 1024;

juce::StringArray readDeadMansPedal (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (StoredFileReader::read (file, maxDeadMansPedalBytes, bytes).failed())
        return {};

    auto lines = juce::StringArray::fromLines (XmlText::fromBytes (bytes));
    lines.removeEmptyStrings();
    return lines;
}

/** Reads a child's output on its own thread, so that the child never blocks on a full
    pipe and the parent can tell how long the child has been silent and how long it has
    been scanning its current plug-in. */
class OutputReader : public juce::Thread
{
public:
    explicit OutputReader (juce::ChildProcess& processToRead)
        : juce::Thread ("PluginScanOutputReader"), process (processToRead)
    {
    }

    void run() override
    {
        // JUCE reads the pipe through stdio, which returns a one-byte read as soon as
        // anything arrives; bigger reads would wait for the whole buffer.
        char c = 0;
        juce::MemoryBlock line;

        while (process.readProcessOutput (&c, 1) == 1)
        {
            const auto now = juce::Time::getMillisecondCounter();
            lastActivity.store (now);

            if (c == '\n')
            {
                if (XmlText::fromBytes (line).startsWith (PluginHostEnvironment::scanningLinePrefix))
                    pluginStart.store (now);

                line.reset();
            }
            else if (line.getSize() < maxLineBytes)
            {
                line.append (&c, 1);
            }

            const juce::ScopedLock sl (lock);

            if (bytes.getSize() < maxKeptBytes)
                bytes.append (&c, 1);
        }
    }

    juce::uint32 getLastActivity() const noexcept { return lastActivity.load(); }

    /** When the child began its current plug-in (or started, before the first). */
    juce::uint32 getPluginStart() const noexcept { return pluginStart.load(); }

    juce::String getText() const
    {
        const juce::ScopedLock sl (lock);
        return XmlText::fromBytes (bytes);
    }

private:
    static constexpr size_t maxKeptBytes = 1 << 20;
    static constexpr size_t maxLineBytes = 4096;

    juce::ChildProcess& process;
    std::atomic<juce::uint32> lastActivity { juce::Time::getMillisecondCounter() };
    std::atomic<juce::uint32> pluginStart { juce::Time::getMillisecondCounter() };
    juce::CriticalSection lock;
    juce::MemoryBlock bytes;
};

/** The scanning child's sign of life while a plug-in takes long to scan. */
class Heartbeat : private juce::Thread
{
public:
    Heartbeat() : juce::Thread ("PluginScanHeartbeat") { startThread(); }
    ~Heartbeat() override { stopThreadPromptly (*this, 2000); }

private:
    void run() override
    {
        while (! wait (PluginHostEnvironment::heartbeatIntervalMs))
            writeLine (PluginHostEnvironment::heartbeatLine);
    }
};
} // namespace

struct PluginHostEnvironment::ChildRun
{
    bool started = false;
    bool completed = false;
    bool timedOut = false;
    juce::String output;
};

PluginHostEnvironment::ChildRun PluginHostEnvironment::runScanChild (const juce::String& formatName)
{
    ChildRun run;
    juce::ChildProcess child;

    // An argument list, never a shell: paths with spaces or shell characters stay intact.
    const juce::StringArray arguments { scanExecutable.getFullPathName(), scanOption, formatName };

    // The child reads the settings file as it starts, so it must be current first.
    if (settings != nullptr)
        settings->saveIfNeeded();

    if (! child.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.started = true;

    OutputReader reader (child);
    reader.startThread();

    const auto waitStart = juce::Time::getMillisecondCounter();

    while (child.isRunning())
    {
        // Read in this order, so that the reader's clock is never ahead of ours.
        const auto lastActivity = reader.getLastActivity();
        const auto pluginStart = reader.getPluginStart();
        const auto now = juce::Time::getMillisecondCounter();

        if (now - lastActivity > (juce::uint32) scanTimeoutMs || now - pluginStart > (juce::uint32) pluginScanTimeLimitMs)
        {
            child.kill();
            child.waitForProcessToFinish (2000); // reaps it
            run.timedOut = true;
            break;
        }

        // The first 20 seconds keep the message loop blocked; after that the application
        // stays responsive while it waits.
        if (now - waitStart < 20000)
            juce::Thread::sleep (20);
        else
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // The pipe closes with the child; a grandchild still holding it is not waited for.
    if (! waitForThreadToExitPromptly (reader, 5000))
        stopThreadPromptly (reader, 1000);

    run.output = reader.getText();
    run.completed = ! run.timedOut && run.output.contains (scanFinishedLine);
    return run;
}

PluginHostEnvironment::ScanOutcome PluginHostEnvironment::scanPluginsOfFormat (juce::AudioPluginFormat& format,
                                                                              bool outOfProcess)
{
    ScanOutcome outcome;

    if (! outOfProcess)
    {
        scanInProcess (format);
        outcome.completed = true;
        return outcome;
    }

    // A record left by an earlier scan that never finished: those plug-ins crashed.
    moveCrashRecordToBlacklist();

    while (outcome.childRuns < maxScanRuns)
    {
        const auto run = runScanChild (format.getName());
        ++outcome.childRuns;
        outcome.output << run.output;
        outcome.timeOuts += run.timedOut ? 1 : 0;

        if (settings != nullptr)
            settings->reloadIfChanged();

        reloadKnownPluginsIfChanged();

        // The child died or hung on the plug-ins it recorded: they go onto the blacklist,
        // so the next child skips them and goes on with the others. Without a record,
        // another run would end the same way.
        const auto crashed = moveCrashRecordToBlacklist();

        if (! run.started || run.completed)
        {
            outcome.completed = run.completed;
            break;
        }

        if (crashed.isEmpty())
            break;
    }

    return outcome;
}

juce::StringArray PluginHostEnvironment::moveCrashRecordToBlacklist()
{
    auto crashed = readDeadMansPedal (deadMansPedalFile);

    if (crashed.isEmpty())
        return crashed;

    for (auto& plugin : crashed)
        knownPluginList.addToBlacklist (plugin);

    // Stored now: the next child reads the blacklist from the settings as it starts.
    storeKnownPluginList();
    if (const auto cleared = StoredFileWriter::replaceWithText (deadMansPedalFile, {}); cleared.failed())
        juce::Logger::writeToLog ("The record of the crashed plug-in scan was not cleared. " + cleared.getErrorMessage());
    return crashed;
}

void PluginHostEnvironment::scanInProcess (juce::AudioPluginFormat& format)
{
    const auto searchPath = settings != nullptr ? juce::PluginListComponent::getLastSearchPath (settings->getPropertiesFile(), format)
                                                : format.getDefaultLocationsToSearch();

    {
        const Heartbeat heartbeat;
        juce::PluginDirectoryScanner scanner (knownPluginList, format, searchPath, true, deadMansPedalFile, false);

        for (;;)
        {
            const auto next = scanner.getNextPluginFileThatWillBeScanned();

            if (next.isNotEmpty())
                writeLine (scanningLinePrefix + next);

            juce::String pluginBeingScanned;
            const auto more = scanner.scanNextFile (true, pluginBeingScanned);

            // Lets the list's change messages store what was found so far.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

            if (! more)
                break;
        }
    }

    storeKnownPluginList();
}

int PluginHostEnvironment::runScanProcess (const juce::String& commandLine, MultiProcessPropertiesFileWrapper* settings)
{
    auto arguments = juce::StringArray::fromTokens (commandLine, " ", "\"");
    arguments.removeEmptyStrings();

    for (auto& argument : arguments)
        argument = argument.unquoted();

    const auto optionIndex = arguments.indexOf (scanOption);
    const auto formatName = optionIndex >= 0 ? arguments[optionIndex + 1] : juce::String();

    PluginHostEnvironment environment (nullptr, settings, nullptr);
    std::unique_ptr<juce::AudioPluginFormat> format;

   #if JUCE_PLUGINHOST_VST3
    if (formatName.containsIgnoreCase ("vst3"))
        format = std::make_unique<juce::VST3PluginFormat>();
   #endif

    // VST2 and Audio Unit formats cannot be hosted on this platform.
    if (format == nullptr)
    {
        writeLine ("PLUGINSCAN UNSUPPORTED FORMAT " + formatName);
        return 2;
    }

    environment.scanPluginsOfFormat (*format, false);
    writeLine (scanFinishedLine);
    return 0;
}
} // namespace VxLib
