/*
 * Builds, links and takes down the state that the rest of the application shares. The constructor
 * opens the settings and registers the commands; a project can be made only after
 * setHostEnvironment() has built the project services, because newProject() and the project lock
 * depend on them. The player services are built on top of the project services, so teardown runs
 * the other way: project, player services, project services. Changes reported by the project
 * services come back through changeListenerCallback(), which passes them on to broadcasters that
 * do not belong to those services.
 */
#include "app/Pk_Global.h"

#include "app/AppKeys.h"
#include "app/Pk_MainCommands.h"
#include "foundation/AudioDeviceChoice.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "gui/LevelMeterFeed.h"
#include "app/CommandKeyListener.h"
#include "keyboard/KeyCodeLayer.h"
#include "hosting/PluginHostEnvironment.h"
#include "views/pool/AudioFileIssuesComponent.h"

namespace
{
// The list of files that cannot be read, opened during a show: as after a drop.
constexpr int unreadableFilesWindowWidth = 600, unreadableFilesWindowHeight = 150;
} // namespace

//==============================================================================
juce::PropertiesFile::Options Pk_Global::makeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Plakoris";
    options.filenameSuffix = "settings";
    // JUCE puts the folder name straight below the home folder on Linux.
    options.folderName = ".config/Plakoris";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    return MultiProcessPropertiesFileWrapper::makeOptions (options);
}

Pk_Global::DeviceAndSettingsHolder::DeviceAndSettingsHolder (const juce::File& settingsFileOverride)
{
    const auto options = makeSettingsOptions();
    appProperties = std::make_unique<juce::ApplicationProperties>();

    if (settingsFileOverride == juce::File())
    {
        // JUCE parses the file itself as it opens it: a damaged one goes aside first.
        MultiProcessPropertiesFileWrapper::setAsideIfDamaged (options.getDefaultFile());
        // getUserSettings() opens the file these parameters describe, so they must be set before
        // it is called.
        appProperties->setStorageParameters (options);
        // appProperties keeps ownership of the properties object, so the wrapper built on it has
        // to go first; deleteSettings() keeps that order.
        settings = std::make_unique<MultiProcessPropertiesFileWrapper> (*appProperties->getUserSettings());
    }
    else
    {
        // On this path appProperties gets no storage parameters, so the settings can be reached
        // only through the wrapper.
        settings = std::make_unique<MultiProcessPropertiesFileWrapper> (settingsFileOverride, options);
    }

    deviceManager = std::make_unique<VxLib::ChoiceKeepingDeviceManager>();
}

Pk_Global::DeviceAndSettingsHolder::~DeviceAndSettingsHolder()
{
    // Written while the wrapper still exists: after deleteSettings(), getSettingsFile() gives an
    // empty File.
    if (deviceManager != nullptr && deviceManager->getCurrentAudioDevice() != nullptr)
        VxLib::saveAudioDeviceState (*deviceManager, getSettingsFile());

    deleteSettings();
    deviceManager.reset();
}

juce::File Pk_Global::DeviceAndSettingsHolder::getSettingsFile() const
{
    return settings != nullptr ? settings->getFile() : juce::File();
}

void Pk_Global::DeviceAndSettingsHolder::deleteSettings()
{
    settings.reset();
    appProperties.reset();
}

//==============================================================================
int Pk_Global::channelCountFromSetting (int stored) noexcept
{
    // 8 and 16 pass through; any other stored number, such as 0 or 12, becomes the default.
    return stored == 8 || stored == 16 ? stored : PlayerServices::defaultInternalChannels;
}

int Pk_Global::cachePercentage (juce::int64 used, juce::int64 budget) noexcept
{
    // Multiplied before dividing, as whole numbers would lose the fraction: 50 of 200 gives 5000 /
    // 200 = 25, while 50 / 200 would already be 0. Use above the budget shows as more than 100
    // (300 of 200 gives 150); the upper limit keeps the result within an int.
    return budget > 0 ? (int) juce::jlimit<juce::int64> (0, 100000, used * 100 / budget) : 0;
}

Pk_Global::Pk_Global (const juce::File& settingsFileOverride)
    : devicesAndSettings (settingsFileOverride),
      updateForNewProject (std::make_unique<UpdateForNewProjectMessage>())
{
    recentFiles.setMaxNumberOfItems (10);

    numInputChannels = numOutputChannels = channelCountFromSetting (
        getSettings().getIntValue (AppKeys::MaxChannelsIntern, PlayerServices::defaultInternalChannels));

    // The callback holds this, so the destructor clears it before the members go.
    appOptions.onChange = [this] { storeAppOptions(); };

    mainCommands = std::make_unique<Pk_MainCommands> (*this);
    commandManager.registerAllCommandsForTarget (mainCommands.get());
    commandManager.setFirstCommandTarget (mainCommands.get());
}

Pk_Global::~Pk_Global()
{
    // The device stops (its state written) before the project's graph goes.
    if (getDeviceManager().getCurrentAudioDevice() != nullptr)
        VxLib::saveAudioDeviceState (getDeviceManager(), devicesAndSettings.getSettingsFile());

    // Must come before the services are reset: deleteProject() takes the lock that lives in
    // projectServices.
    deleteProject();

    // The player's services refer to the project services, which refer to the lock.
    playerServices.reset();
    projectServices.reset();

    appOptions.onChange = nullptr;
    selection.clear();
    updateForNewProject.reset();
    // The manager keeps a plain pointer to its first target, so it is cleared before mainCommands
    // is deleted.
    commandManager.setFirstCommandTarget (nullptr);
    mainCommands.reset();
    projectChangeListeners.clear();
}

KeyCodeLayer& Pk_Global::getKeyCodeLayer()
{
    if (keyCodeLayer == nullptr)
        keyCodeLayer = KeyCodeLayer::createForDisplay();

    if (keyCodeLayer == nullptr)
        keyCodeLayer = KeyCodeLayer::createWithoutDisplay (nullptr);

    return *keyCodeLayer;
}

CommandKeyListener& Pk_Global::getCommandKeys()
{
    // Built on the command manager's mappings and the key layer. Both members are declared before
    // commandKeys, so they are destroyed after it.
    if (commandKeys == nullptr)
        commandKeys = std::make_unique<CommandKeyListener> (*commandManager.getKeyMappings(), getKeyCodeLayer());

    return *commandKeys;
}

Pk_Global* Pk_Global::getInstance() noexcept
{
    return globalStateHolder.get();
}

//==============================================================================
void Pk_Global::setHostEnvironment (VxLib::PluginHostEnvironment& environment)
{
    jassert (projectServices == nullptr);

    // A second call changes nothing; clearHostEnvironment() has to run before another environment
    // is taken.
    if (projectServices != nullptr)
        return;

    hostEnvironment = &environment;

    projectServices = std::make_unique<ProjectServices> (environment, ProjectAudioPoolAdapter::makeFactory (memoryStatus));
    projectServices->deviceManager = environment.getDeviceManager();
    projectServices->changeListener = this;
    projectServices->recentFiles = &recentFiles;
    // Both values now share one source, so a change made through either, such as the reset in
    // newProject(), is seen through the other.
    projectServices->currentProjectFile.referTo (projectFileValue);
    projectServices->undoStepFiled.addChangeListener (this);
    projectServices->updateForNewProject.addChangeListener (this);
    projectServices->meterFeed = VxLib::feedLevelMeter;
    projectServices->showAudioFileIssues = [] (const std::vector<VxLib::AudioFileIssue>& issues, VxLib::ProjectAudioPool& pool,
                                               const juce::File& projectFolder, int width, int height)
    {
        VxLib::showAudioFileIssuesDialog (issues, VxLib::getReadableFormatsNote(), true, pool, projectFolder, width, height);
    };

    projectServices->showUnreadableAudioFiles = [] (const std::vector<VxLib::AudioFileIssue>& unreadable, VxLib::ProjectAudioPool& pool)
    {
        VxLib::showUnreadableAudioFilesWindow (unreadable, pool, unreadableFilesWindowWidth, unreadableFilesWindowHeight);
    };

    // Receives the projectContainer member itself, not the project of the moment, so it must be
    // handed over even while that pointer is still null.
    playerServices = PlayerServices::forProjects (*projectServices, projectContainer);
    // The counts and the scan mode are assigned once, here; setting the members of this class
    // later does not pass them on.
    playerServices->numInputChannels = numInputChannels;
    playerServices->numOutputChannels = numOutputChannels;
    playerServices->hostEnvironment = &environment;
    playerServices->pluginScanMode = scanMode;
}

void Pk_Global::clearHostEnvironment()
{
    jassert (projectContainer == nullptr);
    deleteProject();

    playerServices.reset();
    projectServices.reset();
    hostEnvironment = nullptr;
}

juce::CriticalSection& Pk_Global::getProjectLock()
{
    // The reference points into projectServices, so it must not be kept beyond
    // clearHostEnvironment().
    jassert (projectServices != nullptr);
    return projectServices->projectLock;
}

void Pk_Global::newProject (juce::Component* levelMeter)
{
    if (projectServices == nullptr)
        return;

    ProjectContainer::newProject (*projectServices, projectContainer, levelMeter);
    // A new project has no file yet. No update message is sent from here; the caller does that
    // once the project is in place.
    projectFileValue = juce::String();
}

void Pk_Global::deleteProject()
{
    // This check also protects the lock access below: without a project the services may never
    // have been built, and the destructor still calls this method.
    if (projectContainer == nullptr)
        return;

    std::unique_ptr<ProjectContainer> old;
    {
        const juce::ScopedLock sl (getProjectLock());
        // Only the pointer changes hands under the lock, so it is held briefly and whoever takes
        // it next finds projectContainer null.
        old = std::move (projectContainer);
    }
    // Deleted outside the lock: the project stops its own threads.
    old.reset();
}

void Pk_Global::storeAppOptions()
{
    getSettings().setValue (AppKeys::AppOptions, appOptions.createXmlText (false));
}

void Pk_Global::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (projectServices != nullptr && source == &projectServices->undoStepFiled)
    {
        // Passed on through this object's own broadcaster, so listeners need not register again
        // when the services are rebuilt.
        undoChangedBroadcaster.sendChangeMessage();
        return;
    }

    if (projectServices != nullptr && source == &projectServices->updateForNewProject)
    {
        updateForNewProject->sendChangeMessage();
        return;
    }

    // Last registered first; a listener that removes itself (or others) during the call
    // neither makes the next one be skipped nor be called twice.
    for (int i = projectChangeListeners.size(); --i >= 0;)
    {
        // The list may have shrunk during the last call. With A, B and C, if C removes itself and
        // B, i comes down to 1 while one entry is left, so it is clamped to 0 and A is called. An
        // emptied list gives -1, which ends the loop.
        i = juce::jmin (i, projectChangeListeners.size() - 1);

        if (i < 0)
            break;

        projectChangeListeners.getUnchecked (i)->changeListenerCallback (source);
    }
}
