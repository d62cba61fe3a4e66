#include "ProgramHome.h"

#include "TestHelpers.h"

#include <cstdlib>

namespace plakoris::test
{
const juce::File& programTestHome()
{
    // A uniquely named folder: CTest runs many processes of one program at once, and each
    // removes its home when it ends.
    static const TemporaryFolder home;
    [[maybe_unused]] static const bool pointed = (setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1), true);
    return home.get();
}
} // namespace plakoris::test
