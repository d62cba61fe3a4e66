/*
 * Prepares the test program's home during static initialisation and writes the editor pictures as
 * PNG files into a folder taken from the environment or, failing that, the working directory.
 */
#include "EqualizerEditorFixture.h"

#include "support/ProgramHome.h"

namespace plakoris::test
{
namespace
{
[[maybe_unused]] const bool homeMade = (programTestHome(), true);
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
    // A FileOutputStream appends to an existing file, so an old picture must go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace plakoris::test
