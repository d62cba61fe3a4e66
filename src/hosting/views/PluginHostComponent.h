#pragma once

#include "gui/CategoryArrangerComponent.h"
#include "gui/ComponentContainer.h"
#include "gui/TooltipBar.h"
#include "hosting/views/AudioMemoryNotice.h"
#include "hosting/views/GraphEditorPanel.h"
#include "hosting/views/PluginTree.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace VxLib
{
class PluginHostDocument;
class PluginHostEnvironment;

/** The right column of the host view: a category arranger showing the plug-in tree. */
class HostComponentRightColoumn : public CategoryArrangerComponent
{
public:
    using CategoryArrangerComponent::CategoryArrangerComponent;
    void updateShownItem (juce::Component*) override {}
};

/** The content of the "Audio/Plug-in Environment" window for one project: the project's
    plug-in graph in the graph editor panel, the known plug-ins as a tree in a column on the
    right, an on-screen MIDI keyboard that plays into the graph, and a tooltip bar over the
    lower edge of the panel; above the tooltip bar, once there is one to tell, the notice
    that the audio's memory could not be locked (AudioMemoryNotice). Plug-ins enter the graph by dragging a tree entry onto the
    panel. Nothing of the view is stored; each project gets a new one.

    Threads: message thread only. The host document and the environment outlive the view.
*/
class PluginHostComponent : public juce::Component,
                            public juce::DragAndDropContainer,
                            public juce::DragAndDropTarget
{
public:
    static constexpr int rightColumnWidth = 200, keyboardHeight = 60, tooltipBarHeight = 20;

    /** Builds the view for the project's host document. */
    static std::unique_ptr<PluginHostComponent> create (PluginHostDocument& document, PluginHostEnvironment& environment);

    PluginHostComponent (PluginHostDocument& document, PluginHostEnvironment& environment);
    ~PluginHostComponent() override;

    void resized() override;
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    /** After a bus change of the processor: removes every connection of its node in this
        view's graph and brings the panel up to date. */
    void busLayoutChanged (juce::AudioProcessor* processor);

    PluginHostDocument& getHostDocument() const noexcept { return *hostDocument; }
    juce::AudioPluginFormatManager& getFormatManager() const noexcept { return *formatManager; }
    PluginGraph& getPluginGraph() const noexcept;
    GraphEditorPanel& getGraphPanel() const noexcept { return *graphPanel; }
    PluginTree& getPluginTree() const noexcept { return *pluginTree; }
    juce::MidiKeyboardComponent& getKeyboard() const noexcept { return *keyboard; }
    TooltipBar& getTooltipBar() const noexcept { return *tooltipBar; }
    AudioMemoryNotice& getMemoryNotice() const noexcept { return *memoryNotice; }
    ComponentContainerTemplateOwned<HostComponentRightColoumn>& getRightColumn() const noexcept { return *rightColumn; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }

private:
    bool acceptsDrop (const SourceDetails& details) const;

    juce::AudioPluginFormatManager* formatManager;
    PluginHostDocument* hostDocument;
    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<GraphEditorPanel> graphPanel;
    std::unique_ptr<PluginTree> pluginTree;
    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;
    std::unique_ptr<TooltipBar> tooltipBar;
    std::unique_ptr<AudioMemoryNotice> memoryNotice;
    std::unique_ptr<ComponentContainerTemplateOwned<HostComponentRightColoumn>> rightColumn;

    JUCE_DECLARE_NON_COPYABLE (PluginHostComponent)
};
} // namespace VxLib
