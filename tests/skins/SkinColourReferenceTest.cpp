/*
 * Checks how a colour reference caches the colour of its id, when it picks up a change in the
 * store, and how references share ownership of that store. A change is published through
 * registerColour or applyAndNotify and reaches the references in a later turn of the message loop,
 * so the tests run the loop before they expect the new colour.
 */
#include "skins/SkinColourReference.h"
#include "support/TestHelpers.h"

#include "SkinTestSupport.h"

using namespace plakoris::test;
using VxLib::SkinColourReference;

TEST_F (FreshSkinStoreTest, AReferenceShowsItsFallbackUntilItsIdIsRegistered)
{
    SkinColourReference grey ("Late_Colour"), blue ("Late_Colour", juce::Colours::blue);
    EXPECT_EQ (grey.getColour().getARGB(), 0xffd3d3d3u);
    EXPECT_EQ (blue.getColour(), juce::Colours::blue);
    EXPECT_EQ (store->findColourEntry ("Late_Colour"), nullptr);

    store->registerColour ("Late_Colour", "DiagramColourGroup", juce::Colour (0xff102030));
    EXPECT_EQ (grey.getColour().getARGB(), 0xffd3d3d3u) << "refreshes only on the next loop turn";
    runMessageLoopFor (10);
    EXPECT_EQ (grey.getColour().getARGB(), 0xff102030u);
    EXPECT_EQ ((juce::Colour) blue, juce::Colour (0xff102030));
    // Both references were built while the id was unknown, and showing its colour later does not
    // count them. The next one, built after the registration, raises the count to 1.
    EXPECT_EQ (store->findColourEntry ("Late_Colour")->useCount, 0) << "no use counted before registration";

    SkinColourReference counted ("Late_Colour");
    EXPECT_EQ (counted.getColour().getARGB(), 0xff102030u);
    EXPECT_EQ (store->findColourEntry ("Late_Colour")->useCount, 1);

    // A user colour reaches every reference to the id, and no other.
    SkinColourReference other ("Diagram_Marker");
    auto& entry = store->findOrCreateColourEntry ("Late_Colour");
    entry.colour = juce::Colour (0xff00ff00);
    entry.colourInitialized = true;
    store->applyAndNotify();
    runMessageLoopFor (10);
    EXPECT_EQ (counted.getColour().getARGB(), 0xff00ff00u);
    EXPECT_EQ (other.getColour().getARGB(), 0xffff0000u);
}

TEST_F (FreshSkinStoreTest, ACopyTakesTheCachedColourWithoutCountingAUse)
{
    SkinColourReference original ("Diagram_Marker");
    EXPECT_EQ (store->findColourEntry ("Diagram_Marker")->useCount, 1);

    auto& entry = store->findOrCreateColourEntry ("Diagram_Marker");
    entry.colour = juce::Colour (0xff0000ff);
    entry.colourInitialized = true;   // no notification yet: the original's cache is stale

    // The store already holds blue while the original still shows red, so red here proves that the
    // copy read the original's cache and not the store.
    SkinColourReference copy (original);
    EXPECT_EQ (copy.getColour().getARGB(), 0xffff0000u);
    EXPECT_EQ (store->findColourEntry ("Diagram_Marker")->useCount, 1);

    SkinColourReference assigned ("Diagram_Content");
    assigned = original;
    EXPECT_EQ (assigned.getId().toString(), juce::String ("Diagram_Marker"));
    EXPECT_EQ (assigned.getColour().getARGB(), 0xffff0000u);

    store->applyAndNotify();
    runMessageLoopFor (10);
    // Blue in all three shows that a copy and an assigned reference also receive later changes.
    for (auto* reference : { &original, &copy, &assigned })
        EXPECT_EQ (reference->getColour().getARGB(), 0xff0000ffu);
}

// A plain TEST with exact counts, so no other holder of the store may exist meanwhile: two
// references and one handle make 3.
TEST (SkinColourReference, TheLastHolderDeletesTheStore)
{
    {
        auto first = std::make_unique<SkinColourReference> ("FlatDesign__Text");
        SkinColourReference second ("FlatDesign__Text");
        VxLib::SkinDb::SharedSkinStore store;
        EXPECT_EQ (store.getReferenceCount(), 3);
        store->registerColour ("Only_In_This_Store", "DiagramColourGroup", juce::Colours::red);
        first.reset();
        EXPECT_EQ (store.getReferenceCount(), 2);
    }

    VxLib::SkinDb::SharedSkinStore fresh;
    EXPECT_EQ (fresh.getReferenceCount(), 1);
    // The name registered above is missing, so the old store went with its last holder and this
    // one was built anew.
    EXPECT_EQ (fresh->findColourEntry ("Only_In_This_Store"), nullptr);
    EXPECT_EQ (fresh->getColourEntries().size(), 110u);
}
