/*
 * Ties one entry in a process-wide table of text providers to an object's lifetime: registering
 * inserts it, destruction erases it, both under the table lock.
 */
#include "processor/Diagnostics.h"

namespace VxLib
{
Diagnostics::Diagnostics() = default;

Diagnostics::~Diagnostics()
{
    if (name.isEmpty() && owner == nullptr)
        return;

    const juce::ScopedLock lock (shared->lock);
    shared->table.erase ({ name, owner });
}

void Diagnostics::registerProvider (const juce::String& newName, const void* newOwner, Provider provider)
{
    if (name.isNotEmpty() || owner != nullptr)
        return;

    name = newName;
    owner = newOwner;

    const juce::ScopedLock lock (shared->lock);
    shared->table[{ name, owner }] = std::move (provider);
}

void Diagnostics::forEachProvider (const std::function<void (const Key&, const juce::String&)>& visit) const
{
    const juce::ScopedLock lock (shared->lock);

    // An empty std::function would throw when called, so such an entry is visited with an empty
    // text.
    for (const auto& [key, provider] : shared->table)
        visit (key, provider ? provider() : juce::String());
}
} // namespace VxLib
