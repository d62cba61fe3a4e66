#pragma once

#include "skins/SkinDefaultColours.h"
#include "skins/SkinStore.h"

#include <gtest/gtest.h>

namespace plakoris::test
{
/** Counts the change messages of one broadcaster while it lives. */
struct CountingChangeListener : public juce::ChangeListener
{
    explicit CountingChangeListener (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~CountingChangeListener() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

/** A test that starts with a store nobody else holds, so it was created fresh. */
class FreshSkinStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ (store.getReferenceCount(), 1) << "another holder kept the store alive"; }

    VxLib::SkinDb::SharedSkinStore store;
};

inline VxLib::SkinDbClientDescription applicationClient()
{
    return VxLib::getApplicationSkinClient();
}

inline VxLib::SkinDbClientDescription equalizerClient()
{
    return VxLib::getEqualizerEditorSkinClient();
}
} // namespace plakoris::test
