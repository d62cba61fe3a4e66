#include "app/ReConnectorWatchDog.h"

namespace VxLib
{
ReConnectorWatchDog::ReConnectorWatchDog() = default;

ReConnectorWatchDog::~ReConnectorWatchDog()
{
    // The listener base unregisters from every broadcaster afterwards.
    timer.stopTimer();
}

void ReConnectorWatchDog::objectDeleted (DeletionBroadcaster&)
{
    disconnect();
    timer.startTimer (retryIntervalMs);
}
} // namespace VxLib
