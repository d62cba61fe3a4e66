#pragma once

#include <juce_graphics/juce_graphics.h>

namespace plakoris::test
{
/** The folder "test-artefacts" beside the running test program (inside the build folder),
    made when missing: images a test keeps there are for a person to look at. */
inline juce::File testArtefactFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile ("test-artefacts");
    folder.createDirectory();
    return folder;
}

/** Writes the image as <name>.png into the artefact folder, replacing an older one, and
    returns the file. */
inline juce::File keepTestArtefact (const juce::Image& image, const juce::String& name)
{
    auto file = testArtefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace plakoris::test
