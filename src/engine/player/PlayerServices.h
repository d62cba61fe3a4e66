#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class Project;
class ProjectContainer;
struct ProjectServices;

namespace juce
{
class Component;
}

namespace VxLib
{
class PluginHostEnvironment;
}

/** What the player's processor needs of the application: the project lock, the current
    project, the internal channel counts and the objects its editor is built with. The
    application fills one in at start-up; it must outlive the processor.

    Threads: the message thread sets the fields before the device starts and may set
    hostEnvironment later. The audio thread only try-locks projectLock and, while it holds
    it, calls getCurrentProject; the function must not block or allocate.
*/
struct PlayerServices
{
    /** "MaxChannelsIntern" when the settings have no value. */
    static constexpr int defaultInternalChannels = 8;

    /** More internal channels than this are not taken from the settings. */
    static constexpr int maxInternalChannels = 64;

    /** The current project, or null; called with projectLock held. */
    using CurrentProjectGetter = std::function<Project* ()>;

    PlayerServices (juce::CriticalSection& lock, CurrentProjectGetter currentProject)
        : projectLock (lock), getCurrentProject (std::move (currentProject))
    {
    }

    /** Services that follow the project container the application keeps as its current
        one: the container's project, under the projects' lock. */
    static std::unique_ptr<PlayerServices> forProjects (ProjectServices& projects,
                                                        const std::unique_ptr<ProjectContainer>& currentContainer);

    /** A stored channel count limited to 1..maxInternalChannels. */
    static int limitChannelCount (int stored) noexcept { return juce::jlimit (1, maxInternalChannels, stored); }

    /** Held while a project is created, loaded or replaced. */
    juce::CriticalSection& projectLock;

    CurrentProjectGetter getCurrentProject;

    /** The player's and its graph node's channel counts ("MaxChannelsIntern"). */
    int numInputChannels = defaultInternalChannels;
    int numOutputChannels = defaultInternalChannels;

    /** Handed to the main editor; may be set after the processor exists. */
    VxLib::PluginHostEnvironment* hostEnvironment = nullptr;

    /** The program runs as a plug-in scanner ("-pluginscan"). */
    bool pluginScanMode = false;

    /** The main window; read by the main editor when it is built. */
    juce::Component* mainWindow = nullptr;
};
