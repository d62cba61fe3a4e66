#pragma once

#include "analyser/display/SpectrumDisplayComponent.h"

#include <juce_opengl/juce_opengl.h>

// The background program of render mode 4. OpenGL thread, with the display's context active.
namespace VxLib
{
/** The location of the unit square's attribute; 2 floats per vertex. */
struct VertexPos2DAttribute
{
    explicit VertexPos2DAttribute (juce::OpenGLShaderProgram& program)
        : location (juce::gl::glGetAttribLocation (program.getProgramID(), "vertexPos2D"))
    {
    }

    void enable() const
    {
        if (location < 0)
            return;

        juce::gl::glVertexAttribPointer ((GLuint) location, 2, juce::gl::GL_FLOAT, juce::gl::GL_FALSE,
                                         2 * sizeof (GLfloat), nullptr);
        juce::gl::glEnableVertexAttribArray ((GLuint) location);
    }

    void disable() const
    {
        if (location >= 0)
            juce::gl::glDisableVertexAttribArray ((GLuint) location);
    }

    GLint location;
};

struct SpectrumDisplayComponent::BackgroundProgram
{
    explicit BackgroundProgram (juce::OpenGLContext& context) : program (context) {}

    juce::OpenGLShaderProgram program;
    std::unique_ptr<juce::OpenGLShaderProgram::Uniform> lookupScaling, backgroundImage;
    std::unique_ptr<VertexPos2DAttribute> vertexPos2D;
};
} // namespace VxLib
