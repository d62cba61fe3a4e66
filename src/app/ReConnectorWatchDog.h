#pragma once

#include "foundation/DeletionBroadcaster.h"

#include <juce_events/juce_events.h>

namespace VxLib
{
/** Keeps a view of the current project alive across project changes: when the watched
    project is destroyed the view is dropped (disconnect), and a retry timer rebuilds it
    (reconnect) as soon as there is a project again.

    A derived class registers with the project it shows (watch), implements reconnect (build
    the view for the current project, watch it, stopRetrying; nothing without a project)
    and disconnect (drop the view).

    Threads: message thread only; the deletion notice comes from the project's destructor
    on the message thread.
*/
class ReConnectorWatchDog : public DeletionListener
{
public:
    static constexpr int retryIntervalMs = 1000;

    ReConnectorWatchDog();
    ~ReConnectorWatchDog() override;

    /** The watched object goes: the view is dropped and the retry timer starts. */
    void objectDeleted (DeletionBroadcaster& broadcaster) override;

    virtual void reconnect() = 0;
    virtual void disconnect() = 0;

    /** Whether the retry timer runs, i.e. the view waits for a project. */
    bool isWaitingToReconnect() const noexcept { return timer.isTimerRunning(); }

protected:
    void watch (DeletionBroadcaster& broadcaster) { addDeletionListener (broadcaster, *this); }
    void stopRetrying() { timer.stopTimer(); }

private:
    class InternTimerCallBack : public juce::Timer
    {
    public:
        explicit InternTimerCallBack (ReConnectorWatchDog* owner) : watchDog (owner) {}
        void timerCallback() override
        {
            if (watchDog != nullptr)
                watchDog->reconnect();
        }

    private:
        ReConnectorWatchDog* const watchDog;
    };

    InternTimerCallBack timer { this };

    JUCE_DECLARE_NON_COPYABLE (ReConnectorWatchDog)
};
} // namespace VxLib
