#include "foundation/DamagedSettingsFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace VxLib::DamagedSettingsFiles
{
juce::File keepAside (const juce::File& file, const juce::String& suffix)
{
    const auto from = file.getFullPathName();

    for (int number = 1; number <= maxCopiesAside; ++number)
    {
        const auto copy = file.getSiblingFile (file.getFileName() + suffix + (number > 1 ? "-" + juce::String (number) : juce::String()));
        const auto to = copy.getFullPathName();

        // The last name is replaced when all are taken; before, a taken name is skipped,
        // without a gap between looking and moving where another process could put a
        // copy there (where the file system can rename so).
        if (number == maxCopiesAside)
            return ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? copy : juce::File();

        if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return copy;

        if (errno == EEXIST)
            continue;

        if (errno != EINVAL && errno != ENOSYS)
            return {};

        struct stat taken {};

        if (::lstat (to.toRawUTF8(), &taken) == 0)
            continue;

        return errno == ENOENT && ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? copy : juce::File();
    }

    return {};
}
} // namespace VxLib::DamagedSettingsFiles
