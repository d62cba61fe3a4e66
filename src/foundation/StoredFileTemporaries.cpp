#include "foundation/StoredFileTemporaries.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace VxLib::StoredFileTemporaries
{
namespace
{
/** The start of the temporary names for a target: hidden, short enough whatever the
    target's name. The writer's host and process id follow, then a random number and
    ".tmp", so that the name ends in no format's extension. */
juce::String temporaryPrefixFor (const juce::File& file)
{
    return "." + file.getFileName().substring (0, 48) + "-";
}

/** This machine's name as temporary names carry it: only the characters host names are
    made of, so that it stays part of one plain file name. */
juce::String thisHost()
{
    char buffer[256] {};

    if (::gethostname (buffer, sizeof (buffer) - 1) != 0 || buffer[0] == 0)
        return "unnamed";

    juce::String host;

    for (const char* c = buffer; *c != 0 && host.length() < 64; ++c)
        host += (std::isalnum ((unsigned char) *c) || *c == '.' || *c == '-' || *c == '_') ? *c : '_';

    return host;
}

juce::File temporaryFor (const juce::File& file)
{
    return file.getSiblingFile (temporaryPrefixFor (file) + thisHost() + "-" + juce::String (::getpid()) + "-"
                                + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
}

/** The process id in a temporary name that this host's writers made for the target; 0
    for any other name. Names of other hosts (a folder shared over the network) and names
    without a host, which an older writer on any host may have made, give 0: their
    process ids mean nothing here, and the save may still be running. */
pid_t processOfOwnTemporary (const juce::String& name, const juce::String& prefix, const juce::String& host)
{
    if (! name.startsWith (prefix) || ! name.endsWith (".tmp"))
        return 0;

    // "<host>-<process>-<random>"; the host may hold hyphens itself.
    const auto rest = name.substring (prefix.length()).dropLastCharacters (4);
    const auto randomStart = rest.lastIndexOfChar ('-');

    if (randomStart <= 0)
        return 0;

    const auto processStart = rest.substring (0, randomStart).lastIndexOfChar ('-');

    if (processStart <= 0 || rest.substring (0, processStart) != host)
        return 0;

    const auto processText = rest.substring (processStart + 1, randomStart);

    if (processText.isEmpty() || processText.length() > 9 || ! processText.containsOnly ("0123456789"))
        return 0;

    return (pid_t) processText.getIntValue();
}
} // namespace

int create (const juce::File& target, mode_t mode, juce::File& temporary)
{
    // A name may be taken: by a killed save's leftover, or by a process forked from this
    // one, whose random numbers ran the same way.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        temporary = temporaryFor (target);
        const int descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);

        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }

    return -1;
}

void removeLeftoversOfKilledWrites (const juce::File& target)
{
    const auto prefix = temporaryPrefixFor (target);
    const auto host = thisHost();

    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*.tmp", juce::File::findFiles))
    {
        const auto process = processOfOwnTemporary (entry.getFile().getFileName(), prefix, host);

        if (process > 0 && process != ::getpid() && ::kill (process, 0) != 0 && errno == ESRCH)
            ::unlink (entry.getFile().getFullPathName().toRawUTF8());
    }
}
} // namespace VxLib::StoredFileTemporaries
