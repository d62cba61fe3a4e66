#include "EqualizerEditorFixture.h"

#include <cstdlib>

namespace plakoris::test
{
const juce::File& equalizerEditorTestHome()
{
    static const juce::File folder = []
    {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("eqeditorhome", {}, false);
        made.createDirectory();
        setenv ("HOME", made.getFullPathName().toRawUTF8(), 1);
        setenv ("PLAKORIS_EQ_EDITOR_TEST_HOME", made.getFullPathName().toRawUTF8(), 1);
        std::atexit ([] { juce::File (juce::SystemStats::getEnvironmentVariable ("PLAKORIS_EQ_EDITOR_TEST_HOME", {})).deleteRecursively(); });
        return made;
    }();

    return folder;
}

namespace
{
[[maybe_unused]] const bool homeMade = (equalizerEditorTestHome(), true);
}

juce::File editorArtefactFolder()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("EQUALIZER_EDITOR_ARTEFACTS", {});
    auto folder = configured.isNotEmpty() ? juce::File (configured)
                                          : juce::File::getCurrentWorkingDirectory().getChildFile ("test-artefacts");
    folder.createDirectory();
    return folder;
}

juce::File keepImage (const juce::Image& image, const juce::String& name)
{
    auto file = editorArtefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace plakoris::test
