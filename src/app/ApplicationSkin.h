#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The application's own skin: its fifteen colours (group "plakorisSkinGroup"), the
    toolkit colours bound to them, the eight fixed toolkit colours, and its skin client.
    Message thread. */
namespace ApplicationSkin
{
struct ColourDefault
{
    const juce::Identifier& id;
    juce::uint32 argb;
};

struct Binding
{
    int toolkitColourId;
    const juce::Identifier& skinColourId;
};

struct FixedColour
{
    int toolkitColourId;
    juce::uint32 argb;
};

/** In the order start-up registers them. */
const std::array<ColourDefault, 15>& getColourDefaults();
const std::array<Binding, 4>& getBindings();
const std::array<FixedColour, 8>& getFixedColours();

/** What start-up and shutdown do with the process-wide skin store for the application's
    skin client ("plakoris", VxLib::getApplicationSkinClient). StoreSkinSteps does them on
    the shared store; NoSkinStore stands in where no store is wanted (tests). */
class SkinSteps
{
public:
    virtual ~SkinSteps() = default;

    virtual void registerColour (const juce::Identifier& id, const juce::Identifier& group, juce::Colour defaultColour) = 0;
    virtual void bindJuceColourId (int toolkitColourId, const juce::Identifier& skinColourId) = 0;
    virtual void restoreState (const juce::ValueTree& state) = 0;
    virtual void resetToDefault() = 0;
    virtual juce::ValueTree getCurrentState() = 0;
};

class NoSkinStore : public SkinSteps
{
public:
    void registerColour (const juce::Identifier& id, const juce::Identifier& group, juce::Colour defaultColour) override;
    void bindJuceColourId (int toolkitColourId, const juce::Identifier& skinColourId) override;
    void restoreState (const juce::ValueTree&) override {}
    void resetToDefault() override {}
    juce::ValueTree getCurrentState() override { return {}; }

private:
    juce::NamedValueSet defaults;
};

/** The application client's steps on the process-wide skin store, held for this
    object's life. */
class StoreSkinSteps : public SkinSteps
{
public:
    StoreSkinSteps();
    ~StoreSkinSteps() override;

    void registerColour (const juce::Identifier& id, const juce::Identifier& group, juce::Colour defaultColour) override;
    void bindJuceColourId (int toolkitColourId, const juce::Identifier& skinColourId) override;
    void restoreState (const juce::ValueTree& state) override;
    void resetToDefault() override;
    juce::ValueTree getCurrentState() override;

private:
    struct Holder;
    std::unique_ptr<Holder> holder;
};

/** Start-up's skin steps on the default look-and-feel: registers the colours, binds the
    toolkit colours, sets the fixed colours. */
void registerApplicationColours (SkinSteps& store, juce::LookAndFeel& lookAndFeel);
} // namespace ApplicationSkin
