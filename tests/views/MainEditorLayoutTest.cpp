#include "EditorTestSupport.h"

#include "gui/ComponentContainer.h"

#include <algorithm>
#include <cmath>

using namespace plakoris::test;

namespace
{
juce::Rectangle<int> boundsInEditor (juce::Component& c, MainEditor& editor)
{
    return editor.getLocalArea (c.getParentComponent(), c.getBounds());
}
} // namespace

TEST_F (EditorTest, MainSplitFollowsProportionsAndLimits)
{
    struct Case
    {
        int width, height;
    };

    for (const auto c : { Case { 1200, 800 }, Case { 1600, 1100 }, Case { 900, 700 }, Case { 800, 560 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        deleteEditor();
        services->settingsFile.deleteFile();  // each size starts without a stored split
        auto& e = makeEditor (c.width, c.height);

        // Top and bottom share what the bar and the status line leave, 35 : 65, unless
        // that gives either less than its minimum of 200 or 300 pixels.
        const int space = c.height - 8 - 24;
        const bool withinLimits = space * 0.35 >= 200 && space * 0.65 >= 300;
        const auto top = e.topComponent->getBounds();
        const auto bar = e.mainResizerBar->getBounds();
        const auto bottom = e.bottomPlaceHolder->getBounds();
        const auto status = e.statusContainer->getBounds();

        EXPECT_EQ (top.getPosition(), juce::Point<int> (0, 0));
        EXPECT_GE (top.getHeight(), 200);

        if (withinLimits)
            EXPECT_NEAR (top.getHeight(), space * 0.35, 1.0);

        EXPECT_EQ (bar.getY(), top.getBottom());
        EXPECT_EQ (bar.getHeight(), 8);
        EXPECT_EQ (bottom.getY(), bar.getBottom());
        EXPECT_GE (bottom.getHeight(), 300);
        EXPECT_EQ (status, juce::Rectangle<int> (0, c.height - 24, c.width, 24));

        for (auto* part : { (juce::Component*) e.topComponent.get(), (juce::Component*) e.bottomPlaceHolder.get() })
            EXPECT_EQ (part->getWidth(), c.width);

        // Bottom: item editor about 66 %, tabs about 34 % of the width beside the fader
        // and the bar (the editor's 450-pixel minimum is served first).
        const int rest = c.width - 190 - 8;
        const auto cell = e.cellEditorContainer->getBounds();
        const auto volume = e.volumeContainer->getBounds();
        const auto bottomBar = e.bottomResizerBar->getBounds();
        const auto tabs = e.tabsContainer->getBounds();
        if (rest * 0.66 >= 450)
            EXPECT_NEAR (cell.getWidth() / (double) rest, 0.66, 0.04);
        else
            EXPECT_EQ (cell.getWidth(), 450);
        EXPECT_EQ (volume.getX(), cell.getRight());
        EXPECT_EQ (volume.getWidth(), 190);
        EXPECT_EQ (bottomBar.getX(), volume.getRight());
        EXPECT_EQ (bottomBar.getWidth(), 8);
        EXPECT_EQ (tabs.getX(), bottomBar.getRight());
        EXPECT_EQ (tabs.getRight(), c.width);

        for (auto* part : { e.cellEditorContainer.get(), e.volumeContainer.get(), e.tabsContainer.get() })
            EXPECT_EQ (part->getHeight(), bottom.getHeight());

        // Without focus loss yet, both notices are hidden; the no-focus one covers the
        // keyboard's frame exactly.
        EXPECT_FALSE (e.noFocusOverlay->isVisible());
        EXPECT_FALSE (e.numLockOverlay->isVisible());
        EXPECT_EQ (e.noFocusOverlay->getBounds(), boundsInEditor (*e.topComponent->keyboardContainer, e));
    }
}

TEST_F (EditorTest, TopAreaSharesWidthByOpenQueues)
{
    struct Case
    {
        int queues, minimised;
        double keyboardShare, queueShare;
    };

    // Shares of the width left after the bar and the minimised queues' 40 pixels.
    const Case cases[] = {
        { 0, 0, 1.0, 0.0 },   { 1, 0, 0.85, 0.15 },  { 2, 0, 0.70, 0.15 }, { 3, 0, 0.55, 0.15 },
        { 4, 0, 0.5, 0.125 }, { 5, 0, 0.5, 0.1 },    { 2, 1, 0.85, 0.15 }, { 3, 3, 1.0, 0.0 },
    };

    constexpr int width = 1600;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.queues) + " queues, " + juce::String (c.minimised) + " minimised");
        ProjectContainer::newProject (*projectServices, container, nullptr);
        services->project = container->getProject();
        auto& e = makeEditor (width, 900);
        addQueues (c.queues, c.minimised);

        auto& top = *e.topComponent;
        ASSERT_EQ (top.queueContainers.size(), c.queues);
        ASSERT_EQ (top.queuePanels.size(), c.queues);
        EXPECT_EQ (top.resizerBar->isVisible(), c.queues > 0);

        const auto keyboardFrame = top.keyboardContainer->getBounds();
        EXPECT_EQ (keyboardFrame.getPosition(), juce::Point<int> (0, 0));
        EXPECT_EQ (keyboardFrame.getHeight(), top.getHeight());

        if (c.queues == 0)
        {
            EXPECT_EQ (keyboardFrame, top.getLocalBounds());
            continue;
        }

        const double shared = width - 8 - 40 * c.minimised;
        EXPECT_NEAR (keyboardFrame.getWidth(), c.keyboardShare * shared, 2.0);
        EXPECT_EQ (top.resizerBar->getX(), keyboardFrame.getRight());

        int x = top.resizerBar->getRight();

        for (int i = 0; i < c.queues; ++i)
        {
            const auto frame = top.queueContainers[i]->getBounds();
            EXPECT_EQ (frame.getX(), x) << "queue " << i;
            EXPECT_EQ (frame.getHeight(), top.getHeight());

            if (i >= c.queues - c.minimised)
                EXPECT_EQ (frame.getWidth(), 40) << "queue " << i;
            else
                EXPECT_NEAR (frame.getWidth(), c.queueShare * shared, 2.0) << "queue " << i;

            EXPECT_EQ (top.queueContainers[i]->getContent(), top.queuePanels[i]);
            x = frame.getRight();
        }

        EXPECT_EQ (x, width);
    }
}

TEST_F (EditorTest, NumLockNoticeCoversTheKeypadQuarter)
{
    for (const auto size : { juce::Point<int> (1200, 800), juce::Point<int> (1600, 1100), juce::Point<int> (700, 600) })
    {
        auto& e = makeEditor (size.x, size.y);
        const auto keyboard = boundsInEditor (*e.topComponent->keyboard, e);
        const auto notice = e.numLockOverlay->getBounds();
        SCOPED_TRACE (keyboard.toString());

        ASSERT_GT (keyboard.getWidth(), 100);
        EXPECT_NEAR (notice.getX(), keyboard.getX() + keyboard.getWidth() * 0.75, 1.0);
        EXPECT_NEAR (notice.getRight(), keyboard.getRight(), 1.0);
        EXPECT_NEAR (notice.getY(), keyboard.getY() + keyboard.getHeight() * 0.1, 1.0);
        EXPECT_NEAR (notice.getBottom(), keyboard.getBottom(), 1.0);

        // The keypad keys lie under the notice.
        const auto lastKey = e.topComponent->keyboard->keys.getLast();
        EXPECT_TRUE (notice.contains (boundsInEditor (*lastKey, e).getCentre()));

        // Clicks reach the keys below both notices.
        bool self = true, children = true;
        e.numLockOverlay->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        e.noFocusOverlay->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
    }
}

TEST_F (EditorTest, MainSplitComesBackThroughTheSettingsFile)
{
    auto& first = makeEditor (1200, 800);
    EXPECT_TRUE (services->getSettingText (MainEditor::layoutSettingsKey, {}).isEmpty());

    // The user drags the main bar to 400 and the bottom bar elsewhere.
    first.mainLayout->setItemPosition (1, 400);
    first.resized();
    first.bottomLayout->setItemPosition (2, 900);
    first.bottomPlaceHolder->resized();
    const int cellWidth = first.cellEditorContainer->getWidth();
    ASSERT_EQ (first.topComponent->getHeight(), 400);
    deleteEditor();

    const auto stored = services->getSettingText (MainEditor::layoutSettingsKey, {});
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (stored));
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
    EXPECT_EQ (tree.getType().toString(), "StretchableLayoutManagerState");
    ASSERT_EQ (tree.getNumChildren(), 4);
    EXPECT_EQ ((int) tree.getChild (1).getProperty ("position"), 400);

    auto& second = makeEditor (1200, 800);
    EXPECT_EQ (second.topComponent->getHeight(), 400);
    EXPECT_EQ (second.mainResizerBar->getY(), 400);
    EXPECT_NE (second.cellEditorContainer->getWidth(), cellWidth);  // the bottom split is not kept
}

TEST_F (EditorTest, AnUntouchedRestartStoresTheSameSplit)
{
    auto& first = makeEditor (1200, 800);
    first.mainLayout->setItemPosition (1, 407);
    first.resized();
    ASSERT_EQ (first.topComponent->getHeight(), 407);
    deleteEditor();
    const auto stored = services->getSettingText (MainEditor::layoutSettingsKey, {});

    for (int start = 1; start <= 4; ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start));

        // The window lays its content out first with the menu bar's room taken, then at its
        // restored size, and removes the menu bar before it deletes the editor.
        auto& e = makeEditor (1200, 776);
        EXPECT_EQ (e.topComponent->getHeight(), juce::roundToInt (407.0 * 776 / 800));
        e.setSize (1200, 800);
        EXPECT_EQ (e.topComponent->getHeight(), 407);
        e.setSize (1000, 800);
        e.setSize (1200, 824);
        deleteEditor();
        EXPECT_EQ (services->getSettingText (MainEditor::layoutSettingsKey, {}), stored);
    }

    // A move of the bar at any height is what the next start restores, in proportion.
    auto& moved = makeEditor (1200, 1000);
    moved.mainLayout->setItemPosition (1, 600);
    moved.resized();
    moved.setSize (1200, 900);
    deleteEditor();
    EXPECT_EQ (makeEditor (1200, 1100).topComponent->getHeight(), 660);
}

TEST_F (EditorTest, EditorWithoutARealLayoutKeepsTheStoredSplit)
{
    struct Case
    {
        const char* name;
        juce::String stored;
    };

    juce::ValueTree state ("StretchableLayoutManagerState");

    for (const int position : { 0, 300, 308, 776 })
        state.appendChild (juce::ValueTree ("Item").setProperty ("position", position, nullptr), nullptr);

    juce::MemoryOutputStream stream;
    state.writeToStream (stream);
    const auto validText = stream.getMemoryBlock().toBase64Encoding();

    // The same state cut inside its last item: a reader that stops at the damage keeps the
    // first three positions.
    juce::MemoryOutputStream lastItem;
    state.getChild (3).writeToStream (lastItem);
    juce::MemoryBlock truncated (stream.getData(), stream.getDataSize() - lastItem.getDataSize() / 2);

    for (const auto& c : { Case { "absent", {} }, Case { "valid", validText }, Case { "damaged", "12.@@garbage" },
                           Case { "truncated", truncated.toBase64Encoding() } })
    {
        SCOPED_TRACE (c.name);
        deleteEditor();
        services->settingsFile.deleteFile();

        if (c.stored.isNotEmpty())
            services->setSettingText (MainEditor::layoutSettingsKey, c.stored);

        // Made and deleted at the 5 x 5 size it starts with: never laid out for real.
        deleteEditor();
        editor = std::make_unique<MainEditor> (*services, *processor, environment.get(), 2, 2, false);
        editor->setSize (8, 8);
        deleteEditor();
        EXPECT_EQ (services->getSettingText (MainEditor::layoutSettingsKey, {}), c.stored);

        // A real layout applies a valid state, and a damaged or absent one leaves the default;
        // reading it changes nothing in the settings.
        auto& e = makeEditor (1200, 800);
        EXPECT_EQ (e.topComponent->getHeight(), c.stored == validText ? 300 : juce::roundToInt ((800 - 32) * 0.35));
        EXPECT_EQ (services->getSettingText (MainEditor::layoutSettingsKey, {}), c.stored);
    }
}

TEST_F (EditorTest, ConstructionWiresKeysWindowsAndListeners)
{
    juce::Component mainWindow, fileListWindow, environmentWindow;
    playerServices->mainWindow = &mainWindow;
    services->audioFileListWindow = &fileListWindow;
    services->environmentWindow = &environmentWindow;

    auto& e = makeEditor();
    EXPECT_TRUE (services->changeListeners.contains (&e));
    EXPECT_EQ (e.topComponent->keyboard->keys.size(), 78);
    // The stored layout is applied: keys have their codes.
    EXPECT_TRUE (std::any_of (e.topComponent->keyboard->keys.begin(), e.topComponent->keyboard->keys.end(),
                              [] (Pk_keyb* key) { return key->getKeyCode() != -1; }));
    EXPECT_TRUE (e.isRefreshRunning());
    EXPECT_EQ (e.tabs->getNumTabs(), 2);
    EXPECT_EQ (e.getNumChildComponents(), 6);
    EXPECT_EQ (e.getChildComponent (4), e.noFocusOverlay.get());
    EXPECT_EQ (e.getChildComponent (5), e.numLockOverlay.get());

    // shift+alt+F9 stops the refresh and, pressed again, starts it.
    const juce::KeyPress f9 (juce::KeyPress::F9Key, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier, 0);
    EXPECT_TRUE (e.keyPressed (f9, &mainWindow));
    EXPECT_FALSE (e.isRefreshRunning());
    EXPECT_TRUE (e.keyPressed (f9, &fileListWindow));
    EXPECT_TRUE (e.isRefreshRunning());
    // Without shift and alt, F9 is a key like any other: consumed, the refresh untouched.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::F9Key), &mainWindow));
    EXPECT_TRUE (e.isRefreshRunning());

    deleteEditor();
    EXPECT_FALSE (services->changeListeners.contains (nullptr));
    EXPECT_TRUE (services->changeListeners.isEmpty());
    playerServices->mainWindow = nullptr;
}
