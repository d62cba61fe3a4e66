#pragma once

#include "keyboard/KeyboardEditor.h"
#include "keyboard/KeyboardServices.h"
#include "model/Trigger.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace plakoris::test
{
/** The global state as the keys see it: a selection, a project and a stored layout. */
struct TestKeyboardServices : public KeyboardServices
{
    const juce::SortedSet<juce::int64>& getSelection() const override { return selection; }
    Project* getProject() const override { return project; }
    int getStoredKeyboardLayout() const override { return storedLayout; }

    juce::SortedSet<juce::int64> selection;
    Project* project = nullptr;
    int storedLayout = 0;
};

/** The main editor as a drop sees it: records what the drop asks of it. */
struct TestKeyboardEditor : public KeyboardEditor
{
    int getNumSelectedBrowserFiles() override { return browserFiles; }

    void selectTrigger (const VxLib::Trigger& trigger, bool add, bool range) override
    {
        selected.push_back (trigger);
        EXPECT_FALSE (add);
        EXPECT_FALSE (range);
    }

    void refreshQueuePanels() override { ++queuePanelRefreshes; }

    int browserFiles = 0;
    std::vector<VxLib::Trigger> selected;
    int queuePanelRefreshes = 0;
};

/** Counts the repaint requests of the (visible) component it is installed on; the
    component owns it. */
struct RepaintCounter : public juce::CachedComponentImage
{
    static RepaintCounter* install (juce::Component& c)
    {
        auto* counter = new RepaintCounter();
        c.setCachedComponentImage (counter);
        counter->count = 0;
        return counter;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
    void releaseResources() override {}

    int count = 0;
};

/** Collects the action messages a broadcaster sends (delivered by the message loop). */
struct MessageRecorder : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    /** Delivers the messages posted so far. */
    static void deliverPending() { runMessageLoopFor (30); }

    juce::StringArray messages;
};
} // namespace plakoris::test
