/*
 * Draws the spectrum in an OpenGL context in one of two ways. In mode 4, buildBackgroundProgram
 * prepares a shader, a texture and a vertex buffer when the context is created, and each frame
 * uploads a newly handed-over image, if there is one, and draws it as a textured rectangle. In
 * mode 3 each frame consumes the newest result and lets the renderer draw it through a JUCE
 * graphics context. The mode 4 resources are released when the context closes.
 */
#include "analyser/display/SpectrumDisplayComponent.h"
#include "analyser/display/SpectrumDisplayProgram.h"
#include "foundation/StartupStatics.h"

// Render modes 3 and 4: the OpenGL side of the spectrum display. Everything here runs on
// the OpenGL thread with the display's context active.
namespace VxLib
{
using namespace juce::gl;

void SpectrumDisplayComponent::newOpenGLContextCreated()
{
    // The program is built only here, so mode 4 has to be set before the context is created;
    // without a program renderOpenGLImages returns without drawing.
    if (renderMode.load() == 4)
        buildBackgroundProgram();
}

void SpectrumDisplayComponent::buildBackgroundProgram()
{
    auto* context = openGLContext.load();

    if (context == nullptr)
        context = juce::OpenGLContext::getCurrentContext();

    if (context == nullptr)
        return;

    const auto vertexSource = vertexShaderSource.isNotEmpty() ? vertexShaderSource : spectrumBackgroundVertexShader;
    const auto fragmentSource = fragmentShaderSource.isNotEmpty() ? fragmentShaderSource : spectrumBackgroundFragmentShader;

    // Built in a local and moved to the member at the very end. If a shader fails to compile or
    // link, the member stays null and no buffer or texture has been created.
    auto built = std::make_unique<BackgroundProgram> (*context);

    if (! built->program.addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (vertexSource))
        || ! built->program.addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (fragmentSource))
        || ! built->program.link())
        return;

    // The program must be active before the sampler uniform is set further down.
    built->program.use();
    built->lookupScaling = std::make_unique<juce::OpenGLShaderProgram::Uniform> (built->program, "lookupScaling");
    built->backgroundImage = std::make_unique<juce::OpenGLShaderProgram::Uniform> (built->program, "backgroundImage");
    built->vertexPos2D = std::make_unique<VertexPos2DAttribute> (built->program);

    glGenBuffers (1, &vertexBuffer);
    backgroundTexture = std::make_unique<juce::OpenGLTexture>();
    built->backgroundImage->set (textureUnit);

    // The corners of a unit square as x, y pairs, in the order a triangle strip needs to cover it
    // with two triangles.
    const GLfloat vertices[] = { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f };
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, sizeof (vertices), vertices, GL_STATIC_DRAW);
    glBindBuffer (GL_ARRAY_BUFFER, 0);

    hasTextureImage = false;
    backgroundProgram = std::move (built);
}

void SpectrumDisplayComponent::renderOpenGL()
{
    const int mode = renderMode.load();

    if (mode == 4)
        renderOpenGLImages();
    else if (mode == 3)
        renderOpenGLDirect();
}

void SpectrumDisplayComponent::renderOpenGLImages()
{
    if (backgroundProgram == nullptr)
        return;

    auto& shader = *backgroundProgram;

    if (analyzerThread.isDataFlowing())
    {
        // Null when there is no newer image; the texture then keeps its content and is drawn
        // again.
        if (auto* image = backgroundRendering.takeNewestImage())
        {
            backgroundTexture->loadImage (*image);
            shader.program.use();
            // The texture can be larger than the image, so the shader gets the used share: 600
            // pixels in a texture 1024 wide give about 0.59.
            shader.lookupScaling->set ((GLfloat) image->getWidth() / (GLfloat) juce::jmax (1, backgroundTexture->getWidth()),
                                       (GLfloat) image->getHeight() / (GLfloat) juce::jmax (1, backgroundTexture->getHeight()));
            hasTextureImage = true;
        }
    }

    // Before the first upload the texture holds nothing to draw, so the frame is filled with the
    // mean background colour.
    if (! hasTextureImage)
    {
        juce::OpenGLHelpers::clear (juce::Colour (clearColour.load()));
        glClear (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        return;
    }

    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    shader.program.use();
    // Must be the unit that the backgroundImage uniform was set to when the program was built.
    glActiveTexture ((GLenum) (GL_TEXTURE0 + textureUnit));
    backgroundTexture->bind();
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    shader.vertexPos2D->enable();
    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    shader.vertexPos2D->disable();
    backgroundTexture->unbind();
    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

void SpectrumDisplayComponent::renderOpenGLDirect()
{
    auto* context = openGLContext.load();

    if (context == nullptr)
        return;

    inOpenGLRender = true;
    // The result is ignored because the frame is drawn in any case, with or without new data.
    renderer.consumeNewestOutput (*this, {});

    const auto scale = (float) (context->getRenderingScale() * extraScaleFactor);
    auto* target = context->getTargetComponent();

    if (target != nullptr)
    {
        // This display's bounds in the target's logical coordinates, since the context may be
        // attached to a parent that holds other components too.
        const auto area = target == this ? getLocalBounds() : target->getLocalArea (this, getLocalBounds());

        if (area.getHeight() > 0)
        {
            // The context covers the whole target in physical pixels; this display draws
            // into its own part of it. The renderer applies the scale itself.
            const int targetWidth = juce::roundToInt ((float) target->getWidth() * scale);
            const int targetHeight = juce::roundToInt ((float) target->getHeight() * scale);
            auto glContext = juce::createOpenGLGraphicsContext (*context, targetWidth, targetHeight);

            if (glContext != nullptr)
            {
                juce::Graphics g (*glContext);
                // An area at (100, 50) of 400 x 200 becomes (200, 100) and 800 x 400 at a scale of
                // 2. Clip and origin are set in these physical pixels because no transform is
                // active yet.
                const auto physical = area.toFloat() * scale;
                g.reduceClipRegion (physical.getSmallestIntegerContainer());
                g.setOrigin (physical.getPosition().roundToInt());
                renderer.setScale (scale);

                {
                    // Undoes whatever renderSpectrum changes in the graphics state, so the frame
                    // below starts from the origin and clip set above.
                    const juce::Graphics::ScopedSaveState state (g);
                    renderer.renderSpectrum (g, getWidth(), getHeight());
                }

                // The outline is given in logical coordinates and does not go through the
                // renderer, so the scale has to be applied here.
                g.addTransform (juce::AffineTransform::scale (scale));
                g.setColour (juce::Colours::red);
                g.drawRect (0, 0, getWidth(), getHeight(), 1);
            }
        }
    }

    inOpenGLRender = false;
}

void SpectrumDisplayComponent::openGLContextClosing()
{
    if (renderMode.load() != 4)
        return;

    if (vertexBuffer != 0)
    {
        glDeleteBuffers (1, &vertexBuffer);
        // Zero marks the buffer as gone: hasOpenGLResources no longer counts it and a second call
        // does not delete it again.
        vertexBuffer = 0;
    }

    backgroundTexture.reset();
    backgroundProgram.reset();
    hasTextureImage = false;
}
} // namespace VxLib
