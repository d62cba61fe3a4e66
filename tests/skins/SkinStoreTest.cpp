/*
 * Drives one skin store per test through registration, lookup, toolkit bindings, colour transforms
 * and resets, and compares the outcome with a table of expected rows or with formulas worked out
 * separately. A colour entry holds a registered default and a user colour, and its
 * colourInitialized flag decides which of them getColour returns. Changes reach listeners as
 * asynchronous messages and windows as a delayed repaint, so the tests must run the message loop
 * before they count either. The default LookAndFeel and the window repainter are shared by the
 * whole process, not owned by a store.
 */
#include "skins/SkinDefaultColours.h"
#include "skins/SkinStore.h"
#include "support/TestHelpers.h"

#include "DefaultColourTable.h"
#include "SkinTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

using namespace plakoris::test;
using VxLib::SkinDb::SkinStoreInternal;

namespace
{
// Compares by position, so both the order of registration and the contents must match the table.
// The size assertion comes first because the loop indexes both lists up to rows; when it fails it
// leaves only this helper, and the calling test goes on.
void expectEntriesMatchTable (const SkinStoreInternal& store, size_t rows)
{
    const auto& entries = store.getColourEntries();
    ASSERT_EQ (entries.size(), rows);

    for (size_t i = 0; i < rows; ++i)
    {
        const auto& expected = expectedSkinColours[i];
        // The trace counts rows from 1 while the index starts at 0, so "row 1" is
        // expectedSkinColours[0].
        SCOPED_TRACE ("row " + std::to_string (i + 1) + " " + expected.id);
        EXPECT_EQ (entries[i]->id.toString(), juce::String (expected.id));
        EXPECT_EQ (entries[i]->group.toString(), juce::String (expected.group));
        EXPECT_EQ (entries[i]->defaultColour.getARGB(), expected.argb);
        // Registration supplies defaults only; a set flag here would mean that a fresh store
        // already holds a user colour.
        EXPECT_FALSE (entries[i]->colourInitialized);
    }
}

juce::Colour lookAndFeelColour (int colourId)
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (colourId);
}
} // namespace

TEST_F (FreshSkinStoreTest, HoldsItsDefaultsThenTheApplicationsRowsAndBindings)
{
    // The store brings 110 rows of its own. The application's registration appends 15, giving 125,
    // and the second check also proves that the first 110 kept their place and values.
    expectEntriesMatchTable (*store, 110);

    VxLib::registerApplicationSkinColours (*store);
    expectEntriesMatchTable (*store, 125);

    const auto& bindings = store->getJuceColourBindings();
    ASSERT_EQ (bindings.size(), 4u);
    // Two toolkit ids share each skin id, so four bindings cover two skin colours. The order is
    // that of binding.
    const std::pair<int, const char*> expectedBindings[] { { 0x1000d00, "Button_Colour" },
                                                           { 0x1000100, "Button_Colour" },
                                                           { 0x1005801, "Tabulator_Background_Colour" },
                                                           { 0x1005700, "Tabulator_Background_Colour" } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (bindings[i].toolkitColourId, expectedBindings[i].first);
        EXPECT_EQ (bindings[i].skinColourId.toString(), juce::String (expectedBindings[i].second));
        // This compares two live values and would pass if both were wrong in the same way. The two
        // fixed colours checked after the loop rule that out.
        EXPECT_EQ (lookAndFeelColour (expectedBindings[i].first),
                   store->getColour (bindings[i].skinColourId, {}, false));
    }

    EXPECT_EQ (lookAndFeelColour (juce::TextButton::buttonColourId).getARGB(), 0xffd3d3d3u);
    EXPECT_EQ (lookAndFeelColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff444240u);
}

TEST_F (FreshSkinStoreTest, ReRegisteringAnUnchangedIdPostsNothingAndANewDefaultKeepsTheUserColour)
{
    CountingChangeListener storeListener (*store), colourListener (store->getColourBroadcaster());
    const juce::Identifier id ("FlatDesign__Text");
    const juce::Identifier group ("FlatDesignColourGroup");

    // A new store already has a repaint pending. It has to run out first, or the check after the
    // repeated registration could not tell an old request from a new one.
    ASSERT_TRUE (store->isRepaintPending());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! store->isRepaintPending(); }));

    // Group and default equal what the store already holds for this id, so this counts as no
    // change.
    store->registerColour (id, group, juce::Colour (0xff000000));
    EXPECT_FALSE (store->isRepaintPending());
    // Change messages arrive asynchronously. Without time in the message loop the counts would be
    // zero even if a message had been posted.
    runMessageLoopFor (20);
    EXPECT_EQ (storeListener.count, 0);
    EXPECT_EQ (colourListener.count, 0);

    auto& entry = store->findOrCreateColourEntry (id);
    entry.colour = juce::Colour (0xff123456);
    entry.colourInitialized = true;

    // Only the default differs now. It is stored as 0xff00ff00, yet getColour still returns
    // 0xff123456 because the flag set above puts the user colour in force.
    store->registerColour (id, group, juce::Colour (0xff00ff00));
    EXPECT_TRUE (store->isRepaintPending());
    runMessageLoopFor (20);
    EXPECT_EQ (storeListener.count, 1);
    EXPECT_EQ (colourListener.count, 1);
    EXPECT_EQ (entry.defaultColour.getARGB(), 0xff00ff00u);
    EXPECT_EQ (store->getColour (id, {}, false).getARGB(), 0xff123456u);

    // A changed group alone is a change too.
    store->registerColour (id, "DiagramColourGroup", juce::Colour (0xff00ff00));
    // The default is the same as in the previous call, so the count can rise from 1 to 2 only
    // through the new group.
    runMessageLoopFor (20);
    EXPECT_EQ (storeListener.count, 2);
}

TEST_F (FreshSkinStoreTest, LookupsOfUnknownIdsCreateNoEntryAndCountedLookupsCount)
{
    // The second argument comes back when the id is unknown. The third asks for the lookup to be
    // counted, and even then no entry is made.
    EXPECT_EQ (store->getColour ("No_Such_Colour", juce::Colours::hotpink, true), juce::Colours::hotpink);
    EXPECT_EQ (store->findColourEntry ("No_Such_Colour"), nullptr);
    EXPECT_EQ (store->getColourEntries().size(), 110u);

    // Two lookups of the same colour, one counted and one not, leave useCount at 1.
    EXPECT_EQ (store->getColour ("Diagram_Marker", {}, true).getARGB(), 0xffff0000u);
    EXPECT_EQ (store->getColour ("Diagram_Marker", {}, false).getARGB(), 0xffff0000u);
    EXPECT_EQ (store->findColourEntry ("Diagram_Marker")->useCount, 1);

    // Unlike getColour, this call does add an entry, with the group "none" and a transparent black
    // default.
    auto& created = store->findOrCreateColourEntry ("Made_Up_Colour");
    EXPECT_EQ (created.group.toString(), juce::String ("none"));
    EXPECT_EQ (created.defaultColour.getARGB(), 0u);

    // Its first registration replaces the placeholder group and default.
    store->registerColour ("Made_Up_Colour", "DiagramColourGroup", juce::Colour (0xff0000ff));
    EXPECT_EQ (created.group.toString(), juce::String ("DiagramColourGroup"));
    // 110 rows plus the made-up one. The registration filled in the existing entry instead of
    // adding a second, which is also why the reference taken before it shows the new group.
    EXPECT_EQ (store->getColourEntries().size(), 111u);
}

TEST_F (FreshSkinStoreTest, AToolkitIdBoundBeforeItsSkinIdExistsHoldsThePlaceholderUntilTheRegistration)
{
    const int toolkitId = juce::TextButton::buttonColourId;
    store->bindJuceColourId (toolkitId, VxLib::SkinColourIds::Button_Colour);
    // The toolkit sees opaque green here, not the transparent black that an entry made by
    // findOrCreateColourEntry has as its default.
    EXPECT_EQ (lookAndFeelColour (toolkitId).getARGB(), 0xff008000u);

    store->registerColour (VxLib::SkinColourIds::Button_Colour, VxLib::SkinColourGroups::plakorisSkinGroup,
                           juce::Colour (0xffd3d3d3));
    // No message loop runs between the registration and this check, so a bound toolkit colour is
    // updated within the call itself.
    EXPECT_EQ (lookAndFeelColour (toolkitId).getARGB(), 0xffd3d3d3u);

    // Every applyAndNotify counts a use of a bound id; nothing ever lowers it.
    auto* entry = store->findColourEntry (VxLib::SkinColourIds::Button_Colour);
    // Taken as a baseline, since the binding and the registration above may already have counted
    // uses.
    const int uses = entry->useCount;
    store->applyAndNotify();
    store->applyAndNotify();
    EXPECT_EQ (entry->useCount, uses + 2);

    // Rebinding the toolkit id replaces its skin id.
    store->bindJuceColourId (toolkitId, VxLib::SkinColourIds::Diagram_Marker);
    // Still one binding: the toolkit id is the key, and its colour changes at once to that of the
    // new skin id.
    EXPECT_EQ (store->getJuceColourBindings().size(), 1u);
    EXPECT_EQ (lookAndFeelColour (toolkitId).getARGB(), 0xffff0000u);
}

// The store repaints every window once, 500 ms after the last change of a burst, and each
// listener hears one change message per burst.
TEST_F (FreshSkinStoreTest, ABurstOfChangesGivesOneCallbackPerListenerAndOneRepaintAfterTheLast)
{
    int changesMade = 0;
    std::vector<int> repaints; // the changes made when each repaint came
    // The hook is static, so it serves every store in the process. Each repaint records how many
    // changes had been made by then, which shows later whether it came too early.
    SkinStoreInternal::setWindowRepainter ([&] { repaints.push_back (changesMade); });
    // Waits out the repaint that a new store has pending, then discards its record so that it is
    // not taken for one of the bursts below.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! store->isRepaintPending(); }));
    repaints.clear();

    CountingChangeListener a (*store), b (*store), c (store->getColourBroadcaster());
    // The defaults run from 0xff000001 to 0xff000014. Each differs from the one before because an
    // unchanged registration posts nothing, and with no message loop in between the twenty changes
    // merge into one message.
    for (int i = 0; i < 20; ++i)
        store->registerColour ("Diagram_Marker", "DiagramColourGroup", juce::Colour ((juce::uint32) (0xff000000 + i + 1)));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return a.count == 1 && b.count == 1 && c.count == 1; }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! store->isRepaintPending(); }));

    // Changes 150 ms apart keep pushing the repaint back: it comes once, after the last of
    // eight (without the push-back one would come 500 ms into the burst). A machine that
    // stalls for longer than the delay between two changes lets one come in between: that
    // burst is tried again.
    constexpr int burst = 8;
    bool onceAfterTheLast = false;

    for (int attempt = 0; attempt < 5 && ! onceAfterTheLast; ++attempt)
    {
        repaints.clear();
        changesMade = 0;
        // The listener also heard the twenty-change burst and any earlier attempt, so only the
        // increase counts.
        const int heardBefore = a.count;

        for (int i = 0; i < burst; ++i)
        {
            // Mode 2 inverts the colours, so every second call brings the old ones back. It is
            // still a change that notifies and restarts the delay.
            store->transformClientColours (2, equalizerClient());
            ++changesMade;
            // Long enough for the message of this change to be delivered before the next one, so
            // eight changes give eight messages, and shorter than the 500 ms repaint delay.
            runMessageLoopFor (150);
        }

        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! repaints.empty() && ! store->isRepaintPending(); }));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return a.count == heardBefore + burst; })) << "one message per change";
        // The braces make a vector with the single element 8, not eight zeros. It matches only if
        // there was exactly one repaint and all eight changes preceded it.
        onceAfterTheLast = repaints == std::vector<int> { burst };
    }

    // An empty function replaces the lambda, whose captured locals end with this test.
    SkinStoreInternal::setWindowRepainter ({});
    EXPECT_TRUE (onceAfterTheLast) << "every burst was repainted before its last change";
}

namespace
{
// Drops the fraction instead of rounding, which decides the exact values expected for modes 0 and
// 1.
int truncated (double x) { return (int) x; }

// Hue rotation worked out independently: RGB to hue, saturation, value and back.
juce::Colour rotatedHue (juce::Colour c, double turns)
{
    // The steps are channels to 0..1, then hue as a fraction of a turn, then the added turn, then
    // back through the six sectors of the colour circle. Alpha passes through untouched.
    const double r = c.getRed() / 255.0, g = c.getGreen() / 255.0, b = c.getBlue() / 255.0;
    const double mx = std::max ({ r, g, b }), mn = std::min ({ r, g, b }), d = mx - mn;
    double h = 0.0;
    if (d > 0)
    {
        // With red highest and blue above green the quotient is negative. Adding 6 before fmod
        // moves it to the top of the range, so -0.5 becomes 5.5 and not a negative hue.
        if (mx == r)      h = std::fmod ((g - b) / d + 6.0, 6.0) / 6.0;
        else if (mx == g) h = ((b - r) / d + 2.0) / 6.0;
        else              h = ((r - g) / d + 4.0) / 6.0;
    }
    // Black has mx = 0, so its saturation is set to 0 to avoid dividing by zero.
    const double s = mx > 0 ? d / mx : 0.0, v = mx;
    // The extra whole turn keeps the sum positive for backward rotation: hue 0 turned by -1/360
    // becomes 359/360, which is about 5.98 and lies in sector 5.
    h = std::fmod (h + turns + 1.0, 1.0) * 6.0;
    const int sector = (int) h;
    const double f = h - sector, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // One row per sector, in the order red, green, blue. Pure red turned by 1/12 has h near 0.5,
    // hence sector 0 and t near 0.5, and green comes to about 127.5 before rounding.
    double rgb[6][3] { { v, t, p }, { q, v, p }, { p, v, t }, { p, q, v }, { t, p, v }, { v, p, q } };
    auto* out = rgb[sector % 6];
    return juce::Colour ((juce::uint8) std::lround (out[0] * 255), (juce::uint8) std::lround (out[1] * 255),
                         (juce::uint8) std::lround (out[2] * 255), c.getAlpha());
}

juce::Colour expectedTransform (int mode, juce::Colour c)
{
    auto channels = [&] (auto f) { return juce::Colour ((juce::uint8) f (c.getRed()), (juce::uint8) f (c.getGreen()),
                                                        (juce::uint8) f (c.getBlue()), c.getAlpha()); };
    switch (mode)
    {
        // For channel 128, mode 0 gives 106.67 and so 106; mode 1 shrinks the distance to white,
        // 127, to 105.83 and gives 149; mode 2 gives 127.
        case 0: return channels ([] (int ch) { return truncated (ch * 0.8333333); });
        case 1: return channels ([] (int ch) { return truncated (255 - (255 - ch) * 0.8333333); });
        case 2: return channels ([] (int ch) { return 255 - ch; });
        // Modes 3, 4 and 5 turn the hue by +30, +1 and -1 degrees.
        case 3: return rotatedHue (c, 1.0 / 12.0);
        case 4: return rotatedHue (c, 1.0 / 360.0);
        case 5: return rotatedHue (c, -1.0 / 360.0);
        default: return c;
    }
}
} // namespace

TEST_F (FreshSkinStoreTest, TransformsChangeTheClientsColoursByTheirFormulas)
{
    const juce::uint32 colours[] { 0xff000000, 0xffffffff, 0xff808080, 0xffff0000, 0x80336699, 0xff10e0a0 };
    const juce::Identifier id ("Diagram_Content");

    // Mode 6 has no formula and must leave the colour alone, yet the checks below still expect the
    // message and the changed mark from it.
    for (int mode = 0; mode <= 6; ++mode)
    {
        for (auto argb : colours)
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + " colour " + juce::String::toHexString ((int) argb).toStdString());
            // The previous pass left its transformed colour in this entry, so the starting colour
            // is set again each time.
            auto& entry = store->findOrCreateColourEntry (id);
            entry.colour = juce::Colour (argb);
            entry.colourInitialized = true;
            auto& presets = store->findOrCreateClient (equalizerClient()).presets;
            // Cleared before each transform so that finding it true afterwards proves that this
            // call set it.
            presets.setProperty ("wasChanged", false, nullptr);
            const auto toolTip = store->getColour ("Tool_Tip_Colour", {}, false);

            CountingChangeListener listener (*store);
            store->transformClientColours (mode, equalizerClient());
            runMessageLoopFor (5);

            const auto expected = expectedTransform (mode, juce::Colour (argb));
            const auto actual = store->getColour (id, {}, false);
            EXPECT_EQ (actual.getAlpha(), expected.getAlpha());
            // Hue modes may differ by one because the two calculations can round a half
            // differently, as with the 127.5 above. Modes 0 to 2 have to match exactly.
            EXPECT_NEAR (actual.getRed(), expected.getRed(), mode >= 3 ? 1 : 0);
            EXPECT_NEAR (actual.getGreen(), expected.getGreen(), mode >= 3 ? 1 : 0);
            EXPECT_NEAR (actual.getBlue(), expected.getBlue(), mode >= 3 ? 1 : 0);
            EXPECT_TRUE ((bool) presets["wasChanged"]);
            EXPECT_EQ (listener.count, 1);
            EXPECT_EQ (store->getColour ("Tool_Tip_Colour", {}, false), toolTip) << "another client's colour changed";
        }
    }

    // A grey keeps its grey under every hue rotation.
    for (int mode = 3; mode <= 5; ++mode)
    {
        auto& entry = store->findOrCreateColourEntry (id);
        // The flag is still set from the loops above, so the value written here is the one in
        // force. A grey has saturation 0, which makes the result independent of hue and allows an
        // exact comparison.
        entry.colour = juce::Colour (0xff808080);
        store->transformClientColours (mode, equalizerClient());
        EXPECT_EQ (store->getColour (id, {}, false).getARGB(), 0xff808080u);
    }
}

TEST_F (FreshSkinStoreTest, ResettingOneClientLeavesTheOtherUntouched)
{
    VxLib::registerApplicationSkinColours (*store);

    // The first two ids belong to the application's groups and the last two to the equalizer's, so
    // each reset has colours it must change and colours it must spare.
    for (auto* id : { "Editor_Background_Colour", "Tool_Tip_Colour", "FlatDesign__Text", "Diagram_Marker" })
    {
        auto& entry = store->findOrCreateColourEntry (id);
        entry.colour = juce::Colour (0xff445566);
        entry.colourInitialized = true;
    }
    // The first pointer is used after the second client has been looked up, so findOrCreateClient
    // must not move existing entries when it adds one.
    for (auto* client : { &store->findOrCreateClient (applicationClient()), &store->findOrCreateClient (equalizerClient()) })
    {
        client->presets.setProperty ("lastPresetSelected", "Night", nullptr);
        client->presets.setProperty ("wasChanged", true, nullptr);
    }

    // A reset clears the flag and not the colour: Diagram_Marker reads as its default 0xffff0000
    // again while the entry still holds 0xff445566.
    store->resetToDefault (equalizerClient());

    EXPECT_EQ (store->getColour ("FlatDesign__Text", {}, false).getARGB(), 0xff000000u);
    EXPECT_EQ (store->getColour ("Diagram_Marker", {}, false).getARGB(), 0xffff0000u);
    EXPECT_EQ (store->findColourEntry ("Diagram_Marker")->colour.getARGB(), 0xff445566u) << "the user colour stays stored";
    EXPECT_EQ (store->getColour ("Editor_Background_Colour", {}, false).getARGB(), 0xff445566u);
    EXPECT_EQ (store->getColour ("Tool_Tip_Colour", {}, false).getARGB(), 0xff445566u);

    auto& eq = store->findOrCreateClient (equalizerClient()).presets;
    auto& app = store->findOrCreateClient (applicationClient()).presets;
    EXPECT_EQ (eq["lastPresetSelected"].toString(), juce::String());
    EXPECT_FALSE ((bool) eq["wasChanged"]);
    EXPECT_EQ (app["lastPresetSelected"].toString(), juce::String ("Night"));
    EXPECT_TRUE ((bool) app["wasChanged"]);
    // The lookups after the reset found the two existing clients and added none.
    EXPECT_EQ (store->getClientEntries().size(), 2u);

    store->resetToDefault (applicationClient());
    EXPECT_EQ (store->getColour ("Editor_Background_Colour", {}, false).getARGB(), 0xff222222u);
    EXPECT_EQ (store->getColour ("Tool_Tip_Colour", {}, false).getARGB(), 0xff32cd32u);
}

// A client owns colours through its groups, so these lists decide what transformClientColours and
// resetToDefault may touch.
TEST (SkinClients, TheTwoClientsOwnTheirGroups)
{
    const auto application = VxLib::getApplicationSkinClient();
    EXPECT_EQ (application.clientName.toString(), juce::String ("plakoris"));
    EXPECT_EQ (application.clientInfo, juce::String());
    ASSERT_EQ (application.colourGroups.size(), 3);
    EXPECT_EQ (application.colourGroups[0].toString(), juce::String ("plakorisSkinGroup"));
    EXPECT_EQ (application.colourGroups[2].toString(), juce::String ("ToolTipColourGroup"));

    const auto equalizer = VxLib::getEqualizerEditorSkinClient();
    EXPECT_EQ (equalizer.clientName.toString(), juce::String ("EqualizerPluginGUI"));
    EXPECT_EQ (equalizer.clientInfo, juce::String ("2"));
    ASSERT_EQ (equalizer.colourGroups.size(), 3);
    EXPECT_EQ (equalizer.colourGroups[0].toString(), juce::String ("FlatDesignColourGroup"));
    EXPECT_EQ (equalizer.colourGroups[1].toString(), juce::String ("SpectrumDisplayColourGroup"));
}
