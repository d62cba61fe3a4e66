/*
 * Lays out the plug-in graph panel, the tree column, the keyboard and two strips of text, and
 * turns a tree row dropped on the panel into a plug-in of the graph. The drag itself carries only
 * a fixed text, so the drop asks the tree for its selected entry. Notes from the on-screen
 * keyboard travel through keyboardState to the graph player's MIDI collector, a link the
 * destructor has to undo while the host document still exists.
 */
#include "hosting/views/PluginHostComponent.h"

#include "hosting/PluginHostDocument.h"
#include "hosting/PluginHostEnvironment.h"

namespace VxLib
{
std::unique_ptr<PluginHostComponent> PluginHostComponent::create (PluginHostDocument& document,
                                                                  PluginHostEnvironment& environment)
{
    // The constructor leaves the panel without a call to updateComponents(), so a view made
    // without create() has to make that call itself.
    auto view = std::make_unique<PluginHostComponent> (document, environment);
    view->graphPanel->updateComponents();
    return view;
}

PluginHostComponent::PluginHostComponent (PluginHostDocument& document, PluginHostEnvironment& environment)
    : formatManager (&environment.formatManager), hostDocument (&document)
{
    auto* column = new HostComponentRightColoumn (30, 5, SkinColourReference ("sdfsdf", juce::Colour (128, 128, 128)), {});
    column->addCategory (std::make_unique<CategoryArrangerComponent::Category> (1, "Plug-ins"));
    rightColumn = std::make_unique<ComponentContainerTemplateOwned<HostComponentRightColoumn>> (
        true, column, false, juce::BorderSize<int>(), 1.0, 0.0f, 0.0f, juce::BorderSize<int>(), 0,
        SkinColourReference ("sdfsdf", juce::Colour (128, 128, 128)), juce::String(), 0);
    // The plain pointer stays in use below, after the container has been given the column.
    rightColumn->ownedContent = column;

    pluginTree = std::make_unique<PluginTree> (environment);
    column->addItem (std::make_unique<CategoryArrangerComponent::Item> (pluginTree.get(), 1000, 2000, true, juce::String(),
                                                                        juce::BorderSize<int> (3), 1));
    column->showCategories (1);

    graphPanel = std::make_unique<GraphEditorPanel> (document.getPluginGraph());
    addAndMakeVisible (*graphPanel);
    addAndMakeVisible (*rightColumn);

    keyboardState.addListener (&document.getGraphPlayer().getMidiMessageCollector());

    keyboard = std::make_unique<juce::MidiKeyboardComponent> (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard);
    addAndMakeVisible (*keyboard);
    tooltipBar = std::make_unique<TooltipBar>();
    addAndMakeVisible (*tooltipBar);
    memoryNotice = std::make_unique<AudioMemoryNotice>();
    // The notice starts hidden and resized() gives it height only while it is visible, so showing
    // it needs a new layout.
    memoryNotice->onShown = [this] { resized(); };
    addChildComponent (*memoryNotice);
}

PluginHostComponent::~PluginHostComponent()
{
    keyboardState.removeListener (&hostDocument->getGraphPlayer().getMidiMessageCollector());
    // The column goes before the tree because its item holds a plain pointer to the tree.
    rightColumn.reset();
    memoryNotice.reset();
    tooltipBar.reset();
    keyboard.reset();
    pluginTree.reset();
    graphPanel.reset();
}

PluginGraph& PluginHostComponent::getPluginGraph() const noexcept
{
    return hostDocument->getPluginGraph();
}

void PluginHostComponent::resized()
{
    // Hidden parts count as size 0. With 1000 x 600, everything but the notice visible, the graph
    // gets 800 x 540, the column 200 x 540 at x 800, the keyboard 800 x 60 at y 540, and the
    // tooltip bar covers y 520 to 540 over the full width.
    const int R = rightColumn->isVisible() ? rightColumnWidth : 0;
    const int K = keyboard->isVisible() ? keyboardHeight : 0;
    const int W = getWidth(), H = getHeight();

    // The memory notice, once shown, takes its lines from the bottom of the graph.
    const int N = memoryNotice->isVisible() ? memoryNotice->heightFor (W - R) : 0;

    graphPanel->setBounds (0, 0, W - R, H - K - N);
    rightColumn->setBounds (W - R, 0, R, H - K);
    tooltipBar->setBounds (0, H - K - tooltipBarHeight, W, tooltipBarHeight);
    keyboard->setBounds (0, H - K, W - R, K);
    memoryNotice->setBounds (0, H - K - tooltipBarHeight - N, W - R, N);
}

bool PluginHostComponent::acceptsDrop (const SourceDetails& details) const
{
    return details.description.toString() == PluginTreeViewItem::dragDescription
           && graphPanel->getBounds().contains (details.localPosition);
}

bool PluginHostComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return acceptsDrop (details);
}

void PluginHostComponent::itemDropped (const SourceDetails& details)
{
    // The panel sits at 0, 0, so the drop position needs no conversion. A selected folder row
    // yields an empty description.
    if (acceptsDrop (details))
        graphPanel->addPluginAt (pluginTree->getSelectedDescription(), details.localPosition);
}

void PluginHostComponent::busLayoutChanged (juce::AudioProcessor* processor)
{
    auto& graph = getPluginGraph().graph;

    for (auto* node : graph.getNodes())
        if (node->getProcessor() == processor)
        {
            graph.disconnectNode (node->nodeID);
            break;
        }

    // Runs even when no node holds the processor.
    graphPanel->updateComponents();
}
} // namespace VxLib
