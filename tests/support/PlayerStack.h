#pragma once

#include "engine/player/MainProcessor.h"
#include "engine/pool/AudioPool.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "hosting/PluginHostEnvironment.h"
#include "model/ProjectContainer.h"
#include "model/ProjectServices.h"

#include <functional>
#include <memory>

namespace plakoris::test
{
/** The player as the application puts it together: a plug-in environment, project
    services whose pools report to `status`, the player services for the projects of
    `container`, and the player processor. No project exists yet.

    The project's graph holds the player's wrappers, so the container goes before the
    processor; a fixture whose own members must outlive the project resets both itself.
*/
struct PlayerStack
{
    using Configure = std::function<void (VxLib::PluginHostEnvironment&, ProjectServices&)>;

    /** `configure` runs before the player is made (formats, a device manager). */
    explicit PlayerStack (int numChannels,
                          juce::uint32 cacheBudgetBytes = VxLib::AudioPool::projectCacheBudget,
                          const Configure& configure = {})
        : environment (std::make_unique<VxLib::PluginHostEnvironment> (nullptr, nullptr, nullptr)),
          projectServices (std::make_unique<ProjectServices> (*environment, ProjectAudioPoolAdapter::makeFactory (status, cacheBudgetBytes)))
    {
        if (configure)
            configure (*environment, *projectServices);

        playerServices = PlayerServices::forProjects (*projectServices, container);
        playerServices->numInputChannels = numChannels;
        playerServices->numOutputChannels = numChannels;
        playerServices->hostEnvironment = environment.get();
        processor = std::make_unique<MainProcessor> (*playerServices);
    }

    ~PlayerStack()
    {
        container.reset();
        processor.reset();
    }

    PlayerStack (const PlayerStack&) = delete;
    PlayerStack& operator= (const PlayerStack&) = delete;

    PoolMemoryStatus status;
    std::unique_ptr<VxLib::PluginHostEnvironment> environment;
    std::unique_ptr<ProjectServices> projectServices;
    std::unique_ptr<ProjectContainer> container;
    std::unique_ptr<PlayerServices> playerServices;
    std::unique_ptr<MainProcessor> processor;
};
} // namespace plakoris::test
