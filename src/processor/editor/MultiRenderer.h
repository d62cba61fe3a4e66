#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <memory>
#include <vector>

namespace VxLib
{
/** Lets an editor place several OpenGL renderers in one context: entry i pairs renderer i
    with component i, whose bounds (in the editor the context is attached to) are the area
    renderer i draws into. Each frame sets the viewport and the scissor rectangle of an entry
    and calls its renderer.

    Threads: the lists are built on the message thread while the context is detached (or
    under the process-wide OpenGL lock held for writing); the context callbacks run on the
    OpenGL thread. A frame that cannot take the OpenGL lock for reading is skipped, so an
    attach or detach in any editor never waits for a frame to end.
*/
class MultiRenderer : public juce::OpenGLRenderer
{
public:
    /** @param openGLLock  the process-wide lock attach and detach hold for writing */
    explicit MultiRenderer (juce::ReadWriteLock& openGLLock);
    ~MultiRenderer() override;

    /** Adds a renderer and the component that gives its area; the renderer is not owned. */
    void add (juce::Component* component, bool ownsComponent, bool show, juce::OpenGLRenderer* renderer);

    /** Empties both lists, deleting the owned components. */
    void clear();

    int size() const noexcept { return (int) components.size(); }
    juce::Component* getComponent (int index) const;
    bool shouldShow (int index) const;
    juce::OpenGLRenderer* getRenderer (int index) const { return renderers[index]; }

    bool isContextActive() const noexcept { return contextActive.load(); }
    double getExtraScaleFactor() const noexcept { return extraScaleFactor; }
    int getSkippedFrames() const noexcept { return skippedFrames.load(); }

    /** The viewport (and scissor) rectangle in OpenGL pixels, origin bottom left, of an area
        given in the coordinates of the component the context is attached to. */
    static juce::Rectangle<int> viewportFor (juce::Rectangle<int> area, int targetHeight, double scale);

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

private:
    struct Entry
    {
        juce::OptionalScopedPointer<juce::Component> component;
        bool show = false;
    };

    juce::ReadWriteLock& lock;
    std::vector<std::unique_ptr<Entry>> components;
    juce::Array<juce::OpenGLRenderer*> renderers;
    juce::OpenGLContext* currentContext = nullptr;
    std::atomic<bool> contextActive { false };
    double extraScaleFactor = 1.0;
    std::atomic<int> skippedFrames { 0 };

    JUCE_DECLARE_NON_COPYABLE (MultiRenderer)
};
} // namespace VxLib
