#pragma once

#include "app/ReConnectorWatchDog.h"
#include "skins/SkinColourReference.h"
#include "skins/SkinStore.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class Pk_Global;

namespace VxLib
{
class PluginHostDocument;
class PluginHostEnvironment;
} // namespace VxLib

/** The "Audio/Plug-in Environment" window: the plug-in host view of the current project's
    graph. It starts hidden and its close button hides it; like the file list it drops its
    view when the project goes and rebuilds it for the next one.

    While it exists it is the handler of bus changes (VxLib::busLayoutChangedCallback): the
    view disconnects the changed plug-in's node and refreshes its graph panel; with no view
    (between two projects) the change is ignored. Every second it gives open plug-in
    windows the player's key handling and the command keys (keyListeners).

    The host view and the test for plug-in windows come from the hosting views (HostViews;
    by default the plug-in host view and the plug-in windows); without them the window
    shows no view.

    Threads: message thread only.
*/
class Pk_HostWindow : public juce::DocumentWindow,
                      public VxLib::ReConnectorWatchDog,
                      public juce::ChangeListener,
                      private juce::Timer
{
public:
    static constexpr int placementOffset = 170;
    static constexpr int keyListenerIntervalMs = 1000;

    /** A host view and its reaction to a bus change of one of its plug-ins. */
    struct View
    {
        std::unique_ptr<juce::Component> component;
        std::function<void (juce::AudioProcessor*)> busLayoutChanged;
    };

    /** What the window needs of the hosting views. */
    struct HostViews
    {
        /** The view of a project's host document, given the key listeners it passes on. */
        std::function<View (VxLib::PluginHostDocument&, VxLib::PluginHostEnvironment&, const juce::Array<juce::KeyListener*>&)> createView;

        /** Whether a desktop component is a plug-in window. */
        std::function<bool (juce::Component&)> isPluginWindow;
    };

    /** The application's host views (none until the hosting views provide them). */
    static HostViews getDefaultHostViews();

    Pk_HostWindow (Pk_Global& global, VxLib::PluginHostEnvironment& environment, HostViews views = getDefaultHostViews());
    ~Pk_HostWindow() override;

    void closeButtonPressed() override { setVisible (false); }
    void reconnect() override;
    void disconnect() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The bus-change handler: the view's reaction, or nothing without a view. */
    void busLayoutChanged (juce::AudioProcessor* processor);

    /** Given to every open plug-in window; the main window fills it after construction
        (the main editor, then the command key mappings). Views made later get a copy. */
    juce::Array<juce::KeyListener*> keyListeners;

    /** Gives every plug-in window on the desktop the key listeners (once each). */
    void addKeyListenersToPluginWindows();

private:
    void timerCallback() override { addKeyListenersToPluginWindows(); }
    void applyBackgroundColour();
    bool connectToCurrentProject();

    Pk_Global& global;
    VxLib::PluginHostEnvironment& environment;
    HostViews hostViews;
    VxLib::SkinDb::SharedSkinStore skinStore;
    VxLib::SkinColourReference backgroundColour;
    std::function<void (juce::AudioProcessor*)> viewBusHandler;

    JUCE_DECLARE_NON_COPYABLE (Pk_HostWindow)
};
