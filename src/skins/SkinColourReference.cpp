/*
 * Mirrors one stored colour in a local cache: construction and copying subscribe to the store's
 * colour broadcaster, its messages renew the cache, and destruction unsubscribes.
 */
#include "skins/SkinColourReference.h"

namespace VxLib
{
SkinColourReference::SkinColourReference (const juce::Identifier& colourId, juce::Colour fallback)
    : id (colourId)
{
    // The store member is constructed after the cache, so look the colour up here.
    cachedColour = store->getColour (colourId, fallback, true);
    store->getColourBroadcaster().addChangeListener (this);
}

SkinColourReference::SkinColourReference (const SkinColourReference& other)
    : juce::ChangeListener(), id (other.id), cachedColour (other.cachedColour)
{
    store->getColourBroadcaster().addChangeListener (this);
}

SkinColourReference& SkinColourReference::operator= (const SkinColourReference& other)
{
    // No listener calls are needed, as both objects already listen to the one shared store.
    id = other.id;
    cachedColour = other.cachedColour;
    return *this;
}

SkinColourReference::~SkinColourReference()
{
    // Runs before the store member releases its hold, so the broadcaster still exists.
    store->getColourBroadcaster().removeChangeListener (this);
}

void SkinColourReference::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (auto* entry = store->findColourEntry (id))
        cachedColour = entry->getEffectiveColour();
}
} // namespace VxLib
