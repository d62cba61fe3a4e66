#pragma once

#include "equalizer/editor/PluginParameterAssociated.h"
#include "gui/ScalableContainer.h"
#include "skins/SkinStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace VxLib
{
/** The editor the host sizes and shows: it holds a library editor in a ScalableContainer
    (scale 1.0) and keeps its own size and limits equal to the editor's size and limits
    times that scale. The editor is the source of truth for the size: when it resizes itself
    (corner resizer, restored size) the wrapper follows; when the host resizes the wrapper,
    the container passes the size on to the editor, and the editor's resize notification is
    ignored while the wrapper itself changes sizes (resizeGuard), so the two never chase each
    other. The limits are taken over asynchronously, after the current resize has finished.

    EditorType is a VXAudioProcessorEditor (or has getBoundsConstrainer) built from the
    processor. Message thread only; the processor outlives the wrapper. */
template <class EditorType>
class ScaleAbleAudioProcessEditorWrapper : public juce::AudioProcessorEditor,
                                           public juce::ComponentListener,
                                           public juce::Timer,
                                           public juce::ChangeListener,
                                           public juce::AsyncUpdater
{
public:
    static constexpr juce::uint32 backgroundColour = 0xff000000;

    template <class ProcessorType>
    explicit ScaleAbleAudioProcessEditorWrapper (ProcessorType& processorToEdit)
        : juce::AudioProcessorEditor (processorToEdit), processor (processorToEdit)
    {
        const ScopedGuard guard (resizeGuard);

        editor = new EditorType (processorToEdit);
        container = std::make_unique<ScalableContainer> (editor, true);
        container->setSize (editor->getWidth(), editor->getHeight());
        container->setScale (1.0f);

        setOpaque (true);
        editor->addComponentListener (this);
        addAndMakeVisible (*container);

        setSize (scaledEditorWidth(), scaledEditorHeight());

        if (editor->getBoundsConstrainer() != nullptr)
        {
            setConstrainer (&ownConstrainer);
            handleAsyncUpdate();
        }

        // The guard falls back to 0 before the wrapper starts listening to skin changes.
        skinStore->addChangeListener (this);
    }

    ~ScaleAbleAudioProcessEditorWrapper() override
    {
        skinStore->removeChangeListener (this);
        editor->removeComponentListener (this);
        container.reset();
        editor = nullptr;
        cancelPendingUpdate();
        stopTimer();
        setConstrainer (nullptr);
    }

    //==============================================================================
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (backgroundColour)); }

    void resized() override
    {
        {
            const ScopedGuard guard (resizeGuard);
            container->setBounds (0, 0, getWidth(), getHeight());
        }
        triggerAsyncUpdate();
    }

    /** Host highlight requests have no visible effect. */
    void setControlHighlight (ParameterControlHighlightInfo) override {}

    /** The parameter of the first component from the given one up through its parents that
        is bound to a host parameter; -1 when none is. */
    int getControlParameterIndex (juce::Component& component) override
    {
        return PluginParameterAssociated::findParameterIndex (&component);
    }

    void timerCallback() override { stopTimer(); }

    /** Takes over the editor's limits, times the scale. */
    void handleAsyncUpdate() override
    {
        auto* limits = editor != nullptr ? editor->getBoundsConstrainer() : nullptr;
        if (limits == nullptr)
            return;

        const auto scale = (double) container->getScale();
        const auto minW = juce::jmax (0, (int) (limits->getMinimumWidth() * scale));
        const auto minH = juce::jmax (0, (int) (limits->getMinimumHeight() * scale));
        const auto maxW = juce::jmax (minW, (int) (limits->getMaximumWidth() * scale));
        const auto maxH = juce::jmax (minH, (int) (limits->getMaximumHeight() * scale));
        ownConstrainer.setSizeLimits (minW, minH, maxW, maxH);
    }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (source == &skinStore.get())
            repaint();
    }

    /** Follows the editor when it resized itself. */
    void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
    {
        if (resizeGuard > 0 || &component != editor || ! wasResized)
            return;

        const ScopedGuard guard (resizeGuard);
        const auto width = scaledEditorWidth(), height = scaledEditorHeight();

        if (width != getWidth() || height != getHeight())
            setSize (width, height);
    }

    //==============================================================================
    EditorType& getEditor() const noexcept { return *editor; }
    ScalableContainer& getContainer() const noexcept { return *container; }
    juce::AudioProcessor& getWrappedProcessor() const noexcept { return processor; }
    juce::ComponentBoundsConstrainer& getOwnConstrainer() noexcept { return ownConstrainer; }
    int getResizeGuard() const noexcept { return resizeGuard; }

private:
    /** Raises the counter for its lifetime; raises nest. */
    struct ScopedGuard
    {
        explicit ScopedGuard (int& c) : counter (c) { ++counter; }
        ~ScopedGuard() { --counter; }
        int& counter;
    };

    int scaledEditorWidth() const { return (int) ((float) editor->getWidth() * container->getScale()); }
    int scaledEditorHeight() const { return (int) ((float) editor->getHeight() * container->getScale()); }

    std::unique_ptr<ScalableContainer> container;
    EditorType* editor = nullptr;
    juce::AudioProcessor& processor;
    int resizeGuard = 0;
    juce::ComponentBoundsConstrainer ownConstrainer;
    SkinDb::SharedSkinStore skinStore;

    JUCE_DECLARE_NON_COPYABLE (ScaleAbleAudioProcessEditorWrapper)
};
} // namespace VxLib
