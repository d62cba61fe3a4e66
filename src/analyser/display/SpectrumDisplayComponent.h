#pragma once

#include "analyser/SpectrumAnalyzerThread.h"
#include "analyser/display/BackgroundRenderingManager.h"
#include "analyser/display/SpectrumDisplayRenderer.h"
#include "processor/ExtraScaleFacorReceiver.h"
#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <memory>

namespace VxLib
{
/** The live spectrum of an analyser thread: one of the thread's receivers, it turns the
    newest result into a picture in one of four render modes:
    1 paint draws the newest result directly (the message thread consumes results);
    2 the "Background Repaint" thread draws into images, paint shows the newest;
    3 an attached OpenGL context draws the newest result directly;
    4 the "Background Repaint" thread draws into images, the OpenGL frame shows the newest.
    With autoStartStop the analysis runs while the display is showing.

    Threads: construction, paint, mouse, timers, the async update and change callbacks on
    the message thread; dataArrived on the analyser thread (it only wakes a thread or posts
    the async update, taking no display lock); run on "Background Repaint" (modes 2 and 4);
    renderOpenGL and the context callbacks on the OpenGL thread. Drawing is serialised by the
    renderer's main lock. The analyser thread and its configuration outlive the display; an
    owner attaching an OpenGL context detaches it before the display is destroyed.
*/
class SpectrumDisplayComponent : public SpectrumReciever,
                                 public juce::Component,
                                 public juce::ChangeListener,
                                 public juce::Timer,
                                 public juce::OpenGLRenderer,
                                 public juce::AsyncUpdater,
                                 public juce::Thread,
                                 public ExtraScaleFacorReceiver
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A click on a peak label: its frequency in Hz and level in dB. */
        virtual void peakFrequencyClicked (SpectrumDisplayComponent* display, float frequencyHz, float levelDb) = 0;
    };

    /** Moves the displayed level range in 1 dB steps, every 75 ms: while an arrow is held,
        or by itself (raising while the spectrum passes the top, lowering once its maximum
        has stayed in the lower half for two seconds). Message thread only; its public
        state is read by the owner's drawing of the arrows and range. */
    class DbRangeAdjuster : public juce::Timer
    {
    public:
        DbRangeAdjuster (SpectrumAnalyzerConfiguration& configuration, SpectrumAnalyzerThread& analyzerThread,
                         SpectrumDisplayRenderer& renderer);
        ~DbRangeAdjuster() override = default;

        void timerCallback() override;

        /** Called when the adjuster starts or stops being active. */
        std::function<void()> onActivityChange;
        /** Wall-clock milliseconds; replaceable for a controlled clock. */
        std::function<juce::int64()> clock = [] { return juce::Time::currentTimeMillis(); };

        int steps = 0;
        /** +1 while the upper arrow is held, -1 for the lower one, 0 otherwise. */
        int direction = 0;
        bool movingUp = false, movingDown = false;
        bool autoMoved = false;
        int holdMs = 0;
        int belowMiddleMs = 0;
        juce::int64 lastTickMs = 0;

    private:
        SpectrumAnalyzerConfiguration& configuration;
        SpectrumAnalyzerThread& analyzerThread;
        SpectrumDisplayRenderer& renderer;
    };

    SpectrumDisplayComponent (SpectrumAnalyzerThread& analyzerThread, int autoStartStop, int border, int renderMode);
    ~SpectrumDisplayComponent() override;

    /** No effect when both equal the stored values. */
    void setFrequencyRange (double minimumHz, double maximumHz);
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void setRenderMode (int mode);
    int getRenderMode() const noexcept { return renderMode.load(); }
    /** The context that draws this display in modes 3 and 4; set before the context is created. */
    void setOpenGLContext (juce::OpenGLContext* context) noexcept { openGLContext = context; }
    /** The shader texts of mode 4 (they default to the display's background program). */
    void setBackgroundShaderSources (const juce::String& vertexSource, const juce::String& fragmentSource);
    bool hasBackgroundProgram() const noexcept { return backgroundProgram != nullptr; }
    bool hasOpenGLResources() const noexcept { return backgroundProgram != nullptr || backgroundTexture != nullptr || vertexBuffer != 0; }

    SpectrumDisplayRenderer& getRenderer() noexcept { return renderer; }
    BackgroundRenderingManager& getBackgroundRendering() noexcept { return backgroundRendering; }
    DbRangeAdjuster& getRangeAdjuster() noexcept { return *rangeAdjuster; }
    double getFramesPerSecond() const noexcept { return framesPerSecond.load(); }
    double getExtraScaleFactor() const noexcept { return extraScaleFactor; }

    /** For an owner taken apart in steps: asks the "Background Repaint" thread to leave and
        returns at once, without waiting for a picture it is drawing; true once the thread
        has left, after which the deletion waits for nothing. Call it again on later steps
        until it returns true. Message thread; the display is no longer shown. */
    bool letBackgroundThreadLeave();

    void dataArrived() override;
    void handleAsyncUpdate() override;
    void setExtraScaleFactor (double factor) override;
    void timerCallback() override;
    void visibilityChanged() override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void run() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent& e) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    bool showRangeLabels = true;
    bool arrowsEnabled = true;
    bool peakFocusDragEnabled = true;

private:
    void repaintInner();
    void updateTransformer();
    void checkVisibility();
    void copySkinColours();
    void stopBackgroundThread();
    void renderBackgroundFrame();
    void buildBackgroundProgram();
    void renderOpenGLImages();
    void renderOpenGLDirect();

    SpectrumAnalyzerThread& analyzerThread;
    BackgroundRenderingManager backgroundRendering;
    SpectrumDisplayRenderer renderer;
    std::unique_ptr<DbRangeAdjuster> rangeAdjuster;
    juce::Array<Listener*> listeners;
    const bool autoStartStop;
    float repaintAccumulator = 0.0f;
    const int border;
    SkinColourReference backgroundTop { SkinColourIds::Spectrum_Display_Background_Top };
    SkinColourReference backgroundBottom { SkinColourIds::Spectrum_Display_Background_Bottom };
    SkinDb::SharedSkinStore skinStore;
    std::atomic<int> renderMode { -1 };
    std::atomic<bool> inOpenGLRender { false };
    std::atomic<juce::OpenGLContext*> openGLContext { nullptr };
    std::atomic<juce::uint32> clearColour { 0xffffffff };

    // Mode 4, OpenGL thread only.
    int textureUnit = 0;
    bool hasTextureImage = false;
    juce::uint32 vertexBuffer = 0;
    struct BackgroundProgram;
    std::unique_ptr<BackgroundProgram> backgroundProgram;
    std::unique_ptr<juce::OpenGLTexture> backgroundTexture;
    juce::String vertexShaderSource, fragmentShaderSource;

    // "Background Repaint" thread only, apart from the rate read by statistics.
    double lastFrameMs = -1.0;
    double averageFramePeriodMs = 16.666666666666668;
    std::atomic<double> framesPerSecond { 60.0 };
    std::unique_ptr<juce::Image> previousImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumDisplayComponent)
};
} // namespace VxLib
