/*
 * Shows the current project's audio files in a side window that follows project changes. The
 * constructor connects to a project if there is one; disconnect drops the list, and reconnect
 * builds a new one for the project then current.
 */
#include "app/Pk_AudioFileListWindow.h"

#include "app/CommandKeyListener.h"
#include "app/HiddenWindowStart.h"
#include "app/Pk_Global.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "views/pool/AudioPoolFileListComponent.h"

Pk_AudioFileListWindow::Pk_AudioFileListWindow (Pk_Global& g)
    : juce::DocumentWindow ("Audio File List", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, false),
      global (g)
{
    // Provisional bounds, replaced below when a primary display is known.
    setBounds (200, 200, 500, 300);
    connectToCurrentProject();
    addHiddenToDesktop (*this);
    placeOnMainDisplay (*this, placementOffset);
    addKeyListener (&global.getCommandKeys());
}

Pk_AudioFileListWindow::~Pk_AudioFileListWindow()
{
    removeKeyListener (&global.getCommandKeys());
    clearContentComponent();
}

juce::Rectangle<int> Pk_AudioFileListWindow::sideWindowBounds (juce::Rectangle<int> userArea, int offset)
{
    // Leaves 400 pixels of each dimension free: a 1920 x 1080 area at 0, 0 with offset 50 gives
    // 50, 50, 1520, 680. An area of 400 or less gives size 0, never a negative one.
    return { userArea.getX() + offset, userArea.getY() + offset, juce::jmax (userArea.getWidth(), 400) - 400,
             juce::jmax (userArea.getHeight(), 400) - 400 };
}

void Pk_AudioFileListWindow::placeOnMainDisplay (juce::ResizableWindow& window, int offset)
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        window.setBoundsConstrained (sideWindowBounds (display->userArea, offset));
}

bool Pk_AudioFileListWindow::connectToCurrentProject()
{
    auto* project = global.getProject();

    if (project == nullptr)
        return false;

    watch (*project);

    // Without an engine pool no list is set, yet the result is still true: it tells whether there
    // is a project.
    if (auto* pool = ProjectAudioPoolAdapter::getEnginePool (project->getAudioPool()))
        setContentOwned (new VxLib::AudioPoolFileListComponent (*pool, project->getKeyMapping()), false);

    return true;
}

void Pk_AudioFileListWindow::reconnect()
{
    // Returns before stopRetrying, so without a project the old content stays and retrying is not
    // stopped.
    if (global.getProject() == nullptr)
        return;

    clearContentComponent();
    connectToCurrentProject();
    stopRetrying();
}

void Pk_AudioFileListWindow::disconnect()
{
    clearContentComponent();
}
