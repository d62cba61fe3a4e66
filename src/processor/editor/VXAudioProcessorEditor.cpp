/*
 * Ties the life of one OpenGL context to the settings file and to the editor. A change message, or
 * the constructor, starts a delayed attachOpenGL; that marks the attempt on disk, probes the
 * context if it was not seen to work before, then fills the renderer list and attaches. Detaching
 * runs the other way and refills the list without a context. Renderer errors arrive on other
 * threads and go through a shared sink to the message thread, where they end in a detach. The
 * remaining code keeps the tooltip switch, stored size and open-editor counts up to date and
 * closes the editor's own menus and dialogs.
 */
#include "processor/editor/VXAudioProcessorEditor.h"

#include "foundation/IdentifierKeys.h"
#include "foundation/PluginProperties.h"
#include "foundation/Settings.h"
#include "processor/VXAudioProcessor.h"

namespace VxLib
{
namespace
{
const juce::String showHintsKey ("ShowHints");
const juce::Identifier guiWidthKey ("GuiWidth");
const juce::Identifier guiHeightKey ("GuiHeight");

// Null when the processor has no properties or these have no file. Callers then treat OpenGL as
// disabled, hints as enabled, and store nothing.
VxLib::PluginProperties::SettingsFile* settingsFileOf (VXAudioProcessor& processor)
{
    auto* properties = processor.getPluginProperties();
    return properties != nullptr ? properties->propertiesFile.get() : nullptr;
}

// Without a stored key the processor's default counts, so OpenGL can be enabled although the file
// says nothing about it.
bool openGLEnabledIn (juce::PropertiesFile& file, const VXAudioProcessor& processor)
{
    return file.getBoolValue (Keys::OpenGLEnabled.toString(), processor.isOpenGLEnabledByDefault());
}
} // namespace

/** Where renderers report OpenGL errors from any thread: it forgets the editor before the
    editor's members go, so a late report does nothing. */
class VXAudioProcessorEditor::ErrorSink
{
public:
    explicit ErrorSink (VXAudioProcessorEditor& e) : editor (&e), weak (&e) {}

    void report (const juce::String& error)
    {
        {
            // Held while the context is touched, so forgetEditor waits for a report in progress
            // and the editor's members cannot go in the meantime.
            const juce::ScopedLock sl (lock);

            if (editor == nullptr)
                return;

            editor->glContext.setContinuousRepainting (false);
        }

        // Detaching waits for the OpenGL thread, so a renderer cannot do it from its own callback.
        // The weak pointer was made with the editor and is only copied here; the editor may be
        // gone when the message runs.
        juce::MessageManager::callAsync ([target = weak, error]
        {
            if (auto* e = target.getComponent())
            {
                e->detachOpenGL();
                e->processor->postEditorMessage ("GL Error:" + error);
            }
        });
    }

    void forgetEditor()
    {
        const juce::ScopedLock sl (lock);
        editor = nullptr;
    }

private:
    juce::CriticalSection lock;
    VXAudioProcessorEditor* editor;
    const juce::Component::SafePointer<VXAudioProcessorEditor> weak;
};

//==============================================================================
juce::ReadWriteLock& VXAudioProcessorEditor::getOpenGLLock()
{
    // A local static exists from the first call on, so the first editor's multiRenderer can
    // already take a reference to it.
    static juce::ReadWriteLock lock;
    return lock;
}

VXAudioProcessorEditor::VXAudioProcessorEditor (juce::AudioProcessor* editedProcessor)
    : multiRenderer (getOpenGLLock()),
      processor (dynamic_cast<VXAudioProcessor*> (editedProcessor))
{
    jassert (processor != nullptr);
    errorSink = std::make_shared<ErrorSink> (*this);
    auto& shared = processor->getShared();

    // A host that died while an attach was under way left the flag false: OpenGL goes off
    // until the user enables it again. Only the first editor of the process looks.
    if (shared.openEditorCount.load() == 0)
        if (auto* file = getSettingsFile(); file != nullptr && openGLEnabledIn (*file, *processor)
                                             && file->containsKey (Keys::OpenGLErrorIndicatorFlag.toString())
                                             && ! file->getBoolValue (Keys::OpenGLErrorIndicatorFlag.toString(), true))
        {
            // Clearing both settings means that OpenGL, once enabled again by the user, has to
            // pass the probe before it is attached.
            setOpenGLEnabledSetting (*processor, false);
            setOpenGLCheckedSetting (*processor, false);
            processor->openGLDisabledNotice = true;
        }

    // Counted only after the check above, where a count of 0 has to mean that no other editor is
    // open.
    ++processor->openEditorCount;
    ++shared.openEditorCount;

    // The attach must not run inside this constructor: it calls virtual functions whose overrides
    // exist only once the concrete editor is built. The delay in scheduleAttach leaves time for
    // that.
    changeCallbacks.addCallbackAndCallNow (shared, [this] { scheduleAttach(); });
    changeCallbacks.addCallback (*skinStore, [this] { repaint(); });

    toolTipWindow = std::make_unique<VXToolTipWindow> (this, 700);
    toolTipWindow->setDelayBeforeTip (tooltipDelayMs);
    addAndMakeVisible (*toolTipWindow);

    if (getSettingsFile() != nullptr)
        changeCallbacks.addCallbackAndCallNow (*processor->getPluginProperties(), [this] { updateTipsEnabled(); });

    diagnostics.registerProvider ("Editor", this, [this] { return getDiagnosticsText(); });
}

VXAudioProcessorEditor::~VXAudioProcessorEditor()
{
    // The concrete editor must have detached already. A rebuild from here would reach resized,
    // which calls pure virtual functions whose overrides are gone by now.
    detachOpenGL();
    errorSink->forgetEditor();
    changeCallbacks.removeAllCallbacks();
    dismissOwnMenusAndDialogs();

    --processor->openEditorCount;

    // The last editor closing in the normal way shows that the host survived its attaches, so the
    // flag goes back to true and the next start leaves OpenGL on.
    if (--processor->getShared().openEditorCount == 0)
        if (auto* file = getSettingsFile(); file != nullptr && openGLEnabledIn (*file, *processor))
            file->setValue (Keys::OpenGLErrorIndicatorFlag.toString(), true);
}

//==============================================================================
VxLib::PluginProperties::SettingsFile* VXAudioProcessorEditor::getSettingsFile() const
{
    return settingsFileOf (*processor);
}

bool VXAudioProcessorEditor::isOpenGLEnabled() const
{
    auto* file = getSettingsFile();
    return file != nullptr && openGLEnabledIn (*file, *processor);
}

// A context that has come up before is attached after 1 ms. Without that record, or without a
// settings file, the delay is 1000 ms.
int VXAudioProcessorEditor::getAttachDelay() const
{
    auto* file = getSettingsFile();
    return file != nullptr && file->getBoolValue (Keys::OpenGLChecked.toString(), false) ? attachDelayCheckedMs
                                                                                           : attachDelayUncheckedMs;
}

// Several calls may be pending at once. Each reads the settings only when it fires, and
// attachOpenGL returns early when the editor is attached already.
void VXAudioProcessorEditor::scheduleAttach()
{
    juce::Timer::callAfterDelay (getAttachDelay(), [weak = juce::Component::SafePointer<VXAudioProcessorEditor> (this)]
    {
        if (auto* editor = weak.getComponent())
            editor->attachOpenGL();
    });
}

void VXAudioProcessorEditor::updateTipsEnabled()
{
    auto* file = getSettingsFile();
    toolTipWindow->tipsEnabled = file == nullptr || file->getBoolValue (showHintsKey, true);

    // A tip that is on screen already would otherwise outlast the switch.
    if (! toolTipWindow->tipsEnabled)
        toolTipWindow->hideTip();
}

//==============================================================================
void VXAudioProcessorEditor::attachOpenGL()
{
    auto* file = getSettingsFile();

    if (file == nullptr)
        return;

    // Switching OpenGL off also arrives here, through the change message and scheduleAttach.
    if (! openGLEnabledIn (*file, *processor))
    {
        detachOpenGL();
        return;
    }

    const juce::ScopedWriteLock writeLock (getOpenGLLock());

    if (isOpenGLAttached())
        return;

    // Has to be on disk before OpenGL is touched: if the host dies in the probe or the attach, the
    // saved false is what the next start finds.
    file->setValue (Keys::OpenGLErrorIndicatorFlag.toString(), false);
    file->saveIfNeeded();
    processor->startOpenGLErrorDetection();

    if (file->getBoolValue (Keys::OpenGLChecked.toString(), false))
    {
        attachOpenGLNowIntern();
        return;
    }

    // Assignment alone would construct the new probe while the old one still existed, both using
    // glContext.
    probe.reset();
    probe = std::make_unique<GLAvailabilityChecker> (glContext, [this] (bool available) { probeFinished (available); });
    // JUCE brings a context up only on a showing component with a non-empty area; one pixel is
    // enough.
    probe->setBounds (0, 0, 1, 1);
    addAndMakeVisible (*probe);
}

void VXAudioProcessorEditor::probeFinished (bool available)
{
    if (available)
    {
        setOpenGLCheckedSetting (*processor, true);
        processor->postMessage ("Open GL detected");
        attachOpenGLNowIntern();
    }
    else
    {
        // OpenGLChecked is not written here, so the next attach probes again.
        processor->postEditorMessage ("Necessary GL extensions could not be loaded");
    }

    // The probe reports through a copy of this callback and touches nothing of itself
    // afterwards, so it may go now.
    if (probe != nullptr)
    {
        removeChildComponent (probe.get());
        probe.reset();
    }
}

void VXAudioProcessorEditor::attachOpenGLNowIntern()
{
    const auto errorCallback = makeErrorCallback();
    multiRenderer.clear();
    addOpenGLRenderersForContext (multiRenderer, glContext, errorCallback);
    arrangeRendererComponents();

    // The list is complete and the renderer set before attachTo, since the OpenGL thread may call
    // into multiRenderer as soon as the context is attached.
    glContext.setRenderer (&multiRenderer);
    glContext.attachTo (*this);
    glContext.setContinuousRepainting (true);
}

void VXAudioProcessorEditor::arrangeRendererComponents()
{
    for (int i = 0; i < multiRenderer.size(); ++i)
    {
        auto* component = multiRenderer.getComponent (i);

        if (multiRenderer.shouldShow (i) && ! component->isVisible())
        {
            // Each added component goes behind those before it, so of entries 0, 1 and 2 entry 0
            // ends up in front.
            addAndMakeVisible (component);
            // OpenGL areas lie behind the ordinary children.
            component->toBack();
        }
    }

    renderersChanged();
    // The editor's size has not changed, so JUCE would not call this by itself, yet the new
    // components need their bounds.
    resized();
}

void VXAudioProcessorEditor::rebuildRendererList()
{
    multiRenderer.clear();
    addOpenGLRenderers (multiRenderer);
    arrangeRendererComponents();
}

void VXAudioProcessorEditor::detachOpenGL()
{
    const juce::ScopedWriteLock writeLock (getOpenGLLock());

    if (probe != nullptr)
    {
        removeChildComponent (probe.get());
        probe.reset();
    }

    if (isOpenGLAttached())
    {
        // Returns once the OpenGL thread has stopped using the context. Only then may the renderer
        // be taken away and the list, with the components it owns, be emptied.
        glContext.detach();
        glContext.setRenderer (nullptr);
        rebuildRendererList();
    }
}

VXAudioProcessorEditor::ErrorCallback VXAudioProcessorEditor::makeErrorCallback()
{
    // Captures the sink and not the editor, so a renderer may keep the callback longer than the
    // editor lives.
    return [sink = errorSink] (const juce::String& error) { sink->report (error); };
}

//==============================================================================
void VXAudioProcessorEditor::setOpenGLEnabledSetting (VXAudioProcessor& processor, bool enabled)
{
    auto* file = settingsFileOf (processor);

    // Compares with the effective value: if the default is true and no key is stored, setting true
    // writes nothing and sends no message.
    if (file == nullptr || openGLEnabledIn (*file, processor) == enabled)
        return;

    file->setValue (Keys::OpenGLEnabled.toString(), enabled);
    file->saveIfNeeded();
    processor.getShared().sendChangeMessage();
}

void VXAudioProcessorEditor::setOpenGLCheckedSetting (VXAudioProcessor& processor, bool checked)
{
    if (auto* file = settingsFileOf (processor))
    {
        file->setValue (Keys::OpenGLChecked.toString(), checked);
        file->saveIfNeeded();
    }
}

//==============================================================================
void VXAudioProcessorEditor::resized()
{
    // Sizes of 10 or less, as before the first layout, must not overwrite the stored size.
    // saveEditorSize runs in either case because it also lays out the children.
    if (getBoundsConstrainer() != nullptr && processor->storesGuiSize() && getWidth() > 10 && getHeight() > 10)
        if (auto* settings = processor->getSettings())
        {
            settings->setInt (guiWidthKey, getWidth());
            settings->setInt (guiHeightKey, getHeight());
        }

    saveEditorSize();
}

juce::String VXAudioProcessorEditor::getDiagnosticsText()
{
    const auto bounds = getBounds();
    return "glContext.getRenderingScale():" + juce::String (glContext.getRenderingScale()) + "\n"
         + "getApproximateScaleFactorForComponent(editor):"
         + juce::String (juce::Component::getApproximateScaleFactorForComponent (this)) + "\n"
         + "Bounds:" + juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " "
         + juce::String (bounds.getWidth()) + " " + juce::String (bounds.getHeight());
}

void VXAudioProcessorEditor::dismissOwnMenusAndDialogs()
{
    // Only what belongs to this editor closes: modal components inside it, and the pop-up
    // menus shown for its components. JUCE places a menu window against its target's area
    // on screen, so a menu of this editor touches the editor's screen area. Dialogs of the
    // rest of the program (audio set-up, save questions) stay open.
    const bool showing = isShowing();
    // The margin of 2 catches menus that only adjoin the editor: with the editor's bottom at 500,
    // a menu starting at 500 does not intersect it until the area reaches 502.
    const auto area = showing ? getScreenBounds().expanded (2) : juce::Rectangle<int>();
    auto& desktop = juce::Desktop::getInstance();

    // Counts down so that a window leaving the desktop does not shift the indices still to come.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* component = desktop.getComponent (i);

        if (component == nullptr)
            continue;

        // JUCE gives its pop-up menu windows this name. The false passed below also accepts menus
        // that are not the foremost modal component, such as the parent of an open submenu.
        const bool isMenuWindow = component->getName() == "menu";

        if (isMenuWindow && showing && component->isCurrentlyModal (false) && component->getScreenBounds().intersects (area))
            component->exitModalState (0);
    }

    for (int i = juce::ModalComponentManager::getInstance()->getNumModalComponents(); --i >= 0;)
        if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (i); modal != nullptr && isParentOf (modal))
            modal->exitModalState (-1);
}
} // namespace VxLib
