#include "gui/StepwiseTeardown.h"

#include <deque>

namespace VxLib
{
StepwiseTeardown* StepwiseTeardown::findIn (juce::Component& root)
{
    // Breadth first: the editor sits a few wrappers below a window, above its many controls.
    std::deque<juce::Component*> pending { &root };

    while (! pending.empty())
    {
        auto* component = pending.front();
        pending.pop_front();

        if (auto* teardown = dynamic_cast<StepwiseTeardown*> (component))
            return teardown;

        for (auto* child : component->getChildren())
            pending.push_back (child);
    }

    return nullptr;
}
} // namespace VxLib
