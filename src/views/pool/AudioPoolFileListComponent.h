#pragma once

#include "foundation/DeletionBroadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace VxLib
{
class AudioPool;
class TriggerActionMapping;

/** The table of a project's pool files: for each file how many mapped items play it, its
    absolute and relative path, length in seconds, channels, sample rate and samples.

    The rows are a snapshot of the pool's items, taken when the table is made and on every
    change broadcast of the pool or the mapping; painting reads only the snapshot, so it
    never takes the pool lock that the audio thread holds while it renders.

    Threads: message thread only. The pool and the mapping may go before the table: the
    table then shows "no Data" (pool) or "no Data(2)" in "Used" (mapping).
*/
class AudioPoolFileListComponent : public juce::Component,
                                   public juce::TableListBoxModel,
                                   public juce::ChangeListener
{
public:
    enum ColumnIds
    {
        usedColumn = 2,
        filePathColumn,
        relativePathColumn,
        lengthInSecondsColumn,
        numChannelsColumn,
        sampleRateColumn,
        numSamplesColumn
    };

    static constexpr const char* noDataText = "no Data";
    static constexpr const char* noMappingText = "no Data(2)";
    static constexpr const char* missingValueText = "no_data";

    AudioPoolFileListComponent (AudioPool& pool, TriggerActionMapping& mapping);
    ~AudioPoolFileListComponent() override;

    /** The text a cell shows (what paintCell draws). */
    juce::String getCellText (int rowNumber, int columnId) const;

    /** Length in seconds from stored length and rate texts (absent: "-1" and "1"): in
        general notation with up to six significant digits, "0" for a rate of 0. */
    static juce::String lengthInSecondsText (const juce::var& lengthInSamples, const juce::var& sampleRate);

    juce::TableListBox& getTable() noexcept { return table; }

    /** Reads the pool's items again (done on every change broadcast). */
    void takeSnapshot();

    //==============================================================================
    void resized() override;
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void sortOrderChanged (int, bool) override {}
    juce::Component* refreshComponentForCell (int, int, bool, juce::Component*) override { return nullptr; }
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    struct Row
    {
        juce::NamedValueSet values;
        int usedBy = 0;
    };

    DeletionSafePointer<AudioPool> pool;
    DeletionSafePointer<TriggerActionMapping> mapping;
    std::vector<Row> rows;
    juce::TableListBox table { "table", this };

    JUCE_DECLARE_NON_COPYABLE (AudioPoolFileListComponent)
};
} // namespace VxLib
