#include <cstddef>
#include <cstdint>

#include "foundation/RestoreableObject.h"
#include "foundation/XmlText.h"

// Arbitrary bytes restored into a small persistable object along both roads stored text
// takes: read as file bytes (decoded and repaired), and as a string some other reader made
// from the raw bytes without checking them. The restored object is written out and read
// back, so whatever a stored text can put into a state tree is written and parsed again.
namespace
{
struct Sample : public VxLib::RestoreableObject
{
    struct Entry : public VxLib::RestoreableObject
    {
        juce::Identifier getName() const override { return "Entry"; }
        void store() override { state->setProperty ("text", text, nullptr); }
        void restore() override { text = state->getProperty ("text", "none"); }
        juce::String text;
    };

    juce::Identifier getName() const override { return "Sample"; }

    void store() override
    {
        state->setProperty ("name", name, nullptr);
        state->setProperty ("number", number, nullptr);
        for (auto& entry : entries)
            addChildToList ("Entries", entry);
        storeChildTree (data);
    }

    void restore() override
    {
        name = state->getProperty ("name", "");
        number = state->getProperty ("number", 0.0);
        const auto count = juce::jmin (64, state->getChildWithName ("Entries").getNumChildren());
        entries.resize ((size_t) count);
        for (int i = 0; i < count; ++i)
            restoreChildFromList (*state, "Entries", i, entries[(size_t) i]);
        restoreChildTree (data);
    }

    juce::String name;
    double number = 0;
    std::vector<Entry> entries;
    juce::ValueTree data { "data" };
};

void restoreAndRewrite (const juce::String& text)
{
    Sample sample;
    sample.restoreFromXmlText (text);

    Sample copy;
    copy.restoreFromXmlText (sample.createXmlText (true));
    copy.updateSavedStateHash();
    juce::ignoreUnused (copy.hasChangedSinceSavedState());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    restoreAndRewrite (VxLib::XmlText::fromBytes (data, size));

    const auto* chars = reinterpret_cast<const char*> (data);
    restoreAndRewrite (juce::String (juce::CharPointer_UTF8 (chars), juce::CharPointer_UTF8 (chars + size)));
    return 0;
}
