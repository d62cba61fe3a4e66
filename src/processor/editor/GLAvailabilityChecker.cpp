/*
 * Uses a component of its own as the target of a test attachment; the created context triggers a
 * report posted to the message thread.
 */
#include "processor/editor/GLAvailabilityChecker.h"

GLAvailabilityChecker::GLAvailabilityChecker (juce::OpenGLContext& contextToTest, ResultCallback callback)
    : context (contextToTest), resultCallback (std::move (callback))
{
    // The renderer goes in before attaching, since JUCE expects it to be set while the context is
    // unattached.
    context.setRenderer (this);
    context.attachTo (*this);
}

GLAvailabilityChecker::~GLAvailabilityChecker()
{
    // No longer true after a report, which has already detached the context.
    if (context.getTargetComponent() == this)
    {
        context.detach();
        context.setRenderer (nullptr);
    }
}

void GLAvailabilityChecker::newOpenGLContextCreated()
{
    juce::MessageManager::callAsync ([weak = self]
    {
        if (auto* checker = weak.getComponent())
            checker->reportOnMessageThread();
    });
}

void GLAvailabilityChecker::reportOnMessageThread()
{
    context.detach();
    context.setRenderer (nullptr);

    // The callback may delete this checker: nothing of it is touched afterwards.
    if (auto callback = resultCallback)
        callback (true);
}
