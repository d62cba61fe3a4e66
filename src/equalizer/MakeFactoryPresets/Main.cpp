// Writes EqualizerFactoryPresetData.cpp: the state streams of the factory preset recipes,
// each written by a fresh equalizer and compressed.
//
//   equalizer_make_factory_presets src/equalizer/EqualizerFactoryPresetData.cpp
//
// The equalizer installs its presets into the user's folders when it is constructed, so
// the program runs with a temporary HOME of its own.

#include "equalizer/EqualizerFactoryPresets.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output .cpp>\n";
        return 2;
    }

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("presetgen", {}, false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::String text;
    text << "// Written by MakeFactoryPresets/Main.cpp: do not edit.\n"
         << "namespace VxLib::EqualizerFactoryPresetData\n{\n"
         << "struct Entry\n{\n    const unsigned char* data;\n    int size;\n};\n\n";

    const auto& recipes = VxLib::EqualizerFactoryPresets::getRecipes();
    juce::StringArray entries;

    for (size_t i = 0; i < recipes.size(); ++i)
    {
        const auto stream = VxLib::EqualizerFactoryPresets::generateStream (recipes[i]);
        juce::MemoryBlock compressed;

        {
            juce::MemoryOutputStream output (compressed, false);
            juce::GZIPCompressorOutputStream zip (output, 9);
            zip.write (stream.getData(), stream.getSize());
            zip.flush();
        }

        text << "// \"" << recipes[i].name << "\": " << (int) stream.getSize() << " bytes\n"
             << "static const unsigned char stream" << (int) i << "[] = {";

        for (size_t b = 0; b < compressed.getSize(); ++b)
            text << (b % 16 == 0 ? "\n    " : " ") << (int) (unsigned char) compressed[b] << ",";

        text << "\n};\n\n";
        entries.add ("{ stream" + juce::String ((int) i) + ", " + juce::String ((int) compressed.getSize()) + " }");
    }

    text << "extern const Entry compressedStreams[] = {\n    " << entries.joinIntoString (",\n    ") << "\n};\n"
         << "extern const int numCompressedStreams = " << (int) recipes.size() << ";\n"
         << "} // namespace VxLib::EqualizerFactoryPresetData\n";

    home.deleteRecursively();
    return juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])).replaceWithText (text) ? 0 : 1;
}
