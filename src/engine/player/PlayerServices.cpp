#include "engine/player/PlayerServices.h"

#include "model/ProjectContainer.h"

std::unique_ptr<PlayerServices> PlayerServices::forProjects (ProjectServices& projects,
                                                             const std::unique_ptr<ProjectContainer>& currentContainer)
{
    // The container and its project are only replaced with the projects' lock held, which
    // the caller of the getter holds.
    return std::make_unique<PlayerServices> (projects.projectLock, [&currentContainer]() -> Project*
    {
        return currentContainer != nullptr ? currentContainer->getProject() : nullptr;
    });
}
