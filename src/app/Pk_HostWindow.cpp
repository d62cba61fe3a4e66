/*
 * Shows the plug-in graph of the current project in a desktop window and swaps the view when the
 * project changes. A factory supplies each view together with a handler for bus changes; the
 * window owns the view and keeps the handler beside it, and both must be dropped together. Bus
 * changes arrive through one global callback and go to that handler, while a timer hands the key
 * listeners to plug-in windows as they appear.
 */
#include "app/Pk_HostWindow.h"

#include "app/Pk_AudioFileListWindow.h"
#include "app/CommandKeyListener.h"
#include "app/HiddenWindowStart.h"
#include "app/Pk_Global.h"
#include "foundation/SkinColourIds.h"
#include "foundation/StartupStatics.h"
#include "hosting/views/PluginHostComponent.h"
#include "hosting/views/PluginWindow.h"

Pk_HostWindow::HostViews Pk_HostWindow::getDefaultHostViews()
{
    HostViews views;

    views.createView = [] (VxLib::PluginHostDocument& document, VxLib::PluginHostEnvironment& environment,
                           const juce::Array<juce::KeyListener*>& listeners) {
        auto hostView = VxLib::PluginHostComponent::create (document, environment);

        for (auto* listener : listeners)
            hostView->addKeyListener (listener);

        // The window drops the handler together with the view.
        auto* shown = hostView.get();
        // The raw pointer is taken before hostView is moved from. The component itself does not
        // move, so the handler still reaches it once the window owns it.
        View view;
        view.busLayoutChanged = [shown] (juce::AudioProcessor* processor) { shown->busLayoutChanged (processor); };
        view.component = std::move (hostView);
        return view;
    };

    views.isPluginWindow = [] (juce::Component& component) { return dynamic_cast<PluginWindow*> (&component) != nullptr; };
    return views;
}

Pk_HostWindow::Pk_HostWindow (Pk_Global& g, VxLib::PluginHostEnvironment& env, HostViews views)
    : juce::DocumentWindow ("Audio/Plug-in Environment", juce::Colour (0xffffffff), juce::DocumentWindow::allButtons, false),
      global (g),
      environment (env),
      hostViews (std::move (views)),
      backgroundColour (VxLib::SkinColourIds::Audio_Plug_in_Routing_Background_Colour)
{
    // With no project there is nothing to watch; the window then stays without a view until
    // reconnect() finds one.
    if (auto* project = global.getProject())
        watch (*project);

    skinStore->addChangeListener (this);
    addHiddenToDesktop (*this);
    Pk_AudioFileListWindow::placeOnMainDisplay (*this, placementOffset);
    applyBackgroundColour();
    // keyListeners is still empty at this point, so this first view is created with an empty list;
    // views built by reconnect() get what the list holds by then.
    connectToCurrentProject();
    addKeyListener (&global.getCommandKeys());
    startTimer (keyListenerIntervalMs);

    // There is one callback for the whole program and it holds this, so the destructor has to
    // clear it, and a second window would take it over from the first.
    VxLib::busLayoutChangedCallback = [this] (juce::AudioProcessor* processor) { busLayoutChanged (processor); };
}

Pk_HostWindow::~Pk_HostWindow()
{
    VxLib::busLayoutChangedCallback = nullptr;
    skinStore->removeChangeListener (this);
    removeKeyListener (&global.getCommandKeys());
    keyListeners.clear();
    stopTimer();
    clearContentComponent();
}

void Pk_HostWindow::applyBackgroundColour()
{
    const auto colour = skinStore->getColour (VxLib::SkinColourIds::Audio_Plug_in_Routing_Background_Colour,
                                              backgroundColour.getColour(), false);
    setColour (juce::ResizableWindow::backgroundColourId, colour);
    // A component marked opaque promises to cover its whole area, so a translucent skin colour
    // must switch that off.
    setOpaque (colour.isOpaque());
    repaint();
}

// The result says whether there was a project, not whether a view was made: a missing or
// empty-handed factory still gives true.
bool Pk_HostWindow::connectToCurrentProject()
{
    auto* project = global.getProject();

    if (project == nullptr)
        return false;

    if (hostViews.createView != nullptr)
    {
        auto view = hostViews.createView (project->getPluginHostDocument(), environment, keyListeners);
        viewBusHandler = std::move (view.busLayoutChanged);

        // The window takes ownership; false keeps the window's size instead of fitting it to the
        // view.
        if (view.component != nullptr)
            setContentOwned (view.component.release(), false);
    }

    return true;
}

void Pk_HostWindow::reconnect()
{
    auto* project = global.getProject();

    // Leaving here keeps the present state and does not reach stopRetrying(), which is called only
    // once a project has been connected.
    if (project == nullptr)
        return;

    disconnect();
    connectToCurrentProject();
    watch (*project);
    stopRetrying();
}

void Pk_HostWindow::disconnect()
{
    // The handler points into the view, so it goes before the view is deleted.
    viewBusHandler = nullptr;
    clearContentComponent();
}

void Pk_HostWindow::busLayoutChanged (juce::AudioProcessor* processor)
{
    // Between two projects there is no view and nothing to disconnect.
    if (getContentComponent() != nullptr && viewBusHandler != nullptr)
        viewBusHandler (processor);
}

void Pk_HostWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &skinStore.get())
        applyBackgroundColour();
}

// Runs on each timer tick, so a plug-in window needs no registration when it opens, but may wait
// up to keyListenerIntervalMs for its keys.
void Pk_HostWindow::addKeyListenersToPluginWindows()
{
    if (hostViews.isPluginWindow == nullptr)
        return;

    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* component = desktop.getComponent (i);

        if (component == nullptr || ! hostViews.isPluginWindow (*component))
            continue;

        // A listener already there is not added again.
        for (auto* listener : keyListeners)
            component->addKeyListener (listener);
    }
}
