#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

namespace VxLib
{
/** A member through which its owner contributes one named text to the process-wide
    diagnostics report.

    All providers of the process live in one table ordered by name (case-sensitive,
    character by character) and then by the owner's address. The table is created by
    the first Diagnostics object and deleted by the last.

    Threads: registration and removal may run on any thread; the report builder
    holds the table lock while it calls the providers, so a provider must not wait
    for a thread that needs the table lock. Not for the audio thread.
*/
class Diagnostics
{
public:
    using Provider = std::function<juce::String()>;

    struct Key
    {
        juce::String name;
        const void* owner = nullptr;

        bool operator< (const Key& other) const noexcept
        {
            const auto order = name.compare (other.name);
            return order != 0 ? order < 0 : std::less<const void*>() (owner, other.owner);
        }
    };

    struct SharedData
    {
        virtual ~SharedData() = default;

        juce::CriticalSection lock;
        std::map<Key, Provider> table;
    };

    Diagnostics();
    virtual ~Diagnostics();

    /** Registers this object's provider; a second call on the same object is ignored.
        A provider registered by another object under the same key is replaced. */
    void registerProvider (const juce::String& name, const void* owner, Provider provider);

    SharedData& getSharedData() const noexcept { return shared.get(); }

    /** Calls every provider in key order under the table lock. */
    void forEachProvider (const std::function<void (const Key&, const juce::String& text)>& visit) const;

private:
    juce::String name;
    const void* owner = nullptr;
    juce::SharedResourcePointer<SharedData> shared;

    JUCE_DECLARE_NON_COPYABLE (Diagnostics)
};
} // namespace VxLib
