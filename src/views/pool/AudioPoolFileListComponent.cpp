/*
 * Shows the files of an audio pool in a table that draws from a copy of their data. takeSnapshot
 * turns each pool item's XML attributes into a row and asks the mapping how many actions use it;
 * getCellText picks the text for a column from that row, and paintCell draws it. A change message
 * from the pool or the mapping takes a new snapshot. Both are held through pointers that read null
 * once their object is gone, so each use tests them first.
 */
#include "views/pool/AudioPoolFileListComponent.h"

#include "engine/pool/AudioPool.h"
#include "engine/pool/PoolKeys.h"
#include "model/TriggerActionMapping.h"

#include <cstdio>

namespace VxLib
{
namespace
{
struct Column
{
    int id;
    const char* header;
    int width;
};

// Columns appear in this order, while getCellText goes by id, so moving a line changes the display
// and not the contents.
constexpr Column columns[] {
    { AudioPoolFileListComponent::usedColumn, "Used", 30 },
    { AudioPoolFileListComponent::filePathColumn, "File Path", 300 },
    { AudioPoolFileListComponent::relativePathColumn, "Relative File Path", 150 },
    { AudioPoolFileListComponent::lengthInSecondsColumn, "Length in Seconds", 150 },
    { AudioPoolFileListComponent::numChannelsColumn, "Number of Channels", 100 },
    { AudioPoolFileListComponent::sampleRateColumn, "Sample-rate", 150 },
    { AudioPoolFileListComponent::numSamplesColumn, "Number of Samples", 150 },
};

constexpr int minimumColumnWidth = 30;
} // namespace

AudioPoolFileListComponent::AudioPoolFileListComponent (AudioPool& poolToShow, TriggerActionMapping& mappingToCount)
    : pool (poolToShow), mapping (mappingToCount)
{
    addAndMakeVisible (table);

    for (const auto& column : columns)
        table.getHeader().addColumn (column.header, column.id, column.width, minimumColumnWidth, -1,
                                     juce::TableHeaderComponent::defaultFlags);

    poolToShow.addChangeListener (this);
    mappingToCount.addChangeListener (this);
    takeSnapshot();
    setSize (300, 300);
}

AudioPoolFileListComponent::~AudioPoolFileListComponent()
{
    // An object that has already gone needs no removal, and calling it would be invalid.
    if (auto* p = pool.get())
        p->removeChangeListener (this);

    if (auto* m = mapping.get())
        m->removeChangeListener (this);

    // The table is a member and outlives this body, so it is detached before the object it uses as
    // its model is taken apart.
    table.setModel (nullptr);
}

void AudioPoolFileListComponent::takeSnapshot()
{
    std::vector<Row> fresh;

    // Only the message thread changes the item list and the items' paths, so they are read
    // without the pool lock; an item's text takes only its own and its buffer's locks.
    if (auto* p = pool.get())
    {
        const int numItems = p->getNumItems();
        fresh.reserve ((size_t) juce::jmax (0, numItems));

        for (int i = 0; i < numItems; ++i)
        {
            Row row;

            // A missing item or text that does not parse still gives a row, with no values, so row
            // i stays item i and its path cells read "no_data".
            if (auto* item = p->getItemAt (i))
            {
                if (auto xml = juce::parseXML (item->createXmlText (false)))
                    for (int a = 0; a < xml->getNumAttributes(); ++a)
                        row.values.set (juce::Identifier (xml->getAttributeName (a)), xml->getAttributeValue (a));

                if (auto* m = mapping.get())
                    row.usedBy = m->countActionsUsingPoolItem (row.values.getWithDefault (PoolKeys::uniqueID, -1));
            }

            fresh.push_back (std::move (row));
        }
    }

    // The swap comes first because updateContent asks getNumRows for the new count. The repaint is
    // for cells whose text changed while the number of rows did not.
    rows.swap (fresh);
    table.updateContent();
    table.repaint();
}

juce::String AudioPoolFileListComponent::lengthInSecondsText (const juce::var& lengthInSamples, const juce::var& sampleRate)
{
    const auto rate = (double) sampleRate;

    // A stored rate of 0 would make the division below infinite or not a number.
    if (rate == 0.0)
        return "0";

    char text[64];
    // 441000 samples at 44100 give "10", and 1000000 give "22.6757". The absent values -1 and 1
    // give "-1".
    std::snprintf (text, sizeof (text), "%g", (double) lengthInSamples / rate);
    return text;
}

juce::String AudioPoolFileListComponent::getCellText (int rowNumber, int columnId) const
{
    if (pool.get() == nullptr)
        return noDataText;

    // A row number outside the snapshot gives empty text instead of a read past the end.
    if (! juce::isPositiveAndBelow (rowNumber, (int) rows.size()))
        return {};

    const auto& row = rows[(size_t) rowNumber];

    const auto valueOf = [&row] (const juce::Identifier& name) -> juce::String
    {
        if (const auto* value = row.values.getVarPointer (name))
            return value->toString();

        return missingValueText;
    };

    switch (columnId)
    {
        // The count comes from the snapshot; the mapping is asked here just to tell whether it
        // still exists.
        case usedColumn: return mapping.get() != nullptr ? juce::String (row.usedBy) : juce::String (noMappingText);
        case filePathColumn: return valueOf (PoolKeys::fileNameAbsolute);
        case relativePathColumn: return valueOf (PoolKeys::fileNameRelative);
        case lengthInSecondsColumn:
            // The attributes are stored as text and converted to numbers in the call. Without them
            // this column shows "-1", where the plain columns show "no_data".
            return lengthInSecondsText (row.values.getWithDefault (PoolKeys::storedFileLengthInSamples, -1),
                                        row.values.getWithDefault (PoolKeys::storedFileSampleRate, 1));
        case numChannelsColumn: return valueOf (PoolKeys::storedFileNumChannels);
        case sampleRateColumn: return valueOf (PoolKeys::storedFileSampleRate);
        case numSamplesColumn: return valueOf (PoolKeys::storedFileLengthInSamples);
        default: return {};
    }
}

//==============================================================================
void AudioPoolFileListComponent::resized()
{
    table.setBounds (getLocalBounds());
}

int AudioPoolFileListComponent::getNumRows()
{
    // Reports no rows as soon as the pool is gone, even though the old snapshot is still held.
    return pool.get() != nullptr ? (int) rows.size() : 0;
}

void AudioPoolFileListComponent::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (juce::Colour (0xffadd8e6));
}

void AudioPoolFileListComponent::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour (juce::Colour (0xff000000));
    // Leaves two pixels free on each side of the text.
    g.drawText (getCellText (rowNumber, columnId), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void AudioPoolFileListComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A pool or mapping that is gone compares as null and so matches no sender.
    if (source == static_cast<juce::ChangeBroadcaster*> (pool.get())
        || source == static_cast<juce::ChangeBroadcaster*> (mapping.get()))
        takeSnapshot();
}
} // namespace VxLib
