/*
 * Checks that the application reports its name and a version that is not empty, and that the
 * message loop delivers a queued asynchronous call.
 */
#include <gtest/gtest.h>

#include "foundation/Version.h"
#include "support/TestHelpers.h"

TEST (Version, NamesTheApplication)
{
    EXPECT_EQ (VxLib::getApplicationName(), juce::String ("Plakoris"));
    EXPECT_TRUE (VxLib::getApplicationVersion().isNotEmpty());
}

TEST (TestHelpers, MessageLoopDeliversAsyncCalls)
{
    bool called = false;
    juce::MessageManager::callAsync ([&called] { called = true; });
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&called] { return called; }));
}
