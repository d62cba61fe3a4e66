/*
 * Checks how Settings reads, writes and announces the values in its ValueTree, state. A test that
 * needs a certain stored type puts it into state directly; the typed setters are used when the
 * write itself is tested. Change callbacks arrive later through the message loop, so the tests
 * that count them use a helper that runs the loop and hands back the number since the last count.
 */
#include <gtest/gtest.h>

#include "foundation/Settings.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <thread>

using VxLib::Settings;

namespace
{
const juce::Identifier key ("key");

struct CountingListener : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

// A settings object with a listener, and a way to deliver pending change messages.
struct ListenedSettings
{
    ListenedSettings() { settings.addChangeListener (&listener); }
    // The destructor body runs before either member is destroyed, so the listener is detached
    // while both still exist.
    ~ListenedSettings() { settings.removeChangeListener (&listener); }

    int deliver()
    {
        plakoris::test::runMessageLoopFor (30);
        // Taking the count also sets it back to 0, so the next call starts afresh.
        return std::exchange (listener.calls, 0);
    }

    Settings settings { "TestSettings" };
    CountingListener listener;
};
} // namespace

TEST (Settings, GettersReturnTheDefaultForAbsentKeysAndConvertOthers)
{
    Settings settings ("TestSettings");
    EXPECT_EQ (settings.getInt (key, 3), 3);
    EXPECT_EQ (settings.getBool (key, true), true);
    EXPECT_EQ (settings.getFloat (key, 1.5f), 1.5f);
    EXPECT_EQ (settings.getDouble (key, -2.0), -2.0);

    // Text is converted on reading: "12" gives 12, 12.0 and, being non-zero, true.
    settings.state.setProperty (key, "12", nullptr);
    EXPECT_EQ (settings.getInt (key, 0), 12);
    EXPECT_EQ (settings.getDouble (key, 0), 12.0);
    EXPECT_TRUE (settings.getBool (key, false));

    // Numbers from stored state beyond int are limited, not undefined.
    settings.state.setProperty (key, 1.0e300, nullptr);
    EXPECT_EQ (settings.getInt (key, 0), std::numeric_limits<int>::max());
    settings.state.setProperty (key, std::nan (""), nullptr);
    // The key is present, so not-a-number reads as 0 and the default of 5 plays no part.
    EXPECT_EQ (settings.getInt (key, 5), 0);
}

TEST (Settings, SettersSkipValuesThatAreEqualAfterConversion)
{
    // One setter call against one stored value; a void stored value stands for an absent key.
    struct Case
    {
        const char* what;
        juce::var stored;
        std::function<void (Settings&)> set;
        bool writes;
    };

    // Equality is judged in the setter's own type: stored 7.5 reads as int 7, so setInt (key, 7)
    // leaves it alone, and the double 0.1 narrows to 0.1f. Not-a-number is unequal to itself, so
    // it is written again. An absent key is written even when the new value is 0.
    const Case cases[] = {
        { "int equal",                 5,          [] (Settings& s) { s.setInt (key, 5); },          false },
        { "int different",             4,          [] (Settings& s) { s.setInt (key, 5); },          true },
        { "int held as text",          "7",        [] (Settings& s) { s.setInt (key, 7); },          false },
        { "double truncating to int",  7.5,        [] (Settings& s) { s.setInt (key, 7); },          false },
        { "bool from int",             1,          [] (Settings& s) { s.setBool (key, true); },      false },
        { "bool different",            false,      [] (Settings& s) { s.setBool (key, true); },      true },
        { "float nearest double",      (double) 0.1f, [] (Settings& s) { s.setFloat (key, 0.1f); }, false },
        { "float vs exact double",     0.1,        [] (Settings& s) { s.setFloat (key, 0.1f); },     false },
        { "float different",           0.2,        [] (Settings& s) { s.setFloat (key, 0.1f); },     true },
        { "float not a number",        std::nan (""), [] (Settings& s) { s.setFloat (key, std::nanf ("")); }, true },
        { "double equal",              2.25,       [] (Settings& s) { s.setDouble (key, 2.25); },    false },
        { "string from number",        12,         [] (Settings& s) { s.setString (key, "12"); },    false },
        { "string different",          "a",        [] (Settings& s) { s.setString (key, "b"); },     true },
        { "absent key",                {},         [] (Settings& s) { s.setInt (key, 0); },          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ListenedSettings listened;
        if (! c.stored.isVoid())
            listened.settings.state.setProperty (key, c.stored, nullptr);
        // Drops the callback caused by preparing the stored value, so the next count covers the
        // setter alone.
        listened.deliver();

        c.set (listened.settings);
        EXPECT_EQ (listened.deliver(), c.writes ? 1 : 0);
        EXPECT_TRUE (listened.settings.state.hasProperty (key));
    }
}

TEST (Settings, StoresFloatsAsTheNearestDouble)
{
    Settings settings ("TestSettings");
    settings.setFloat (key, 0.1f);
    const auto& stored = settings.state.getProperty (key);
    EXPECT_TRUE (stored.isDouble());
    // 0.1f widens to about 0.100000001490116, not to the double 0.1, and narrows back without
    // loss.
    EXPECT_EQ ((double) stored, (double) 0.1f);
    EXPECT_EQ (settings.getFloat (key, 0.0f), 0.1f);
}

TEST (Settings, ChangesCoalesceIntoOneCallbackOnTheMessageThread)
{
    ListenedSettings listened;
    listened.settings.setInt (key, 1);
    listened.settings.setInt (key, 2);
    EXPECT_EQ (listened.listener.calls, 0);
    EXPECT_EQ (listened.deliver(), 1);
    EXPECT_EQ (listened.settings.getInt (key, 0), 2);

    // A change in a child tree of the state is a change too.
    juce::ValueTree child ("Child");
    listened.settings.state.appendChild (child, nullptr);
    listened.deliver();
    // child shares its data with the tree appended to state, so changing it here changes the
    // settings.
    child.setProperty ("x", 1, nullptr);
    EXPECT_EQ (listened.deliver(), 1);
}

TEST (Settings, SettersAndGettersFromSeveralThreads)
{
    ListenedSettings listened;
    std::atomic<bool> bad { false };

    auto writer = [&] (int offset)
    {
        for (int i = 0; i < 2000; ++i)
        {
            listened.settings.setInt (key, offset + (i % 10));
            const auto v = listened.settings.getInt (key, -1);
            // The writers store 0 to 9 and 10 to 19. Either may read the other's value, so just
            // the joint range is checked; -1 would mean the key was missing.
            if (v < 0 || v >= 20)
                bad = true;
        }
    };

    std::thread t1 (writer, 0), t2 (writer, 10);
    t1.join();
    t2.join();
    EXPECT_FALSE (bad.load());
    // The message loop stood still during both joins, so 4000 setter calls end in one callback.
    EXPECT_EQ (listened.deliver(), 1);
}
