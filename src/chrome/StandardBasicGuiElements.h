#pragma once

#include "foundation/NestedTimer.h"
#include "foundation/ScopedChangeListener.h"
#include "gui/ComponentSwitcher.h"
#include "gui/FlatLookAndFeel.h"
#include "gui/MessageBox.h"

#include <functional>
#include <memory>

namespace VxLib
{
class AboutBox;
class PresetTreeContainer;
class StandardTopComponent;
class VXAudioProcessor;

/** The standard frame of an internal plug-in's editor. Given the processor, the editor and
    the product logo it builds and owns the top bar, a pager with the message page, the about
    page and the preset page (browser and description), and the notice overlay; it shows the
    texts the processor queues for the message page and the overlay, and runs two start-up
    checks one second after it was built (write access to the settings folder, then a notice
    about OpenGL having been switched off).
    The hosting editor calls layoutPages from its resized, lays its own content out below
    topBarHeight and may register pages of its own with the pager.
    Message thread only; the processor, the editor and the logo outlive the frame.
*/
class StandardBasicGuiElements : public juce::Timer
{
public:
    static constexpr int defaultTopBarHeight = 40;
    static constexpr int startUpDelayMs = 1000;
    static constexpr int firstNoticeMs = 2500;
    static constexpr int nextNoticeMs = 2000;
    static constexpr int noticeFadeMs = 500;

    StandardBasicGuiElements (VXAudioProcessor* processor, juce::Component* editor, juce::Drawable& logo, float logoHeight,
                              int topBarOptions, const juce::String& presetFileExtension, bool showStatusText, int extraOption);
    ~StandardBasicGuiElements() override;

    /** Places the pages, the top bar and the notice overlay for the editor's size. */
    void layoutPages();

    /** Queues a message on the message page and shows the page unless it is shown already. */
    void showMessage (const MessageBox::QueuedMessage& message);

    /** The folder whose write access the start-up check asks for: the settings folder of the
        maker's plug-ins, below the user's music folder. */
    static juce::File getSettingsFolder();

    /** How the start-up check asks for write access; tests replace it. */
    static std::function<bool (const juce::File&)>& writeAccessCheck();

    void timerCallback() override;

    /** The notice channel: shows the next queued notice, or fades the overlay out. */
    void showNextNotice();

    /** The notice channel's pending step: running while a notice shows, for its time. */
    const juce::Timer& getNoticeTimer() const noexcept { return noticeTimer; }

    int margin = 3;
    int topBarHeight = defaultTopBarHeight;
    ComponentSwitcher switcher;
    ScopedChangeListener changeCallbacks;
    VXAudioProcessor* processor;
    juce::Component* editor;
    juce::Drawable& logo;
    std::unique_ptr<PresetTreeContainer> presetPage;
    std::unique_ptr<StandardTopComponent> topBar;
    std::unique_ptr<AboutBox> aboutBox;
    std::unique_ptr<MessageBox> messageBox;
    std::unique_ptr<AdHocMessageBox> adHocMessageBox;
    const int extraOption;

private:
    void registerMessageChannels();
    void showEditorMessages();

    FlatLookAndFeel::ScopedSharedInstance flatLookAndFeel;
    // The one-shot calls scheduled here: each notice re-arms the pending one, so a notice
    // shown while another is on screen keeps its full time.
    NestedTimer noticeTimer;

    JUCE_DECLARE_NON_COPYABLE (StandardBasicGuiElements)
};
} // namespace VxLib
