#pragma once

#include "EditorTestSupport.h"
#include "foundation/SkinColourIds.h"
#include "views/item/QCellEditor.h"

#include <memory>

namespace plakoris::test
{
/** The real project, pool and player processor of EditorTest with an item property editor on
    the editor's services, and helpers to map and select items and to render the player. */
struct ItemEditorTest : public EditorTest
{
    static constexpr int numChannels = 2;
    static constexpr int blockSize = 512;
    static constexpr double rate = 44100.0;

    ItemEditorTest();
    ~ItemEditorTest() override;

    /** A new item editor (the old one deleted first) at the given size. */
    QCellEditor& makeItemEditor (int width = 800, int height = 800);

    /** Selects exactly these triggers (none for an empty list). */
    void select (std::initializer_list<VxLib::Trigger> triggers);

    /** Selects the trigger and shows its item, as the main editor does on a selection. */
    void selectAndShow (const VxLib::Trigger& trigger);

    /** The entry now on the trigger (a copy; a default one when there is none). */
    VxLib::TriggerAction entry (const VxLib::Trigger& trigger);

    /** A "Play sample" item of the file, routed from its one channel to both outputs. */
    static VxLib::PlayPlanAction sampleItem (int poolId, int playMode = VxLib::PlayPlanAction::PlayOnce);

    /** Writes a mono file of a constant level (0.5) and registers it; returns its id. */
    int addConstantFile (const juce::String& name, int numSamples);

    /** Prepares the processor for offline rendering. */
    void preparePlayer();

    /** Renders blocks through the player's processor and returns the last one. */
    juce::AudioBuffer<float> render (int numBlocks = 1);

    /** Opens the last pushed undo step's description once the deferred step has filed. */
    juce::String undoDescriptionAfterDeferredStep();

    std::unique_ptr<QCellEditor> itemEditor;
};

/** The RMS of a channel of a block. */
float rmsOf (const juce::AudioBuffer<float>& block, int channel);
} // namespace plakoris::test

namespace plakoris::test
{
/** Pixels of the area whose colour differs from `background`. */
int countPixelsOtherThan (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background);
} // namespace plakoris::test
