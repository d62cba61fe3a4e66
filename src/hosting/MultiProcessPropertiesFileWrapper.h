#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

/** The application's settings file as several processes share it (the application and
    its plug-in scanning child). The wrapper does all the writing of the file; JUCE's
    properties file underneath only keeps the values in memory (it is opened with
    "do not save", see makeOptions).

    Every write happens under an inter-process lock (an advisory lock on "<file>.lock"
    beside the file) and goes: read what is on disk now, apply the keys this process has
    changed since it last read or wrote the file (its values differ from what the file
    held then, or they were removed), write the result to a temporary file in the same
    folder, flush it to the disk and rename it over the file. So a value another process
    stored in between survives, and no reader ever sees a half-written file.

    Reading through the wrapper, and reloadIfChanged, take up what another process wrote
    (the file's time stamp, inode or size changed) without losing this process's unsaved
    values.

    Values set directly on the properties file (by JUCE's own helpers, or by code that
    writes straight into it) are saved saveDelayMs after the last change; values set with
    setValue are saved at once.

    A file that is not plain, well-formed XML of the properties file's form is never
    half-read: it is moved aside as "<file>.damaged" (or "<file>.damaged-2" and so on, when
    an earlier damaged file is kept there) and the values start empty.

    Threads: message thread only (its delayed save is a message-thread timer). The
    properties file, when not owned, must outlive the wrapper.
*/
class MultiProcessPropertiesFileWrapper : private juce::ChangeListener,
                                          private juce::Timer
{
public:
    static constexpr int saveDelayMs = 500;
    static constexpr int lockTimeoutMs = 5000;

    /** The options of a properties file this wrapper looks after: key names compared
        without regard to case, XML, and JUCE never saving it itself. */
    static juce::PropertiesFile::Options makeOptions (juce::PropertiesFile::Options options = {});

    /** Moves a file that JUCE's properties file must not parse aside as "<name>.damaged"
        (numbered when taken, see DamagedSettingsFiles::keepAside). A missing file is fine.
        Returns false when a damaged file could not be moved. */
    static bool setAsideIfDamaged (const juce::File& file);

    /** Wraps a properties file opened with makeOptions, and reads it from disk. */
    explicit MultiProcessPropertiesFileWrapper (juce::PropertiesFile& file);

    /** Opens (and owns) the properties file at this place. */
    explicit MultiProcessPropertiesFileWrapper (const juce::File& file,
                                                juce::PropertiesFile::Options options = makeOptions());

    /** Saves what this process still has unsaved. */
    ~MultiProcessPropertiesFileWrapper() override;

    juce::PropertiesFile& getPropertiesFile() noexcept { return properties; }
    juce::File getFile() const { return properties.getFile(); }

    //==============================================================================
    /** Reloads when another process changed the file, then reads the value. */
    juce::String getValue (const juce::String& key, const juce::String& defaultValue = {});
    int getIntValue (const juce::String& key, int defaultValue = 0);
    bool getBoolValue (const juce::String& key, bool defaultValue = false);

    /** Sets the value and saves the file now (merged with what other processes wrote).
        Returns false when the file could not be written; the value then stays pending. */
    bool setValue (const juce::String& key, const juce::var& value);

    /** Takes up what another process wrote when the file changed on disk since this
        process last read or wrote it; this process's unsaved values stay. True when the
        file was read. */
    bool reloadIfChanged();

    /** Reads the file now, keeping this process's unsaved values. */
    void reload();

    /** Saves when this process has changed keys since it last read or wrote the file.
        True when nothing was pending or the save succeeded. */
    bool saveIfNeeded();

    /** True while this process holds values the file does not have. */
    bool hasUnsavedChanges() const;

    /** The file's time stamp in milliseconds when this process last read or wrote it;
        0 when the file did not exist. */
    juce::int64 getLastModificationTime() const noexcept { return lastStamp.modificationMs; }

private:
    struct FileStamp
    {
        bool exists = false;
        juce::int64 modificationMs = 0;
        juce::int64 modificationNs = 0;
        juce::uint64 inode = 0;
        juce::int64 size = 0;

        bool operator== (const FileStamp& other) const noexcept;
        bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
    };

    enum class DiskState { missing, read, damaged };

    MultiProcessPropertiesFileWrapper (std::unique_ptr<juce::PropertiesFile> owned, juce::PropertiesFile* file);

    FileStamp readStamp() const;
    DiskState readDisk (juce::StringPairArray& values) const;
    bool writeDisk (const juce::StringPairArray& values) const;
    bool synchronise (bool writeChanges);
    juce::StringPairArray makeEmptySet() const;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    std::unique_ptr<juce::PropertiesFile> ownedFile;
    juce::PropertiesFile& properties;
    const bool ignoreCase;

    /** The values as the file held them when this process last read or wrote it. */
    juce::StringPairArray baseline;
    FileStamp lastStamp;

    JUCE_DECLARE_NON_COPYABLE (MultiProcessPropertiesFileWrapper)
};
