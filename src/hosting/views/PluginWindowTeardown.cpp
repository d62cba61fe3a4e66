#include "hosting/views/PluginWindowTeardown.h"

PluginWindowTeardown::PluginWindowTeardown()
{
    timer.callback = [this] { takeAStep(); };
}

void PluginWindowTeardown::add (std::unique_ptr<NodeWindow> window)
{
    window->hideForClosing();
    windows.push_back (std::move (window));

    // Between two ticks the message loop serves the input that came meanwhile.
    if (! timer.isTimerRunning())
        timer.startTimer (stepIntervalMs);
}

void PluginWindowTeardown::deleteWindowsOf (NodeID nodeId)
{
    for (auto i = windows.size(); i-- > 0;)
        if (windows[i]->nodeId == nodeId)
            windows.erase (windows.begin() + (std::ptrdiff_t) i);
}

void PluginWindowTeardown::deleteAll()
{
    timer.stopTimer();

    while (! windows.empty())
        windows.pop_back();
}

void PluginWindowTeardown::takeAStep()
{
    if (windows.empty())
    {
        timer.stopTimer();
        return;
    }

    // One step per tick: either a part of the first window, or the rest of it.
    auto window = std::move (windows.front());
    windows.erase (windows.begin());

    if (window->takeApartStep())
        windows.insert (windows.begin(), std::move (window));
    else
        window.reset();
}
