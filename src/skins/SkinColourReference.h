#pragma once

#include "skins/SkinStore.h"

namespace VxLib
{
/** A component's handle on one skin colour: it holds the shared skin store, caches the
    effective colour of its id and refreshes the cache on every change message of the store,
    so painting reads a colour without searching the store.

    An id that is not registered yields the fallback (light grey unless given) until it is
    registered. Constructing from an id counts a use of a registered id; copying does not.
    The reference does not repaint its owner: the store repaints every window after changes.

    Threads: message thread only (construction, destruction, callbacks and reads).
*/
class SkinColourReference : public juce::ChangeListener
{
public:
    static constexpr juce::uint32 defaultFallback = 0xffd3d3d3;

    explicit SkinColourReference (const juce::Identifier& colourId, juce::Colour fallback = juce::Colour (defaultFallback));
    SkinColourReference (const SkinColourReference& other);
    SkinColourReference& operator= (const SkinColourReference& other);
    ~SkinColourReference() override;

    const juce::Identifier& getId() const noexcept { return id; }
    juce::Colour getColour() const noexcept { return cachedColour; }
    operator juce::Colour() const noexcept { return cachedColour; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    juce::Identifier id;
    juce::Colour cachedColour;
    SkinDb::SharedSkinStore store;
};
} // namespace VxLib
