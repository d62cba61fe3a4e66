#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct PoolMemoryStatus;

/** The line at the bottom of the main editor: a MIDI light, a loading bar while pool
    files are still being scanned, the memory and loader figures (shown after the first
    double click on the line) and the button that opens the audio/plug-in environment.

    Threads: message thread only.
*/
class StatusLine : public juce::Component,
                   public juce::Button::Listener
{
public:
    /** The command that shows the audio/plug-in environment window. */
    static constexpr int environmentCommandId = 0x800040;
    static constexpr const char* environmentButtonText = "Audio/Plug-in Environment";
    static constexpr const char* scanningText = "scanning...";

    explicit StatusLine (juce::ApplicationCommandManager& commandManager);
    ~StatusLine() override;

    /** The loader figures as the status text shows them (loaderRunSeconds below 0: the
        loader thread does not run). */
    static juce::String composeStatusText (const PoolMemoryStatus& status, int loaderRunSeconds, int playerCounter);

    /** A byte count as mebibytes with two decimals. */
    static juce::String mebibytes (juce::int64 bytes);

    /** The loading bar's fill: 1 with no items, else the share of items done (0..1). */
    static float loadProgressFor (int numItems, int numItemsLoading);

    /** Shows the text when the figures are visible and it differs from the last one. */
    void setStatusText (const juce::String& text);
    void setLedOn (bool on);
    void setLoadProgress (float progress);

    bool isLedOn() const noexcept { return ledOn; }
    float getLoadProgress() const noexcept { return loadProgress; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getInfoLabel() noexcept { return infoLabel; }
    juce::TextButton& getEnvironmentButton() noexcept { return environmentButton; }

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    bool ledOn = false;
    float loadProgress = 1.0f;
    juce::Label statusLabel;
    juce::Label infoLabel;
    juce::String statusText;
    juce::TextButton environmentButton;
    juce::ApplicationCommandManager& commandManager;

    JUCE_DECLARE_NON_COPYABLE (StatusLine)
};
