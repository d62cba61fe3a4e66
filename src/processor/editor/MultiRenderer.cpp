/*
 * Lets several OpenGL renderers draw into one shared context, each confined to the rectangle of
 * its own component. add keeps components and renderers in step by index; renderOpenGL walks both
 * lists, turns component bounds into a viewport and passes the frame on. Context creation and
 * closing are forwarded to the renderers, and the context noted on creation is the one that frames
 * use until closing.
 */
#include "processor/editor/MultiRenderer.h"

#include "processor/ExtraScaleFacorReceiver.h"

#include <cmath>
#include <limits>

namespace VxLib
{
using namespace juce::gl;

MultiRenderer::MultiRenderer (juce::ReadWriteLock& openGLLock) : lock (openGLLock) {}

MultiRenderer::~MultiRenderer() = default;

void MultiRenderer::add (juce::Component* component, bool ownsComponent, bool show, juce::OpenGLRenderer* renderer)
{
    jassert (component != nullptr);
    auto entry = std::make_unique<Entry>();
    entry->component.set (component, ownsComponent);
    entry->show = show;
    components.push_back (std::move (entry));
    // A null renderer is stored too, so an index names the same pair in both lists; renderOpenGL
    // skips such a pair.
    renderers.add (renderer);
}

void MultiRenderer::clear()
{
    components.clear();
    renderers.clear();
}

juce::Component* MultiRenderer::getComponent (int index) const
{
    return juce::isPositiveAndBelow (index, size()) ? components[(size_t) index]->component.get() : nullptr;
}

bool MultiRenderer::shouldShow (int index) const
{
    return juce::isPositiveAndBelow (index, size()) && components[(size_t) index]->show;
}

// OpenGL counts y from the bottom edge, so the area is flipped before scaling, and its edges are
// rounded outwards. An area at 10, 20 of 100 x 50 in a target 200 high at scale 1.25 spans 12.5 to
// 137.5 and 162.5 to 225, giving 12, 162, 126 x 63.
juce::Rectangle<int> MultiRenderer::viewportFor (juce::Rectangle<int> area, int targetHeight, double scale)
{
    const auto s = (float) scale;
    const float left = (float) area.getX() * s;
    const float bottom = (float) (targetHeight - (area.getY() + area.getHeight())) * s;
    const float right = left + (float) area.getWidth() * s;
    const float top = bottom + (float) area.getHeight() * s;

    const auto toInt = [] (float value)
    {
        constexpr auto low = (double) std::numeric_limits<int>::min();
        constexpr auto high = (double) std::numeric_limits<int>::max();
        return (int) juce::jlimit (low, high, (double) value);
    };

    const int x0 = toInt (std::floor (left)), y0 = toInt (std::floor (bottom));
    const int x1 = toInt (std::ceil (right)), y1 = toInt (std::ceil (top));
    return { x0, y0, x1 - x0, y1 - y0 };
}

void MultiRenderer::newOpenGLContextCreated()
{
    contextActive = true;
    currentContext = juce::OpenGLContext::getCurrentContext();

    for (auto* renderer : renderers)
        if (renderer != nullptr)
            renderer->newOpenGLContextCreated();
}

void MultiRenderer::openGLContextClosing()
{
    for (auto* renderer : renderers)
        if (renderer != nullptr)
            renderer->openGLContextClosing();

    currentContext = nullptr;
    contextActive = false;
}

void MultiRenderer::renderOpenGL()
{
    const juce::ScopedTryReadLock readLock (lock);

    // Does not wait for a writer: the frame is dropped and counted instead of stalling the OpenGL
    // thread.
    if (! readLock.isLocked())
    {
        ++skippedFrames;
        return;
    }

    auto* target = currentContext != nullptr ? currentContext->getTargetComponent() : nullptr;

    if (target == nullptr)
        return;

    const double scale = currentContext->getRenderingScale() * extraScaleFactor;

    for (int i = 0; i < size(); ++i)
    {
        auto* component = getComponent (i);
        auto* renderer = renderers[i];

        if (component == nullptr || renderer == nullptr)
            continue;

        if (auto* receiver = dynamic_cast<ExtraScaleFacorReceiver*> (component))
            receiver->setExtraScaleFactor (extraScaleFactor);

        const auto area = target->getLocalArea (component, component->getLocalBounds());
        const auto viewport = viewportFor (area, target->getHeight(), scale);

        glViewport (viewport.getX(), viewport.getY(), viewport.getWidth(), viewport.getHeight());
        // glClear ignores the viewport but obeys the scissor box, so a renderer that clears does
        // not wipe its neighbours.
        glEnable (GL_SCISSOR_TEST);
        glScissor (viewport.getX(), viewport.getY(), viewport.getWidth(), viewport.getHeight());
        renderer->renderOpenGL();
        glDisable (GL_SCISSOR_TEST);
    }
}
} // namespace VxLib
