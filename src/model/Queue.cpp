/*
 * Moves a queue's play position, derives its slot count and carries its settings to and from a
 * property tree. The entries live in the key mapping, so advancing and sizing ask the mapping
 * passed in for the highest position under this list's id. Storing and restoring use the same keys
 * on the tree held by the base class.
 */
#include "model/Queue.h"

#include "model/ProjectKeys.h"
#include "model/StoredValue.h"
#include "model/TriggerActionMapping.h"

#include <limits>

namespace Keys = VxLib::ProjectKeys;

Queue::Queue()
{
    initialise (-1, {});
}

void Queue::initialise (int listId, const juce::String& name)
{
    listID = listId;
    listName = name;
    currentPosition.set (0);
    minimized = false;
    soloPlay = true;
    size = defaultSize;
    repeatAll = true;
    autoReset = noAutoReset;
    sendChangeMessage();
}

juce::Identifier Queue::getName() const
{
    // The tree type that undo snapshots save a queue under, not the user's listName.
    return Keys::PlayList;
}

void Queue::advance (const VxLib::TriggerActionMapping& mapping)
{
    const auto position = currentPosition.get();

    if (repeatAll)
    {
        const auto highest = mapping.getHighestQueuePosition (listID);
        // With a highest position of 4, 3 moves to 4 and 4 wraps to 0, as does any position beyond
        // the highest.
        currentPosition.set (position < highest ? position + 1 : 0);
    }
    else if (position < std::numeric_limits<int>::max())
    {
        currentPosition.set (position + 1);
    }
}

void Queue::updateSize (const VxLib::TriggerActionMapping& mapping)
{
    const auto wanted = mapping.getHighestQueuePosition (listID) + sizeMargin;

    if (wanted != size)
    {
        size = wanted;
        sendChangeMessage();
    }
}

void Queue::applyAutoReset (juce::int64 nowMs)
{
    // Only the panels' values (1, 3, 6, 10) and -1 are meant; any negative means never.
    if (autoReset < 0)
        return;

    currentPosition.timerCallback();

    // With autoReset 3, a rest of 3000 ms keeps the position and 3001 ms resets it. Widening
    // before the multiplication keeps a large restored value from overflowing int.
    if (nowMs - currentPosition.getLastChangeTimeMs() > (juce::int64) autoReset * 1000 && currentPosition.get() != 0)
        currentPosition.set (0);
}

void Queue::store()
{
    storeProperty (Keys::listID, listID);
    storeProperty (Keys::listName, listName);
    storeProperty (Keys::currentPosition, currentPosition.get());
    storeProperty (Keys::isMinimized, minimized);
    storeProperty (Keys::size, size);
    storeProperty (Keys::soloPlay, soloPlay);
    storeProperty (Keys::repeatAll, repeatAll);
    storeProperty (Keys::autoReset, autoReset);
}

void Queue::restore()
{
    using namespace VxLib::StoredValue;
    const auto& tree = *state;

    listID = getInt (tree, Keys::listID, -1);
    listName = getText (tree, Keys::listName, {});
    currentPosition.set (getInt (tree, Keys::currentPosition, currentPosition.get()));
    minimized = getBool (tree, Keys::isMinimized, false);
    // The panel shows this many slots: a damaged file must not ask for millions.
    setSize (getInt (tree, Keys::size, size));
    soloPlay = getBool (tree, Keys::soloPlay, soloPlay);
    repeatAll = getBool (tree, Keys::repeatAll, repeatAll);
    autoReset = getInt (tree, Keys::autoReset, autoReset);
    sendChangeMessage();
}
