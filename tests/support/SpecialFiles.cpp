/*
 * Each maker in the table returns whether its file operations worked; mkfifo and symlink fail
 * where something already lies at the place, while the sparse file replaces the content of an
 * existing file.
 */
#include "support/SpecialFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plakoris::test
{
namespace
{
bool linkTo (const char* device, const juce::File& place)
{
    return ::symlink (device, place.getFullPathName().toRawUTF8()) == 0;
}

bool makeSparseFile (const juce::File& place, juce::int64 size)
{
    const int descriptor = ::open (place.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (descriptor < 0)
        return false;

    // Sets the length without writing data, which leaves a hole: a limit of 1000 gives a file of
    // 1001 bytes.
    const bool ok = ::ftruncate (descriptor, (off_t) size) == 0;
    // close stands first so that it also runs after a failed ftruncate; the other way round, the
    // short circuit would leak the descriptor.
    return ::close (descriptor) == 0 && ok;
}
} // namespace

const std::vector<SpecialFile>& getSpecialFiles()
{
    static const std::vector<SpecialFile> files {
        { "FifoWithoutWriter", [] (const juce::File& place, juce::int64) { return ::mkfifo (place.getFullPathName().toRawUTF8(), 0644) == 0; } },
        { "LinkToDevZero", [] (const juce::File& place, juce::int64) { return linkTo ("/dev/zero", place); } },
        { "LinkToDevUrandom", [] (const juce::File& place, juce::int64) { return linkTo ("/dev/urandom", place); } },
        { "Folder", [] (const juce::File& place, juce::int64)
          { return place.createDirectory().wasOk() && place.getChildFile ("inside").replaceWithText ("x"); } },
        { "OverTheLimit", [] (const juce::File& place, juce::int64 limit) { return makeSparseFile (place, limit + 1); } },
    };

    return files;
}
} // namespace plakoris::test
