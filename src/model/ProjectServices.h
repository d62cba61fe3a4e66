#pragma once

#include "hosting/AudioIODeviceCallbackDetectorWrapper.h"
#include "model/ProjectAudioPool.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace VxLib
{
class PluginHostEnvironment;
}

/** What projects and their container need of the application: the application's global
    state supplies one of these at start-up, and it outlives every project.

    Threads: the message thread fills it in before the first project and changes nothing
    afterwards. The project lock is the one exception the audio thread touches: the
    player only ever try-locks it.
*/
struct ProjectServices
{
    /** Shows the "Audio File Issues" dialog for a pool's files; called with at least one
        file that did not open, once the project lock is released and the new pool's
        thread runs. (issues, pool, folder of the project file, width, height) */
    using AudioFileIssuesHandler = std::function<void (const std::vector<VxLib::AudioFileIssue>&, VxLib::ProjectAudioPool&,
                                                       const juce::File& projectFolder, int width, int height)>;

    ProjectServices (VxLib::PluginHostEnvironment& environment, VxLib::ProjectAudioPoolFactory poolFactory)
        : hostEnvironment (environment), createAudioPool (std::move (poolFactory))
    {
    }

    /** Plug-in formats and known plug-ins for every project's graph; its player
        description gives new graphs their player node. */
    VxLib::PluginHostEnvironment& hostEnvironment;

    /** Makes each project's audio pool (capturing the application's memory status). */
    VxLib::ProjectAudioPoolFactory createAudioPool;

    /** The device every project's graph plays on; null renders nothing (tests, tools). */
    juce::AudioDeviceManager* deviceManager = nullptr;

    /** Held while a project is created, loaded or replaced. The player try-locks it once
        per block and renders silence while another thread holds it. */
    juce::CriticalSection projectLock;

    /** Registered on the current project's key mapping, audio pool and project. */
    juce::ChangeListener* changeListener = nullptr;

    /** Sends a change message after every filed undo step. */
    juce::ChangeBroadcaster undoStepFiled;

    /** Sends a change message after an undo: the views rebuild as for a new project. */
    juce::ChangeBroadcaster updateForNewProject;

    /** The recent project files; null keeps none. */
    juce::RecentlyOpenedFilesList* recentFiles = nullptr;

    /** The current project file's full path (empty for a new project), for the title. */
    juce::Value currentProjectFile;

    /** Feeds a level meter handed to a new project; the meter is ignored without it. */
    VxLib::AudioIODeviceCallbackDetectorWrapper::MeterFeed meterFeed;

    AudioFileIssuesHandler showAudioFileIssues;

    /** Shows, without waiting for the user, the files of the current project that cannot
        be read now (status AudioFileIssue::fileUnreadable); called on the message thread
        within moments of the first failed read. Null shows nothing. */
    std::function<void (const std::vector<VxLib::AudioFileIssue>& unreadable, VxLib::ProjectAudioPool& pool)> showUnreadableAudioFiles;

    /** Shows the issues once, in one dialog, when any of the files did not open (the list
        may hold opened files as well); nothing otherwise. Whoever collects issues during
        an operation calls it at the operation's end, with no lock held and no undo step
        open: the dialog is modal. */
    void reportAudioFileIssues (const std::vector<VxLib::AudioFileIssue>& issues, VxLib::ProjectAudioPool& pool,
                                const juce::File& projectFolder, int width, int height) const
    {
        const auto anyProblem = std::any_of (issues.begin(), issues.end(), [] (const auto& issue) { return issue.isProblem(); });

        if (anyProblem && showAudioFileIssues != nullptr)
            showAudioFileIssues (issues, pool, projectFolder, width, height);
    }

    JUCE_DECLARE_NON_COPYABLE (ProjectServices)
};
