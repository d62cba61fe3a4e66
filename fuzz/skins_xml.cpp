#include <cstddef>
#include <cstdint>

#include "foundation/XmlText.h"
#include "skins/FactorySkinPresets.h"
#include "skins/SkinDefaultColours.h"
#include "skins/SkinStore.h"

// Arbitrary bytes as a pasted skin and as a stored "Appearance" state: parsed the way the
// callers parse them, then applied to a store that holds both clients' presets. Text that
// does not parse must leave the store as it was; text that does may change colours and
// presets, but never adds a colour entry, and the state written afterwards reads back.

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

using VxLib::SkinDb::SkinStoreInternal;

juce::String stateText (SkinStoreInternal& store)
{
    return store.getCurrentState (VxLib::getEqualizerEditorSkinClient()).createXml()->toString()
         + store.getCurrentState (VxLib::getApplicationSkinClient()).createXml()->toString();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SkinStoreInternal store;
    VxLib::registerApplicationSkinColours (store);
    VxLib::installFactorySkins (store, VxLib::getEqualizerEditorSkinClient());
    const auto entries = store.getColourEntries().size();
    const auto before = stateText (store);

    const auto mode = size > 0 ? data[0] % 4 : 0;
    const auto text = VxLib::XmlText::fromBytes (size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    const auto xml = VxLib::XmlText::parseDocument (text);

    if (xml == nullptr)
    {
        require (stateText (store) == before);
        return 0;
    }

    const auto tree = juce::ValueTree::fromXml (*xml);
    const auto client = (mode & 2) != 0 ? VxLib::getApplicationSkinClient() : VxLib::getEqualizerEditorSkinClient();

    if ((mode & 1) != 0)
        store.restoreState (client, tree);
    else
        store.applySkinTree (tree, mode == 0 ? SkinStoreInternal::ApplyAs::userColours : SkinStoreInternal::ApplyAs::defaults);

    require (store.getColourEntries().size() == entries);

    // Whatever was restored is written and restored again into a second store unchanged.
    const auto state = store.getCurrentState (client);
    SkinStoreInternal second;
    VxLib::registerApplicationSkinColours (second);
    VxLib::installFactorySkins (second, VxLib::getEqualizerEditorSkinClient());
    auto reread = VxLib::XmlText::parseDocument (state.createXml()->toString());
    require (reread != nullptr);
    second.restoreState (client, juce::ValueTree::fromXml (*reread));
    require (second.getColourEntries().size() == entries);
    return 0;
}
