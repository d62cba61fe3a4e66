#pragma once

#include "foundation/NestedTimer.h"
#include "hosting/views/NodeWindow.h"

#include <memory>
#include <vector>

/** Closed plug-in windows on their way out. A window handed over leaves the screen at once;
    a timer then takes the first of them apart one step per tick (a part of its content, or
    the rest of it) and deletes it at the end, so that the message loop serves the keys and
    other input that come meanwhile between two steps and none of them waits for the whole
    teardown.

    Threads: message thread only. PluginWindows keeps one per graph and deletes what is
    left (deleteAll) when the graph is restored or goes. */
class PluginWindowTeardown
{
public:
    using NodeID = NodeWindow::NodeID;

    /** How often a closing window is taken a step further apart. */
    static constexpr int stepIntervalMs = 5;

    PluginWindowTeardown();

    /** Hides the window now and takes it apart on later turns of the message loop. */
    void add (std::unique_ptr<NodeWindow> window);

    /** Deletes the closing windows of the node at once (a new window of it may need the
        editor one of them still owns). */
    void deleteWindowsOf (NodeID nodeId);

    /** Deletes every closing window at once (shutdown, a new graph). */
    void deleteAll();

    /** Closed windows not yet deleted. */
    int size() const noexcept { return (int) windows.size(); }

private:
    void takeAStep();

    std::vector<std::unique_ptr<NodeWindow>> windows;  // first in, first taken apart
    VxLib::NestedTimer timer;

    JUCE_DECLARE_NON_COPYABLE (PluginWindowTeardown)
};
