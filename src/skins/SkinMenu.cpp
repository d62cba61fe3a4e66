/*
 * Builds a client's skin menu and keeps the process-wide calls that open and close the editor
 * window. createPopup reads the client's selection once to label and tick the items; the items act
 * on the store later, when chosen, from their captured copies.
 */
#include "skins/SkinStore.h"

namespace VxLib::SkinDb
{
namespace
{
SkinStoreInternal::EditorWindowCalls& editorWindowCalls()
{
    static SkinStoreInternal::EditorWindowCalls calls;
    return calls;
}

void closeOpenEditorWindow()
{
    if (auto& close = editorWindowCalls().closeCurrentWindow)
        close();
}
} // namespace

void SkinStoreInternal::setEditorWindowCalls (EditorWindowCalls calls)
{
    editorWindowCalls() = std::move (calls);
}

const SkinStoreInternal::EditorWindowCalls& SkinStoreInternal::getEditorWindowCalls()
{
    return editorWindowCalls();
}

juce::PopupMenu SkinStoreInternal::createPopup (const SkinDbClientDescription& description, juce::Component* target)
{
    const auto& client = findOrCreateClient (description);
    const auto lastPreset = client.getLastPresetSelected();
    const auto wasChanged = client.getWasChanged();
    const juce::Component::SafePointer<juce::Component> safeTarget (target);
    // The items capture this plain pointer, so the store must still be held when one is chosen.
    auto* store = this;

    juce::PopupMenu menu;

    // An empty last preset means the defaults are selected. The star marks later changes: with
    // "Dark" selected and wasChanged true, the menu shows "Dark*" ticked and "Default" plain.
    menu.addItem (juce::String ("Default") + (wasChanged && lastPreset.isEmpty() ? "*" : ""), true, lastPreset.isEmpty(),
                  [safeTarget, store, description]
                  {
                      // The target may be deleted while the menu is open; passing null from the
                      // start makes every item do nothing.
                      if (safeTarget == nullptr)
                          return;

                      closeOpenEditorWindow();
                      store->resetToDefault (description);
                  });

    for (int i = 0; i < client.presets.getNumChildren(); ++i)
    {
        // The preset is held by its name: the list may change while the menu is open, and
        // an index would then name another preset.
        const auto presetName = client.getPresetName (i);
        const bool inForce = presetName == lastPreset;

        menu.addItem (presetName + (wasChanged && inForce ? "*" : ""), true, inForce,
                      [safeTarget, store, description, presetName]
                      {
                          if (safeTarget == nullptr || ! store->findOrCreateClient (description).hasPreset (presetName))
                              return;

                          closeOpenEditorWindow();
                          // Resetting first drops the client's user colours, so a colour the
                          // preset does not list shows its default and not the previous skin's
                          // value.
                          store->resetToDefault (description);
                          store->selectPreset (description, presetName, ApplyAs::userColours);
                      });
    }

    menu.addItem ("Custom", true, false,
                  [safeTarget, description]
                  {
                      if (safeTarget == nullptr)
                          return;

                      if (auto& show = editorWindowCalls().show)
                          show (description, safeTarget.getComponent());
                  });

    return menu;
}
} // namespace VxLib::SkinDb
