#pragma once

// Processors and helpers for the tests of the oversampling menu and window.

#include "EditorTestSupport.h"
#include "processor/oversampling/OversamplingConfigurationWindow.h"
#include "processor/oversampling/OversamplingSetupButton.h"

#include <cmath>
#include <string>
#include <vector>

namespace plakoris::test
{
/** A processor that is also a change broadcaster, as the equalizer is, and counts its
    change messages; its audio runs through the oversampler. */
struct BroadcastingProcessor : EditedProcessor, juce::ChangeBroadcaster, juce::ChangeListener
{
    explicit BroadcastingProcessor (const juce::File& folder) : EditedProcessor (folder, false)
    {
        runsThroughOversampler = true;
        addChangeListener (this);
        getOversamplingConfiguration().addChangeListener (this);
    }

    ~BroadcastingProcessor() override
    {
        getOversamplingConfiguration().removeChangeListener (this);
        removeChangeListener (this);
    }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (source == static_cast<juce::ChangeBroadcaster*> (this))
            ++processorChanges;
        else
            ++configurationChanges;
    }

    /** Delivers the pending change messages and forgets the counts. */
    void settle()
    {
        runMessageLoopFor (30);
        processorChanges = configurationChanges = 0;
    }

    VxLib::OverSamplingConfiguration& config() { return getOversamplingConfiguration(); }

    int processorChanges = 0, configurationChanges = 0;
};

/** The items of a menu, one line each: "id text [disabled] [ticked]" (items with an action
    instead of an id: "text ..."), "== header", "--", sub-menu items indented under "> title". */
inline std::vector<std::string> describeMenu (const juce::PopupMenu& menu, const std::string& indent = {})
{
    std::vector<std::string> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
            lines.push_back (indent + "== " + item.text.toStdString());
        else if (item.isSeparator)
            lines.push_back (indent + "--");
        else if (item.subMenu != nullptr)
        {
            lines.push_back (indent + "> " + item.text.toStdString() + (item.isEnabled ? "" : " [disabled]"));
            for (auto& line : describeMenu (*item.subMenu, indent + "  "))
                lines.push_back (line);
        }
        else
            lines.push_back (indent + (item.itemID > 0 ? std::to_string (item.itemID) + " " : std::string())
                             + item.text.toStdString()
                             + (item.isEnabled ? "" : " [disabled]") + (item.isTicked ? " [ticked]" : ""));
    }

    return lines;
}

/** Runs the action of the menu item with this text; false when there is none. */
inline bool chooseMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().action != nullptr)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

inline float sineAt (double cyclesPerSample, int n)
{
    return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * n));
}

/** Renders a sine through the prepared processor in blocks and returns the largest
    difference from the input delayed by the processor's reported latency, once the fade-in
    after a re-prepare (0.2 s) has passed. */
inline double renderedSineError (TestProcessor& processor, int blockSize)
{
    constexpr int length = 24000;
    constexpr double frequency = 0.02;
    const int latency = processor.getLatencySamples();
    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int t = 0; t < length; t += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, sineAt (frequency, t + i));
        processor.processLocked (buffer);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    double worst = 0.0;
    for (int n = 14000; n < length; ++n)
        worst = std::max (worst, (double) std::abs (output[(size_t) n] - sineAt (frequency, n - latency)));
    return worst;
}
} // namespace plakoris::test
