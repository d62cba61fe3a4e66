#include "support/PointerHover.h"

#include "support/DisplayInput.h"
#include "support/TestHelpers.h"

namespace plakoris::test
{
bool hoverUntil (juce::Component& target, juce::Point<int> pointInTarget, const std::function<bool()>& condition,
                 int timeoutMs)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if (auto* peer = target.getPeer())
            raiseWindowOnDisplay ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

        // From a pixel beside it, so that the toolkit sees the pointer move even when it
        // already stands there. Physical pixels, as the toolkit converts its own.
        const auto point = target.localPointToGlobal (pointInTarget).toFloat() * desktop.getGlobalScaleFactor();
        const auto& displays = desktop.getDisplays();
        const auto beside = displays.logicalToPhysical (point + juce::Point<float> (1.0f, 1.0f)).roundToInt();
        const auto there = displays.logicalToPhysical (point).roundToInt();
        movePointerOnDisplay (beside.x, beside.y);
        movePointerOnDisplay (there.x, there.y);

        if (runMessageLoopUntil (condition, 500))
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
    }
}

bool hoverUntil (juce::Component& target, const std::function<bool()>& condition, int timeoutMs)
{
    return hoverUntil (target, target.getLocalBounds().getCentre(), condition, timeoutMs);
}
} // namespace plakoris::test
