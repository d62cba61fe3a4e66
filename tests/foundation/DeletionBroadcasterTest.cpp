/*
 * Checks the order and bookkeeping by which a DeletionBroadcaster tells its listeners that it is
 * going away. Recorder appends its name to a shared log, so a sequence of calls can be compared as
 * a list of strings, and its onDeleted hook lets a test change the registrations while the walk is
 * under way. ThreeListeners bundles a broadcaster, three recorders and their log, and resetting
 * its broadcaster starts the walk. The remaining tests cover repeated registration, listeners that
 * die first, and DeletionChecker and DeletionSafePointer, which read null once the watched object
 * is gone.
 */
#include <gtest/gtest.h>

#include "foundation/DeletionBroadcaster.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VxLib;

namespace
{
struct Recorder : public DeletionListener
{
    Recorder (std::string n, std::vector<std::string>& l) : name (std::move (n)), log (l) {}

    void objectDeleted (DeletionBroadcaster&) override
    {
        // The name is logged before the hook runs, so a listener that removes itself still appears
        // in the log.
        log.push_back (name);
        if (onDeleted)
            onDeleted();
    }

    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onDeleted;
};

// Registers "first", "second" and "third" in that order with one broadcaster.
struct ThreeListeners
{
    ThreeListeners()
    {
        for (auto* name : { "first", "second", "third" })
        {
            // Held by pointer because the broadcaster is given the recorder's address, which must
            // not change when the vector grows.
            listeners.push_back (std::make_unique<Recorder> (name, log));
            addDeletionListener (*broadcaster, *listeners.back());
        }
    }

    Recorder& operator[] (int i) { return *listeners[(size_t) i]; }

    // Declared first and so destroyed last: the recorders hold a reference to it.
    std::vector<std::string> log;
    std::unique_ptr<DeletionBroadcaster> broadcaster = std::make_unique<DeletionBroadcaster>();
    std::vector<std::unique_ptr<Recorder>> listeners;
};
} // namespace

TEST (DeletionBroadcaster, TellsTheLastRegisteredFirst)
{
    ThreeListeners three;
    three.broadcaster.reset();
    EXPECT_EQ (three.log, (std::vector<std::string> { "third", "second", "first" }));
}

TEST (DeletionBroadcaster, ListenersRemovedDuringTheWalk)
{
    struct Case
    {
        const char* what;
        // An index into ThreeListeners, where 0 is "first". The walk runs backwards, so 2 is told
        // before 1 and 0.
        int actor;                    // the listener that removes others when told
        std::vector<int> removes;     // whom it removes
        std::vector<std::string> expected;
    };

    // In the third row "second" removes index 0 before its turn, so the log ends after two names.
    // In the fourth, "third" drops itself and index 1, and the walk must still reach "first".
    const Case cases[] = {
        { "one removes itself", 1, { 1 }, { "third", "second", "first" } },
        { "the last told removes itself", 0, { 0 }, { "third", "second", "first" } },
        { "one removes a listener not yet told", 1, { 0 }, { "third", "second" } },
        { "the first told removes itself and the next", 2, { 2, 1 }, { "third", "first" } },
        { "one removes a listener already told", 1, { 2 }, { "third", "second", "first" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ThreeListeners three;
        // Taken before the reset: unique_ptr::reset clears its pointer before it deletes the
        // object, so the hook could not reach the broadcaster through three.broadcaster.
        auto& broadcaster = *three.broadcaster;
        three[c.actor].onDeleted = [&three, &broadcaster, &c]
        {
            for (auto i : c.removes)
                removeDeletionListener (broadcaster, three[i]);
        };

        three.broadcaster.reset();
        EXPECT_EQ (three.log, c.expected);
    }
}

TEST (DeletionBroadcaster, CheckerReadsNullOnceTheObjectIsGone)
{
    auto broadcaster = std::make_unique<DeletionBroadcaster>();
    auto checker = std::make_unique<DeletionChecker> (*broadcaster);
    auto earlyChecker = std::make_unique<DeletionChecker> (*broadcaster);
    EXPECT_EQ (checker->getWatched(), broadcaster.get());

    earlyChecker.reset();   // unregisters: the broadcaster must not tell it later
    broadcaster.reset();
    EXPECT_TRUE (checker->isGone());
    checker.reset();        // touches no broadcaster (AddressSanitizer would report it)
}

TEST (DeletionBroadcaster, DerivedDestructorTellsWhileTheObjectIsWhole)
{
    struct Watched : public DeletionBroadcaster
    {
        ~Watched() { notifyDeletionListeners(); }
        int value = 42;
    };

    struct Reader : public DeletionListener
    {
        void objectDeleted (DeletionBroadcaster& b) override
        {
            ++calls;
            // The cast is valid only because ~Watched sends the call. From the base destructor the
            // Watched part, value included, would already be gone.
            seen = static_cast<Watched&> (b).value;
        }
        int calls = 0, seen = 0;
    };

    Reader reader;
    {
        Watched watched;
        addDeletionListener (watched, reader);
    }
    // The base destructor runs after ~Watched, so a count of 1 shows that the reader is not told a
    // second time.
    EXPECT_EQ (reader.calls, 1);
    EXPECT_EQ (reader.seen, 42);
}

TEST (DeletionBroadcaster, RegisteringTwiceAndRemovingOnceLeavesItUnregistered)
{
    std::vector<std::string> log;
    Recorder listener ("listener", log);
    {
        DeletionBroadcaster broadcaster;
        addDeletionListener (broadcaster, listener);
        addDeletionListener (broadcaster, listener);
        // One removal undoes both registrations, so the broadcaster's end at the closing brace
        // logs nothing.
        removeDeletionListener (broadcaster, listener);
    }
    EXPECT_TRUE (log.empty());

    {
        DeletionBroadcaster broadcaster;
        addDeletionListener (broadcaster, listener);
        addDeletionListener (broadcaster, listener);
    }
    EXPECT_EQ (log, (std::vector<std::string> { "listener" }));
}

TEST (DeletionBroadcaster, ListenerDestroyedFirstUnregistersFromEveryBroadcaster)
{
    std::vector<std::string> log;
    DeletionBroadcaster a, b;
    {
        // Dies at the closing brace while both broadcasters are alive, and must leave no entry
        // behind in either, although it was added to a twice.
        Recorder listener ("gone", log);
        addDeletionListener (a, listener);
        addDeletionListener (b, listener);
        addDeletionListener (a, listener);
    }
    // Shows that a still tells its listeners, so the missing "gone" is not just a walk that did
    // nothing.
    Recorder stays ("stays", log);
    addDeletionListener (a, stays);
    a.notifyDeletionListeners();
    b.notifyDeletionListeners();
    EXPECT_EQ (log, (std::vector<std::string> { "stays" }));
}

TEST (DeletionSafePointer, ReadsNullOnceTheObjectIsGone)
{
    struct Thing : public DeletionBroadcaster { int value = 7; };

    auto thing = std::make_unique<Thing>();
    DeletionSafePointer<Thing> pointer (*thing);
    ASSERT_TRUE (pointer);
    EXPECT_EQ (pointer->value, 7);

    thing.reset();
    EXPECT_FALSE (pointer);
    EXPECT_EQ (pointer.get(), nullptr);
}
