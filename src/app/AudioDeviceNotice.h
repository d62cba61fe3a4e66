#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's note about the audio device (none could be opened, or it stopped
    working): a box with a title and a text laid over the lower part of the window's
    content. It is no dialog: it takes no keyboard focus and lets every click through to
    what lies under it, so the keys and the on-screen keys play on while it is up, and it
    needs no answer. Its owner hides it once a device runs again.

    Threads: message thread only.
*/
class AudioDeviceNotice : public juce::Component
{
public:
    static constexpr int maxWidth = 560;
    static constexpr int margin = 12;

    AudioDeviceNotice();

    /** Shows the title and text (replacing what was shown). */
    void show (const juce::String& title, const juce::String& text);
    void hide();

    bool isShown() const noexcept { return isVisible(); }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getText() const noexcept { return text; }

    /** Places the box centred near the bottom of the area (the window's content). */
    void placeWithin (juce::Rectangle<int> area);

    void paint (juce::Graphics&) override;

private:
    juce::TextLayout layoutText (float width) const;

    juce::String title, text;
    juce::Rectangle<int> lastArea;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceNotice)
};
