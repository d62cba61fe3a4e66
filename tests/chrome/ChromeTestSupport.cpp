#include "ChromeTestSupport.h"

#include <cstdlib>

namespace plakoris::test
{
const juce::File& chromeTestHome()
{
    static const juce::File folder = []
    {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("chromehome", {}, false);
        made.createDirectory();
        setenv ("HOME", made.getFullPathName().toRawUTF8(), 1);
        setenv ("PLAKORIS_CHROME_TEST_HOME", made.getFullPathName().toRawUTF8(), 1);
        std::atexit ([] { juce::File (juce::SystemStats::getEnvironmentVariable ("PLAKORIS_CHROME_TEST_HOME", {})).deleteRecursively(); });
        return made;
    }();

    return folder;
}

namespace
{
[[maybe_unused]] const bool homeMade = (chromeTestHome(), true);
}
} // namespace plakoris::test
