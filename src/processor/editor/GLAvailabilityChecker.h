#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <functional>

/** Probes whether an OpenGL context comes up on this machine: it becomes the context's
    renderer, attaches the context to itself (a 1 x 1 child of the editor) and, once the
    context has been created, detaches it on the message thread and reports true.

    Threads: construction, destruction and the report on the message thread;
    newOpenGLContextCreated on the OpenGL thread. The posted report does nothing once the
    checker has been deleted. The context must outlive the checker. */
class GLAvailabilityChecker : public juce::OpenGLRenderer,
                              public juce::Component
{
public:
    using ResultCallback = std::function<void (bool available)>;

    GLAvailabilityChecker (juce::OpenGLContext& context, ResultCallback callback);
    ~GLAvailabilityChecker() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

private:
    void reportOnMessageThread();

    juce::OpenGLContext& context;
    ResultCallback resultCallback;
    // Made on the message thread; the OpenGL thread only copies it.
    const juce::Component::SafePointer<GLAvailabilityChecker> self { this };

    JUCE_DECLARE_NON_COPYABLE (GLAvailabilityChecker)
};
