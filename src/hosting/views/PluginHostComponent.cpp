#include "hosting/views/PluginHostComponent.h"

#include "hosting/PluginHostDocument.h"
#include "hosting/PluginHostEnvironment.h"

namespace VxLib
{
namespace
{
/** Stands in for the graph editor while none is built: adds dropped plug-ins at the drop
    place, as fractions of its size. */
class GraphDropArea : public juce::Component
{
public:
    explicit GraphDropArea (PluginGraph& g) : graph (g) {}

    void addPluginAt (const juce::PluginDescription& description, juce::Point<int> position)
    {
        graph.addPlugin (description, { position.x / (double) juce::jmax (1, getWidth()),
                                        position.y / (double) juce::jmax (1, getHeight()) });
    }

private:
    PluginGraph& graph;
};
} // namespace

PluginHostComponent::GraphPanel PluginHostComponent::makeGraphPanel (PluginGraph& graph)
{
    auto area = std::make_unique<GraphDropArea> (graph);
    auto* raw = area.get();
    return { std::move (area),
             [raw] (const juce::PluginDescription& d, juce::Point<int> p) { raw->addPluginAt (d, p); },
             [] {} };
}

std::unique_ptr<PluginHostComponent> PluginHostComponent::create (PluginHostDocument& document,
                                                                  PluginHostEnvironment& environment)
{
    auto view = std::make_unique<PluginHostComponent> (document, environment);
    view->updateGraphPanel();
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
    rightColumn->ownedContent = column;

    pluginTree = std::make_unique<PluginTree> (environment);
    column->addItem (std::make_unique<CategoryArrangerComponent::Item> (pluginTree.get(), 1000, 2000, true, juce::String(),
                                                                        juce::BorderSize<int> (3), 1));
    column->showCategories (1);

    graphPanel = makeGraphPanel (document.getPluginGraph());
    addAndMakeVisible (*graphPanel.component);
    addAndMakeVisible (*rightColumn);

    keyboardState.addListener (&document.getGraphPlayer().getMidiMessageCollector());

    keyboard = std::make_unique<juce::MidiKeyboardComponent> (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard);
    addAndMakeVisible (*keyboard);
    tooltipBar = std::make_unique<TooltipBar>();
    addAndMakeVisible (*tooltipBar);
}

PluginHostComponent::~PluginHostComponent()
{
    keyboardState.removeListener (&hostDocument->getGraphPlayer().getMidiMessageCollector());
    rightColumn.reset();
    tooltipBar.reset();
    keyboard.reset();
    pluginTree.reset();
    graphPanel = {};
}

PluginGraph& PluginHostComponent::getPluginGraph() const noexcept
{
    return hostDocument->getPluginGraph();
}

void PluginHostComponent::updateGraphPanel()
{
    if (graphPanel.updateComponents)
        graphPanel.updateComponents();
}

void PluginHostComponent::resized()
{
    const int R = rightColumn->isVisible() ? rightColumnWidth : 0;
    const int K = keyboard->isVisible() ? keyboardHeight : 0;
    const int W = getWidth(), H = getHeight();

    graphPanel.component->setBounds (0, 0, W - R, H - K);
    rightColumn->setBounds (W - R, 0, R, H - K);
    tooltipBar->setBounds (0, H - K - tooltipBarHeight, W, tooltipBarHeight);
    keyboard->setBounds (0, H - K, W - R, K);
}

bool PluginHostComponent::acceptsDrop (const SourceDetails& details) const
{
    return details.description.toString() == PluginTreeViewItem::dragDescription
           && graphPanel.component->getBounds().contains (details.localPosition);
}

bool PluginHostComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return acceptsDrop (details);
}

void PluginHostComponent::itemDropped (const SourceDetails& details)
{
    if (acceptsDrop (details) && graphPanel.addPluginAt)
        graphPanel.addPluginAt (pluginTree->getSelectedDescription(), details.localPosition);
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

    updateGraphPanel();
}
} // namespace VxLib
