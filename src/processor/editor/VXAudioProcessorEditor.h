#pragma once

#include "foundation/PluginProperties.h"
#include "foundation/ScopedChangeListener.h"
#include "gui/FlatLookAndFeel.h"
#include "gui/LibraryEditorMarker.h"
#include "gui/NonModalDialogContainer.h"
#include "processor/Diagnostics.h"
#include "processor/editor/GLAvailabilityChecker.h"
#include "processor/editor/MultiRenderer.h"
#include "processor/editor/VXToolTipWindow.h"
#include "skins/SkinStore.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <memory>

namespace VxLib
{
class VXAudioProcessor;

/** The base of the editors of the library's processors. It attaches an OpenGL context to
    the editor when the user has enabled OpenGL ("OpenGLEnabled" in the product's settings
    file), after a one-time probe that the context comes up ("OpenGLChecked"), and switches
    OpenGL off at the next start when the host died during an attach
    ("OpenGLErrorIndicatorFlag" still false). It places the concrete editor's OpenGL
    renderers through a MultiRenderer, owns a tooltip window that follows "ShowHints",
    stores "GuiWidth" / "GuiHeight" when the processor asks for it, counts the open editors
    (of the processor and of the process) and provides the diagnostics text "Editor".

    Threads: everything on the message thread, except the renderers (OpenGL thread) and the
    error callback handed to them (any thread). The probe result, the error handling and the
    attach scheduler are posted with weak references: they do nothing for an editor that is
    gone. Attach and detach hold the process-wide OpenGL lock for writing; the renderers'
    frames only try it for reading.

    Concrete editors call detachOpenGL first in their destructors, so that none of their
    renderers runs while their members are destroyed.
*/
class VXAudioProcessorEditor : public juce::Component,
                               public LibraryEditorMarker
{
public:
    using ErrorCallback = std::function<void (const juce::String& error)>;

    static constexpr int attachDelayCheckedMs = 1;
    static constexpr int attachDelayUncheckedMs = 1000;
    static constexpr int tooltipDelayMs = 2000;
    static constexpr int errorDetectionMs = 5000;

    /** @param processor  the edited processor, a VXAudioProcessor */
    explicit VXAudioProcessorEditor (juce::AudioProcessor* processor);
    ~VXAudioProcessorEditor() override;

    //==============================================================================
    /** Called after the renderer components were arranged. */
    virtual void renderersChanged() {}

    /** Adds the concrete editor's renderer components and renderers before the context is
        attached; the renderers report OpenGL errors through the callback. */
    virtual void addOpenGLRenderersForContext (MultiRenderer&, juce::OpenGLContext&, ErrorCallback) {}

    /** The same, when the lists are rebuilt without attaching. */
    virtual void addOpenGLRenderers (MultiRenderer&) {}

    virtual juce::ComponentBoundsConstrainer* getBoundsConstrainer() = 0;

    /** Stores the concrete editor's own size keys and lays out its children. */
    virtual void saveEditorSize() = 0;

    void resized() override;

    //==============================================================================
    /** Attaches or detaches according to the settings, probing first when OpenGL was never
        seen to come up. */
    void attachOpenGL();

    /** Attaches the context to the editor with the renderers, without probing. */
    void attachOpenGLNowIntern();

    /** Detaches the context (and ends a running probe) if attached. */
    void detachOpenGL();

    /** Rebuilds the renderer lists without attaching. */
    void rebuildRendererList();

    /** Writes "OpenGLEnabled" when it differs, saves the file and tells every open editor of
        every processor to follow. */
    static void setOpenGLEnabledSetting (VXAudioProcessor& processor, bool enabled);

    /** Writes "OpenGLChecked" and saves the file. */
    static void setOpenGLCheckedSetting (VXAudioProcessor& processor, bool checked);

    /** The lock attach and detach hold for writing and every frame tries for reading. */
    static juce::ReadWriteLock& getOpenGLLock();

    //==============================================================================
    VXAudioProcessor& getProcessor() const noexcept { return *processor; }
    juce::OpenGLContext& getOpenGLContext() noexcept { return glContext; }
    MultiRenderer& getMultiRenderer() noexcept { return multiRenderer; }
    VXToolTipWindow& getToolTipWindow() noexcept { return *toolTipWindow; }
    NonModalDialogContainer<juce::Component>& getDialogContainer() noexcept { return dialogContainer; }

    /** True while the context is attached to the editor itself (not to a probe). */
    bool isOpenGLAttached() const noexcept { return glContext.getTargetComponent() == this; }
    bool isProbing() const noexcept { return probe != nullptr; }
    GLAvailabilityChecker* getProbe() const noexcept { return probe.get(); }

    /** The error callback renderers of this editor report through. */
    ErrorCallback makeErrorCallback();

    /** The text of the diagnostics provider "Editor". */
    juce::String getDiagnosticsText();

    /** The delay after which an editor attaches, given the settings. */
    int getAttachDelay() const;

private:
    class ErrorSink;

    VxLib::PluginProperties::SettingsFile* getSettingsFile() const;
    bool isOpenGLEnabled() const;
    void scheduleAttach();
    void probeFinished (bool available);
    void updateTipsEnabled();
    void arrangeRendererComponents();
    void dismissOwnMenusAndDialogs();

    juce::OpenGLContext glContext;
    std::unique_ptr<GLAvailabilityChecker> probe;
    MultiRenderer multiRenderer;
    SkinDb::SharedSkinStore skinStore;
    ScopedChangeListener changeCallbacks;
    FlatLookAndFeel::ScopedSharedInstance flatLookAndFeel;
    NonModalDialogContainer<juce::Component> dialogContainer;
    std::unique_ptr<VXToolTipWindow> toolTipWindow;
    VXAudioProcessor* processor = nullptr;
    std::shared_ptr<ErrorSink> errorSink;
    Diagnostics diagnostics;

    JUCE_DECLARE_NON_COPYABLE (VXAudioProcessorEditor)
};
} // namespace VxLib
