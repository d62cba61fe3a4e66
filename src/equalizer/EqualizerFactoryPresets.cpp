/*
 * Turns a fixed table of equalizer recipes into preset streams and puts compiled-in copies of such
 * streams on disk. generateStream plays one recipe into a temporary EqualizerPlugin and returns
 * the state it writes, while getEmbeddedStream inflates the compressed copy kept under a recipe's
 * index. makeList joins names, streams and removal markers into the list that install compares, by
 * fingerprint, with what the settings remember. The recipe index ties the table, the compressed
 * array and makeList together, so their order must change in step.
 */
#include "equalizer/EqualizerFactoryPresets.h"

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerPlugin.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/StoredFileWriter.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace VxLib
{
namespace EqualizerFactoryPresetData
{
// EqualizerFactoryPresetData.cpp, written by MakeFactoryPresets/Main.cpp.
struct Entry
{
    const unsigned char* data;
    // Counts the compressed bytes; the inflated length is known only after uncompress has run.
    int size;
};

// Indexed like getRecipes. A const at namespace scope is local to its file by default, so extern
// is needed to reach the definition elsewhere.
extern const Entry compressedStreams[];
extern const int numCompressedStreams;
} // namespace EqualizerFactoryPresetData

namespace EqualizerFactoryPresets
{
namespace
{
juce::MemoryBlock uncompress (const unsigned char* data, int size)
{
    // The false avoids a copy: the stream reads the caller's bytes directly, so they must stay
    // valid until this function returns.
    juce::MemoryInputStream compressed (data, (size_t) size, false);
    juce::GZIPDecompressorInputStream input (compressed);
    juce::MemoryBlock result;
    juce::MemoryOutputStream output (result, false);
    output.writeFromInputStream (input, -1);
    // The output stream may enlarge the block beyond what it has written, and flush trims it to
    // the real length. Without this the result could carry surplus bytes, and the size comparison
    // in install would be wrong.
    output.flush();
    return result;
}

bool isRemoveMarker (const juce::String& name)
{
    return name.startsWith (removeMarkerPrefix);
}

juce::String fileNameFor (const juce::String& presetName, const juce::String& extension)
{
    return presetName + "." + extension;
}
} // namespace

FactoryPresetList makeList()
{
    FactoryPresetList list;
    const auto& recipes = getRecipes();
    // A marker needs no content, but its one byte still gives it a hash in the fingerprint.
    const auto marker = juce::MemoryBlock ("x", 1);

    const auto addStream = [&] (int index)
    {
        list.add ({ recipes[(size_t) index].name, getEmbeddedStream (index) });
    };

    // Streams 0 to 5 come before the markers and 6 and 7 after them; fingerprint depends on this
    // order.
    for (int i = 0; i < 6; ++i)
        addStream (i);

    // Trailing spaces are part of a name: these markers remove "Phone" and "Vinyl Master" with one
    // space or none, while the current presets are "Phone " and "Vinyl Master" with three spaces.
    // Trimming either side would make a marker name a current preset.
    for (const auto* removed : { "remove__Tavio Vocal  ", "remove__Phone", "remove__Vinyl Master ", "remove__Vinyl Master" })
        list.add ({ removed, marker });

    addStream (6);
    addStream (7);
    return list;
}

juce::String fingerprint (const FactoryPresetList& list)
{
    juce::String text;

    // Only the data counts, in list order; names do not enter. Each MD5 adds 32 hex digits, so the
    // 12 entries of makeList give 384 characters.
    for (const auto& entry : list)
        text << juce::MD5 (entry.data).toHexString();

    return text;
}

bool folderIsWritable (const juce::File& folder)
{
    // Has the signature install expects for canWrite, so it can be passed there directly.
    return folder.hasWriteAccess();
}

bool install (const juce::File& presetFolder, const juce::String& extension, const FactoryPresetList& list,
              juce::PropertiesFile& settings, const std::function<bool (const juce::File&)>& canWrite)
{
    // Leaves the settings untouched, so a later call with a usable folder still sees the list as
    // changed.
    if (! presetFolder.isDirectory() || ! canWrite (presetFolder))
        return false;

    const auto factoryFolder = presetFolder.getChildFile (EqualizerPlugin::factoryPresetFolderName);

    if (! factoryFolder.isDirectory() && ! factoryFolder.createDirectory())
        return false;

    const auto print = fingerprint (list);
    // With no stored fingerprint yet, a non-empty list counts as changed and the first run takes
    // the full path.
    const bool listChanged = print != settings.getValue (Keys::FactoryPresetHash);

    if (listChanged)
    {
        // Only what the list names: a user's own preset in the folder stays.
        for (const auto& entry : list)
        {
            // A marker stands for the name behind its prefix. Ordinary entries are deleted under
            // their own name too, so the loop below writes them afresh even where the old file has
            // the same size.
            const auto name = isRemoveMarker (entry.name) ? entry.name.substring ((int) std::strlen (removeMarkerPrefix)) : entry.name;
            const auto file = factoryFolder.getChildFile (fileNameFor (name, extension));

            // A name containing a path could resolve outside the factory folder; the parent check
            // keeps such a file from being deleted. Links are tested separately because one whose
            // target is gone does not exist as a file.
            if (file.getParentDirectory() == factoryFolder && (file.existsAsFile() || file.isSymbolicLink()))
                file.deleteFile();
        }
    }

    // One failure clears this for good but does not end the loop: replace stands left of the &&
    // below, so the remaining presets are still attempted.
    bool allWritten = true;

    for (const auto& entry : list)
    {
        // Markers only delete, and only when the list has changed; they never become files.
        if (isRemoveMarker (entry.name))
            continue;

        const auto file = factoryFolder.getChildFile (fileNameFor (entry.name, extension));

        // The same guard as for deletion, but here it counts as a failure, so the fingerprint is
        // not stored.
        if (file.getParentDirectory() != factoryFolder)
        {
            allWritten = false;
            continue;
        }

        // A file cut short (a full disk, a crash) is written again.
        if (file.existsAsFile() && ! file.isSymbolicLink() && file.getSize() == (juce::int64) entry.data.getSize())
            continue;

        // A link in a factory file's place is replaced, what it points to left alone: the
        // factory content must not overwrite the user's file.
        allWritten = StoredFileWriter::replace (file, entry.data, StoredFileWriter::Link::replaced).wasOk() && allWritten;
    }

    // Default is not on the list: it is created empty when absent, is left alone when the list
    // changes, and a failure to create it does not affect the result.
    const auto defaultFile = factoryFolder.getChildFile (fileNameFor ("Default", extension));

    if (! defaultFile.existsAsFile())
        defaultFile.create();

    // Stored only after complete success. After a partial failure the old value remains, so the
    // next call deletes and writes the whole list again.
    if (allWritten && listChanged)
        settings.setValue (Keys::FactoryPresetHash, print);

    return allWritten;
}

//==============================================================================
const std::vector<PresetRecipe>& getRecipes()
{
    using B = BandRecipe;

    // Band:          band type  Hz       gain    Q      bandwidth slope  order ms bypass
    static const std::vector<PresetRecipe> recipes {
        { "Tavio Vocal   ", 1.0f, -54.0f, -6.0f,
          { B { 1, 21, 101.3, 0.0, 0.0, 0.0, 0.0, 3, 0, false },
            B { 2, 6, 325.0, -2.57, 0.0, 0.0, 1.576, 0, 0, false },
            B { 3, 10, 600.0, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 4, 10, 2046.3, -2.71, 1.013, 0.0, 0.0, 0, 0, false },
            B { 5, 10, 4500.0, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 6, 10, 10134.5, 2.30, 1.008, 0.0, 0.0, 0, 0, false } } },
        { "Karaoke", 0.0f, -60.0f, 0.0f,
          { B { 3, 20, 600.0, -24.0, 0.0, 4.5, 0.0, 11, 1, false } } },
        { "Loudness", 0.0f, -60.0f, 0.0f,
          { B { 1, 6, 148.7, 6.0, 0.0, 0.0, 1.0, 0, 0, false },
            B { 2, 10, 256.3, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 3, 10, 600.0, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 4, 10, 1700.0, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 5, 10, 4500.0, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 6, 7, 4473.6, 6.0, 0.0, 0.0, 1.0, 0, 0, false } } },
        { "Phone ", 0.0f, -60.0f, 0.0f,
          { B { 1, 21, 268.5, 0.0, 0.0, 0.0, 0.0, 6, 0, false },
            B { 2, 10, 628.8, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 3, 10, 1005.7, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 4, 10, 1508.4, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 5, 10, 2364.6, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 6, 14, 5056.7, 0.0, 0.0, 0.0, 0.0, 6, 0, false } } },
        { "Remove Hum 50Hz", 0.0f, -60.0f, 0.0f,
          { B { 2, 17, 50.0, 0.0, 0.0, 0.2, 0.0, 4, 0, false },
            B { 3, 17, 100.0, 0.0, 0.0, 0.2, 0.0, 4, 0, false },
            B { 4, 17, 150.0, 0.0, 0.0, 0.2, 0.0, 4, 0, false },
            B { 5, 17, 200.0, 0.0, 0.0, 0.2, 0.0, 4, 0, false } } },
        { "Remove Hum 60Hz", 0.0f, -60.0f, 0.0f,
          { B { 2, 17, 60.0, 0.0, 0.0, 0.2, 0.0, 4, 0, false },
            B { 3, 17, 120.0, 0.0, 0.0, 0.2, 0.0, 4, 0, false },
            B { 4, 17, 180.0, 0.0, 0.0, 0.2, 0.0, 4, 0, false },
            B { 5, 17, 240.0, 0.0, 0.0, 0.2, 0.0, 4, 0, false } } },
        { "Stereo Panning", 0.0f, -54.0f, -6.0f,
          { B { 1, 10, 100.0, 12.0, 3.0, 0.0, 0.0, 0, 3, false },
            B { 2, 10, 150.0, 12.0, 3.0, 0.0, 0.0, 0, 4, false },
            B { 3, 10, 225.0, 12.0, 3.0, 0.0, 0.0, 0, 3, false },
            B { 4, 10, 338.0, 12.0, 3.0, 0.0, 0.0, 0, 4, false },
            B { 5, 10, 506.0, 12.0, 3.0, 0.0, 0.0, 0, 3, false },
            B { 6, 10, 759.0, 12.0, 3.0, 0.0, 0.0, 0, 4, false },
            B { 7, 10, 1139.0, 12.0, 3.0, 0.0, 0.0, 0, 3, false },
            B { 8, 10, 1707.0, 12.0, 3.0, 0.0, 0.0, 0, 4, false },
            B { 9, 10, 2561.0, 12.0, 3.0, 0.0, 0.0, 0, 3, false },
            B { 10, 10, 3842.0, 12.0, 3.0, 0.0, 0.0, 0, 4, false },
            B { 11, 10, 5763.0, 12.0, 3.0, 0.0, 0.0, 0, 3, false },
            B { 12, 20, 721.0, -8.3, 0.0, 7.433, 0.0, 2, 0, false } } },
        { "Vinyl Master   ", 1.0f, -54.0f, -6.0f,
          { B { 1, 15, 145.7, 0.0, 0.0, 0.0, 0.0, 2, 2, false },
            B { 2, 10, 200.0, 0.0, 0.997, 0.0, 0.0, 0, 0, true },
            B { 3, 10, 600.0, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 4, 10, 1700.0, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 5, 10, 4500.0, 0.0, 1.0, 0.0, 0.0, 0, 0, true },
            B { 6, 7, 14906.5, -15.73, 0.0, 0.0, 1.0, 0, 0, false } } },
    };

    // Built once, on the first call, and shared afterwards. An entry's position is its stream
    // index: entry 6, "Stereo Panning", goes with compressedStreams[6], so inserting or moving a
    // recipe also means new embedded data and a look at the indices in makeList.
    return recipes;
}

// Starts from cleared bands, so bands the recipe does not mention stay as clearBands leaves them.
// The settings given here are fixed for every recipe, except the placeholder value and the display
// range.
juce::MemoryBlock generateStream (const PresetRecipe& recipe)
{
    EqualizerPlugin equalizer;
    equalizer.clearBands();
    equalizer.setPlaceholderValue (recipe.placeholderValue);

    auto& oversampling = equalizer.getOversamplingConfiguration();
    oversampling.factor = 2;
    oversampling.offlineFactor = 0;
    oversampling.cutOff = 1.0;
    oversampling.kernelSize = 32;
    oversampling.minimumPhase = false;
    oversampling.minimumPhaseOrder = 4;

    auto& configuration = equalizer.getConfiguration();
    configuration.setInt (Keys::GuiWidth2, 1000);
    configuration.setInt (Keys::GuiHeight2, 640);

    auto& analyzer = equalizer.getAnalyzerConfiguration();
    analyzer.setProperty (Keys::DisplayMinDb, (double) recipe.displayMinDb);
    analyzer.setProperty (Keys::DisplayMaxDb, (double) recipe.displayMaxDb);

    for (const auto& b : recipe.bands)
    {
        // Recipes number bands from 1, getBand from 0: the single band of "Karaoke" is 3 and lands
        // in getBand (2).
        auto& band = equalizer.getBand (b.band - 1);
        band.setType (b.type);

        const auto set = [&band] (int slot, double value)
        {
            // Zero in a recipe means "not given": the slot keeps what it holds after clearBands
            // and setType. A recipe therefore cannot force a slot to 0 through this path.
            if (value != 0.0)
                band.setPlainValue (slot, value);
        };

        set (BandSlot::frequency, b.frequency);
        set (BandSlot::gain, b.gain);
        set (BandSlot::q, b.q);
        set (BandSlot::bandwidth, b.bandwidth);
        set (BandSlot::slope, b.slope);
        set (BandSlot::order, (double) b.order);
        set (BandSlot::msMode, (double) b.msMode);
        set (BandSlot::bypass, b.bypass ? 1.0 : 0.0);
    }

    // Folder, slash and file name, built with the same fileNameFor as in install, so the stored
    // name matches the file when install is given the same extension.
    equalizer.setActivePresetName (juce::String (EqualizerPlugin::factoryPresetFolderName) + "/"
                                   + fileNameFor (recipe.name, EqualizerPlugin::presetExtension));
    // Comes after the edits above and before writeState, so the stream is written with the flag
    // cleared.
    equalizer.setActivePresetModified (false);

    juce::MemoryBlock stream;
    equalizer.writeState (stream);
    return stream;
}

juce::MemoryBlock getEmbeddedStream (int recipeIndex)
{
    using namespace EqualizerFactoryPresetData;

    // A negative index, or one past the embedded streams, gives an empty block instead of reading
    // outside the array.
    if (! juce::isPositiveAndBelow (recipeIndex, numCompressedStreams))
        return {};

    const auto& entry = compressedStreams[recipeIndex];
    return uncompress (entry.data, entry.size);
}
} // namespace EqualizerFactoryPresets
} // namespace VxLib
