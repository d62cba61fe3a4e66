/*
 * Keeps one settings file consistent between processes by a three-way merge of the values in
 * memory, the values on disk and the baseline, which is what the file held at this process's last
 * read or write. Loading, reloading and saving all end in synchronise, which does the merge under
 * a file lock and then renews the memory, the baseline and the file stamp together. The stamp lets
 * reads skip the file while it is unchanged. Changes made directly on the properties file arrive
 * as change messages and are saved by a restarted timer, while setValue saves straight away.
 */
#include "hosting/MultiProcessPropertiesFileWrapper.h"

#include "foundation/DamagedSettingsFiles.h"
#include "foundation/StoredFileWriter.h"
#include "foundation/XmlText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The properties file's own stored form, read and written by JUCE as well.
const juce::String fileTag { "PROPERTIES" };
const juce::String valueTag { "VALUE" };
const juce::String nameAttribute { "name" };
const juce::String valueAttribute { "val" };

/** An advisory lock on "<settings file>.lock", held for one read-merge-write. Every
    process that writes the settings through the wrapper takes it; waits at most the
    given time. */
class SettingsFileLock
{
public:
    // The constructor reports failure only through isLocked, so callers must ask before touching
    // the file. It creates the settings folder if needed, since the lock file lives there.
    SettingsFileLock (const juce::File& settingsFile, int timeoutMs)
    {
        if (settingsFile == juce::File() || ! settingsFile.getParentDirectory().createDirectory())
            return;

        // The lock is on a file of its own because saving replaces the settings file: a lock on
        // that would stay with the old inode, and a process opening the new file would not see it.
        const auto lockFile = settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
        // Without O_CLOEXEC a child program started meanwhile would inherit the descriptor and
        // could keep the lock alive after this process closed its own.
        descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

        if (descriptor < 0)
            return;

        const auto start = juce::Time::getMillisecondCounter();

        // flock has no timeout, so the lock is tried without blocking and tried again every 2 ms.
        for (;;)
        {
            if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            {
                locked = true;
                return;
            }

            // Only a lock held elsewhere or an interrupting signal is worth another try; other
            // errors would just repeat.
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;

            // The unsigned difference stays right when the counter wraps: from 4294967290 to 10 it
            // gives 16 ms.
            if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs)
                return;

            juce::Thread::sleep (2);
        }
    }

    ~SettingsFileLock()
    {
        // The lock file itself stays on disk. If it were deleted, one process could hold the old
        // inode and another a newly created one, both believing they had the lock.
        if (descriptor >= 0)
        {
            if (locked)
                ::flock (descriptor, LOCK_UN);

            ::close (descriptor);
        }
    }

    bool isLocked() const noexcept { return locked; }

private:
    int descriptor = -1;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};

/** Replaces the file as one step (see StoredFileWriter); a new file is the user's only.
    Nobody waits for the answer but the caller, so why it failed goes to the log. */
bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory().createDirectory();
    const auto written = folder.failed() ? folder
                                         : VxLib::StoredFileWriter::replaceWithText (target, text, VxLib::StoredFileWriter::Link::followed, 0600);

    if (written.failed())
        juce::Logger::writeToLog ("The settings were not saved. " + written.getErrorMessage());

    return written.wasOk();
}
} // namespace

//==============================================================================
bool MultiProcessPropertiesFileWrapper::FileStamp::operator== (const FileStamp& other) const noexcept
{
    // The time alone could miss two writes that fall on the same tick; a file renamed into place
    // normally shows another inode, and often another size.
    return exists == other.exists && modificationMs == other.modificationMs && modificationNs == other.modificationNs
        && inode == other.inode && size == other.size;
}

juce::PropertiesFile::Options MultiProcessPropertiesFileWrapper::makeOptions (juce::PropertiesFile::Options options)
{
    options.ignoreCaseOfKeyNames = true;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // The wrapper writes; JUCE's own save would rewrite the whole file unlocked.
    options.doNotSave = true;
    // A negative delay keeps JUCE from starting its own save timer.
    options.millisecondsBeforeSaving = -1;
    options.processLock = nullptr;
    return options;
}

bool MultiProcessPropertiesFileWrapper::setAsideIfDamaged (const juce::File& file)
{
    if (VxLib::XmlText::isSafeForFileParser (file))
        return true;

    return VxLib::DamagedSettingsFiles::keepAside (file) != juce::File();
}

MultiProcessPropertiesFileWrapper::MultiProcessPropertiesFileWrapper (juce::PropertiesFile& file)
    : MultiProcessPropertiesFileWrapper (nullptr, &file)
{
}

// The comma expression moves a damaged file away before JUCE's constructor gets to parse it.
MultiProcessPropertiesFileWrapper::MultiProcessPropertiesFileWrapper (const juce::File& file,
                                                                      juce::PropertiesFile::Options options)
    : MultiProcessPropertiesFileWrapper ((setAsideIfDamaged (file),
                                          std::make_unique<juce::PropertiesFile> (file, makeOptions (options))),
                                         nullptr)
{
}

namespace
{
// Finds the key rule of a file opened elsewhere by trying it out: a key is stored in one case and
// looked up in another. The probe is a copy, so the real settings never contain it.
bool ignoresCase (juce::PropertiesFile& file)
{
    auto probe = file.getAllProperties();
    probe.set ("_CaseProbe_", "1");
    return probe.getValue ("_caseprobe_", {}) == "1";
}
} // namespace

// One of the two arguments must be non-null. The initialisers depend on the order in which the
// fields are declared: the owned file, the reference to it, its key rule, then the baseline using
// that rule.
MultiProcessPropertiesFileWrapper::MultiProcessPropertiesFileWrapper (std::unique_ptr<juce::PropertiesFile> owned,
                                                                      juce::PropertiesFile* file)
    : ownedFile (std::move (owned)),
      properties (ownedFile != nullptr ? *ownedFile : *file),
      ignoreCase (ignoresCase (properties)),
      baseline (ignoreCase)
{
    // What JUCE read on construction counts as unsaved; what is on disk is read again here.
    reload();
    properties.addChangeListener (this);
}

MultiProcessPropertiesFileWrapper::~MultiProcessPropertiesFileWrapper()
{
    // No new change may restart the timer once the last save is under way.
    properties.removeChangeListener (this);
    stopTimer();
    saveIfNeeded();
}

//==============================================================================
juce::String MultiProcessPropertiesFileWrapper::getValue (const juce::String& key, const juce::String& defaultValue)
{
    // An unchanged file costs one stat call. When it did change, the read can wait for the lock,
    // up to lockTimeoutMs; if the lock is not obtained, the values in memory are used and the next
    // read tries again.
    reloadIfChanged();
    return properties.getValue (key, defaultValue);
}

int MultiProcessPropertiesFileWrapper::getIntValue (const juce::String& key, int defaultValue)
{
    reloadIfChanged();
    return properties.getIntValue (key, defaultValue);
}

bool MultiProcessPropertiesFileWrapper::getBoolValue (const juce::String& key, bool defaultValue)
{
    reloadIfChanged();
    return properties.getBoolValue (key, defaultValue);
}

bool MultiProcessPropertiesFileWrapper::setValue (const juce::String& key, const juce::var& value)
{
    // This also queues a change message, so the delayed save still fires later; it finds nothing
    // pending if this save succeeded.
    properties.setValue (key, value);
    return synchronise (true);
}

bool MultiProcessPropertiesFileWrapper::reloadIfChanged()
{
    if (readStamp() == lastStamp)
        return false;

    reload();
    return true;
}

void MultiProcessPropertiesFileWrapper::reload()
{
    synchronise (false);
}

bool MultiProcessPropertiesFileWrapper::saveIfNeeded()
{
    if (! hasUnsavedChanges())
        return true;

    return synchronise (true);
}

bool MultiProcessPropertiesFileWrapper::hasUnsavedChanges() const
{
    const juce::ScopedLock sl (properties.getLock());
    const auto& current = properties.getAllProperties();

    // With equal sizes, finding each current key in the baseline with the same value proves the
    // sets equal. A key swapped for another, {a, b} to {a, c}, is caught because c is not in the
    // baseline.
    if (current.size() != baseline.size())
        return true;

    for (int i = 0; i < current.size(); ++i)
    {
        const auto& key = current.getAllKeys()[i];

        if (! baseline.containsKey (key) || baseline.getValue (key, {}) != current.getAllValues()[i])
            return true;
    }

    return false;
}

//==============================================================================
juce::StringPairArray MultiProcessPropertiesFileWrapper::makeEmptySet() const
{
    // Sets that are merged must share one key rule, or "Volume" and "volume" could become two
    // entries.
    return juce::StringPairArray (ignoreCase);
}

MultiProcessPropertiesFileWrapper::FileStamp MultiProcessPropertiesFileWrapper::readStamp() const
{
    FileStamp stamp;
    const auto file = properties.getFile();
    struct stat info {};

    // No file, or something other than a regular file, gives the default stamp, so a file that
    // stays missing does not count as changed.
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return stamp;

    stamp.exists = true;
    // 2 s and 500000000 ns give 2 * 1000 + 500 = 2500 ms.
    stamp.modificationMs = (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
    stamp.modificationNs = (juce::int64) info.st_mtim.tv_nsec;
    stamp.inode = (juce::uint64) info.st_ino;
    stamp.size = (juce::int64) info.st_size;
    return stamp;
}

// Fills the values only when the answer is read; for a missing or damaged file the set stays as it
// was passed in.
MultiProcessPropertiesFileWrapper::DiskState MultiProcessPropertiesFileWrapper::readDisk (juce::StringPairArray& values) const
{
    const auto file = properties.getFile();

    if (file == juce::File() || ! file.existsAsFile())
        return DiskState::missing;

    juce::String text;

    if (! VxLib::XmlText::loadFile (file, text))
        return DiskState::damaged;

    const auto document = VxLib::XmlText::parseDocument (text);

    if (document == nullptr || ! document->hasTagName (fileTag))
        return DiskState::damaged;

    for (auto* element : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        // A value that is itself XML is stored as a child element. It becomes single-line text
        // here so that it can be compared with the text in memory.
        if (auto* child = element->getFirstChildElement())
            values.set (name, VxLib::XmlText::toSingleLine (*child));
        else
            values.set (name, element->getStringAttribute (valueAttribute));
    }

    return DiskState::read;
}

bool MultiProcessPropertiesFileWrapper::writeDisk (const juce::StringPairArray& values) const
{
    return replaceFileAtomically (properties.getFile(), VxLib::XmlText::propertiesFileText (values));
}

// The one place that merges and writes. Without a file or the lock it returns false and leaves
// memory, baseline and stamp alone, so pending changes stay pending.
bool MultiProcessPropertiesFileWrapper::synchronise (bool writeChanges)
{
    stopTimer();

    const auto file = properties.getFile();

    if (file == juce::File())
        return false;

    const SettingsFileLock lock (file, lockTimeoutMs);

    if (! lock.isLocked())
        return false;

    // This process's changes: keys whose value differs from what the file held when this
    // process last read or wrote it, and keys it removed since.
    auto current = makeEmptySet();
    {
        // Copied so that the properties' lock is not held during the file access below.
        const juce::ScopedLock sl (properties.getLock());
        current = properties.getAllProperties();
    }

    auto disk = makeEmptySet();
    const auto state = readDisk (disk);

    if (state == DiskState::damaged)
    {
        VxLib::DamagedSettingsFiles::keepAside (file);

        // Nothing of the file can be trusted: everything this process holds is written.
        baseline = makeEmptySet();
    }

    // Starting from the disk keeps what others wrote. With baseline {a=1, b=2}, memory {a=5, b=2}
    // and disk {a=1, b=3, c=4}, only a counts as changed here and the result is {a=5, b=3, c=4}.
    // If both sides changed a key, this process wins.
    auto merged = disk;
    bool changed = false;

    for (int i = 0; i < current.size(); ++i)
    {
        const auto& key = current.getAllKeys()[i];
        const auto& value = current.getAllValues()[i];

        if (! baseline.containsKey (key) || baseline.getValue (key, {}) != value)
        {
            merged.set (key, value);
            changed = true;
        }
    }

    // A key in the baseline but no longer in memory was removed here, so it must not come back
    // from the disk.
    for (int i = 0; i < baseline.size(); ++i)
    {
        const auto& key = baseline.getAllKeys()[i];

        if (! current.containsKey (key))
        {
            merged.remove (juce::StringRef (key));
            changed = true;
        }
    }

    bool written = false;

    if (writeChanges && (changed || state != DiskState::read))
        written = writeDisk (merged);

    {
        // Assigning to the set directly sends no change message, so taking up the disk's values
        // does not start another save.
        const juce::ScopedLock sl (properties.getLock());
        properties.getAllProperties() = merged;
        properties.setNeedsToBeSaved (false);
    }

    // If changes exist but were not written, the baseline is what the disk holds, so they still
    // differ from it and the next save finds them.
    baseline = written || ! changed ? merged : disk;
    // Taken while the lock is still held, so another wrapper's write cannot slip in and pass for
    // this process's own.
    lastStamp = readStamp();
    return ! writeChanges || written;
}

void MultiProcessPropertiesFileWrapper::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Each change restarts the wait: changes at 0 and 300 ms lead to one save at about 800 ms.
    startTimer (saveDelayMs);
}

void MultiProcessPropertiesFileWrapper::timerCallback()
{
    // JUCE timers repeat, and saveIfNeeded returns without stopping this one when nothing is
    // pending.
    stopTimer();
    saveIfNeeded();
}
