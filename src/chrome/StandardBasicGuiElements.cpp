/*
 * Builds the editor's frame, stacks its pages and carries the processor's texts to the screen.
 * Messages go to a page run by the pager and wait for an answer there, while notices go to an
 * overlay that comes and goes by timer. The first timer tick runs the start-up checks and only
 * then connects both channels, so texts queued earlier stay with the processor until that moment.
 * layoutPages has to run on each resize, as the frame does not follow the editor's size itself.
 */
#include "chrome/StandardBasicGuiElements.h"

#include "chrome/AboutBox.h"
#include "chrome/MakerAddresses.h"
#include "chrome/PresetTreeContainer.h"
#include "chrome/StandardTopComponent.h"
#include "processor/VXAudioProcessor.h"
#include "processor/editor/VXAudioProcessorEditor.h"

namespace VxLib
{
StandardBasicGuiElements::StandardBasicGuiElements (VXAudioProcessor* processorToUse, juce::Component* editorComponent,
                                                    juce::Drawable& productLogo, float logoHeight, int topBarOptions,
                                                    const juce::String& presetFileExtension, bool showStatusText, int extra)
    : processor (processorToUse),
      editor (editorComponent),
      logo (productLogo),
      extraOption (extra)
{
    jassert (processor != nullptr && editor != nullptr);

    // Comes before the top bar, whose constructor already reads the active preset's name from this
    // page for its label.
    presetPage = std::make_unique<PresetTreeContainer> (&switcher, *processor, this);
    topBar = std::make_unique<StandardTopComponent> (processor, *this, logo, logoHeight, topBarOptions, showStatusText);
    messageBox = std::make_unique<MessageBox> (&switcher);
    adHocMessageBox = std::make_unique<AdHocMessageBox>();
    aboutBox = std::make_unique<AboutBox> (switcher, logo, processor, *this);

    // A hidden bar is still built and added, so code that uses topBar need not ask whether it
    // exists.
    if ((topBarOptions & StandardTopComponent::hideBar) != 0)
        editor->addChildComponent (*topBar);
    else
        editor->addAndMakeVisible (*topBar);

    // JUCE puts later children in front, so the order of these calls is the stacking order: about
    // page, preset page, message page and, on top, the notice overlay.
    editor->addChildComponent (*aboutBox);
    editor->addChildComponent (*presetPage);
    editor->addChildComponent (*messageBox);
    editor->addChildComponent (*adHocMessageBox);

    switcher.addComponent (messageBox.get(), nullptr);
    switcher.addComponent (aboutBox.get(), editor);
    switcher.addComponent (presetPage.get(), editor);

    // The look and feel is a shared instance, so another editor may have added the extension
    // already.
    flatLookAndFeel->hiddenFileExtensions.addIfNotAlreadyThere (presetFileExtension);

    noticeTimer.callback = [this]
    {
        // Stopped first to make this a one-shot; showNextNotice starts the timer again if another
        // notice is waiting.
        noticeTimer.stopTimer();
        showNextNotice();
    };
    startTimer (startUpDelayMs);
}

StandardBasicGuiElements::~StandardBasicGuiElements()
{
    // Timers and callbacks reach into the pages, so they are silenced before a page goes.
    stopTimer();
    noticeTimer.stopTimer();
    changeCallbacks.removeAllCallbacks();

    for (auto* page : std::initializer_list<juce::Component*> { topBar.get(), aboutBox.get(), messageBox.get(),
                                                                 adHocMessageBox.get(), presetPage.get() })
        editor->removeChildComponent (page);

    // The top bar goes before the preset page, from which it takes its label. The pager is a
    // member and outlives both, which the bar needs to sign off from it.
    adHocMessageBox.reset();
    messageBox.reset();
    aboutBox.reset();
    topBar.reset();
    presetPage.reset();
}

//==============================================================================
juce::File StandardBasicGuiElements::getSettingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Audio Music Apps");
}

std::function<bool (const juce::File&)>& StandardBasicGuiElements::writeAccessCheck()
{
    // One function for the whole process: a replacement applies to all frames until it is set
    // again.
    static std::function<bool (const juce::File&)> check = [] (const juce::File& folder) { return folder.hasWriteAccess(); };
    return check;
}

void StandardBasicGuiElements::timerCallback()
{
    stopTimer();

    // A missing folder is no reason for a message. When this message shows, the OpenGL flag is not
    // read and stays set for a later frame.
    if (const auto folder = getSettingsFolder(); folder.isDirectory() && ! writeAccessCheck() (folder))
    {
        showMessage ({ "This plug-in needs write access\nto the folder\n" + folder.getFullPathName() + ".\n\nMore info at: "
                           + MakerAddresses::faqPage,
                       "Continue", {}, {}, {} });
    }
    else if (processor->openGLDisabledNotice.exchange (false))
    {
        // The answer may come after the editor has closed. The raw processor pointer is used only
        // once the editor is known to be alive, since the processor outlives it.
        juce::Component::SafePointer<juce::Component> weakEditor (editor);
        auto* p = processor;

        showMessage ({ "There was a problem with the OpenGL initialization, so OpenGL was disabled.", "Continue without", {},
                       "Reactivate", [weakEditor, p]
                       {
                           // OpenGL is tried again the next time an editor opens.
                           if (weakEditor == nullptr)
                               return;

                           VXAudioProcessorEditor::setOpenGLEnabledSetting (*p, true);
                       } });
    }

    // Done last, so that a start-up message is queued ahead of the texts that were already
    // waiting.
    registerMessageChannels();
}

void StandardBasicGuiElements::registerMessageChannels()
{
    // Texts queued before the editor opened show now.
    changeCallbacks.addCallbackAndCallNow (processor->editorMessageBroadcaster, [this] { showEditorMessages(); });
    changeCallbacks.addCallbackAndCallNow (processor->noticeBroadcaster, [this] { showNextNotice(); });
}

void StandardBasicGuiElements::showEditorMessages()
{
    for (const auto& text : processor->takeEditorMessages())
        showMessage ({ text, "Continue", {}, {}, {} });
}

void StandardBasicGuiElements::showNextNotice()
{
    const auto text = processor->takeOldestNotice();
    auto& overlay = *adHocMessageBox;

    if (text.isNotEmpty())
    {
        overlay.text = text;
        overlay.repaint();
        // Read before the overlay is shown, as it picks the time below: 2500 ms for a notice that
        // appears, 2000 ms for one that replaces another.
        const auto wasVisible = overlay.isVisible();

        if (! wasVisible || overlay.getAlpha() != 1.0f)
        {
            overlay.setAlpha (1.0f);
            overlay.setVisible (true);
            overlay.animator.animateComponent (&overlay, overlay.getBounds(), 1.0f, AdHocMessageBox::fadeMs, false, 1.0, 1.0);
        }

        overlay.toFront (false);
        // Re-armed for every notice, so each one stays its full time.
        noticeTimer.startTimer (wasVisible ? nextNoticeMs : firstNoticeMs);
        return;
    }

    noticeTimer.stopTimer();

    if (overlay.isVisible())
    {
        // The fade runs on a proxy, a picture of the overlay, so the overlay itself can be hidden
        // at once. A notice that arrives during the fade therefore counts as a first one.
        overlay.animator.animateComponent (&overlay, overlay.getBounds(), 0.0f, AdHocMessageBox::fadeMs, true, 1.0, 1.0);
        overlay.setVisible (false);
    }
}

void StandardBasicGuiElements::showMessage (const MessageBox::QueuedMessage& message)
{
    messageBox->enqueue (message);

    // With the page already up, the message just joins the queue. Calling showComponent for the
    // current page must be avoided, since the preset page makes that same call to close itself.
    if (switcher.getCurrentComponent() == messageBox.get())
        return;

    switcher.showComponent (messageBox.get());
    messageBox->toFront (false);
}

void StandardBasicGuiElements::layoutPages()
{
    const auto w = editor->getWidth(), h = editor->getHeight();
    // An editor of 800 by 600 gives a 500 by 300 message box at 150, 150; at a width of 400 the
    // box shrinks to 300.
    const auto mw = juce::jmin (w - 100, 500), mh = juce::jmin (h - 100, 300);

    switcher.setItemBounds (aboutBox.get(), { 50, 50, w - 100, h - 100 });
    switcher.setItemBounds (messageBox.get(), { w / 2 - mw / 2, h / 2 - mh / 2, mw, mh });
    // Starts at 0 and so covers the top bar too; the page's hitTest keeps the preset buttons there
    // usable.
    switcher.setItemBounds (presetPage.get(), { 0, 0, w, h });
    topBar->setBounds (0, 0, w, topBarHeight);
    adHocMessageBox->setBounds (w / 2 - mw / 2, h - 100, mw, 50);
}
} // namespace VxLib
