/*
 * Supports editor tests by registering files, mapping and selecting items, and rendering blocks
 * through direct calls to the processor instead of an audio device. The fixture and the item
 * editor work on the same services, so a selection made here is the one the editor lays out. A
 * test calls preparePlayer before render, and makeItemEditor before selectAndShow if it wants to
 * see the item.
 */
#include "ItemEditorTestSupport.h"

#include "support/AudioTestFiles.h"

namespace plakoris::test
{
ItemEditorTest::ItemEditorTest() = default;

ItemEditorTest::~ItemEditorTest()
{
    itemEditor.reset();
}

QCellEditor& ItemEditorTest::makeItemEditor (int width, int height)
{
    // Assigning alone would construct the new editor while the old one still lived on the same
    // services.
    itemEditor.reset();
    itemEditor = std::make_unique<QCellEditor> (*services, processor.get(), numChannels,
                                                VxLib::SkinColourReference (VxLib::SkinColourIds::Button_Colour));
    itemEditor->setSize (width, height);
    return *itemEditor;
}

void ItemEditorTest::select (std::initializer_list<VxLib::Trigger> triggers)
{
    services->selection.clear();

    for (const auto& t : triggers)
        services->selection.add (t.getTriggerId());
}

void ItemEditorTest::selectAndShow (const VxLib::Trigger& trigger)
{
    // The layout call is given no trigger, so the selection has to be in place first.
    select ({ trigger });

    if (itemEditor != nullptr)
        itemEditor->updateLayoutForAction (false);
}

VxLib::TriggerAction ItemEditorTest::entry (const VxLib::Trigger& trigger)
{
    return project().getKeyMapping().getActionForTrigger (trigger);
}

VxLib::PlayPlanAction ItemEditorTest::sampleItem (int poolId, int playMode)
{
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
    action.codeNum = poolId;
    action.playMode = playMode;
    action.routing = VxLib::ChannelMixerArray<float>();
    return action;
}

int ItemEditorTest::addConstantFile (const juce::String& name, int numSamples)
{
    const auto file = folder.getChildFile (name);
    // A constant level has the same RMS wherever a block starts, so tests need not track the play
    // position.
    writeFloatTestFile (file, 1, numSamples, rate, [] (int, int) { return 0.5f; });
    int openStatus = 0;
    return pool().registerFile (file.getFullPathName(), openStatus);
}

void ItemEditorTest::preparePlayer()
{
    processor->setPlayConfigDetails (numChannels, numChannels, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
}

juce::AudioBuffer<float> ItemEditorTest::render (int numBlocks)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < numBlocks; ++i)
    {
        // Starting each round from silence keeps earlier output out of the block that is returned.
        block.clear();
        processor->processBlock (block, midi);
    }

    return block;
}

juce::String ItemEditorTest::undoDescriptionAfterDeferredStep()
{
    runMessageLoopUntil ([this] { return ! project().isDeferredUndoStepPending(); });
    return project().getUndoDescription();
}

float rmsOf (const juce::AudioBuffer<float>& block, int channel)
{
    return block.getRMSLevel (channel, 0, block.getNumSamples());
}
} // namespace plakoris::test

namespace plakoris::test
{
int countPixelsOtherThan (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int count = 0;
    // Clipping keeps the reads inside the image; an area wholly outside it counts 0.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y) != background ? 1 : 0;

    return count;
}
} // namespace plakoris::test
