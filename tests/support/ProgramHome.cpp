#include "ProgramHome.h"

#include <cstdlib>

namespace plakoris::test
{
namespace
{
struct OwnHome
{
    OwnHome()
        // CTest runs many test programs at once and each removes its home when it ends: a
        // name that is merely free now could be taken by another program before this one
        // creates it, and then be removed under it. So every home gets a unique name.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("plakoris-home-" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~OwnHome() { folder.deleteRecursively(); }

    const juce::File folder;
};
} // namespace

const juce::File& programTestHome()
{
    static const OwnHome home;
    return home.folder;
}
} // namespace plakoris::test
