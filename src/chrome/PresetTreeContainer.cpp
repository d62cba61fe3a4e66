/*
 * Builds and lays out the preset page and decides which clicks belong to it. The page spans the
 * whole editor, top bar included, so hitTest gives up the area of the bar's preset buttons and
 * JUCE passes those clicks to the bar beneath. Other clicks beside the panel reach mouseDown,
 * which turns to the pager.
 */
#include "chrome/PresetTreeContainer.h"

#include "chrome/StandardBasicGuiElements.h"
#include "chrome/StandardTopComponent.h"
#include "gui/ComponentSwitcher.h"
#include "gui/ContrastColour.h"

namespace VxLib
{
PresetTreeContainerInside::PresetTreeContainerInside (VXAudioProcessor& processor)
    : presetBox (processor)
{
    addAndMakeVisible (presetBox);
}

void PresetTreeContainerInside::paint (juce::Graphics& g)
{
    const juce::Colour background = backgroundColour;
    // 0xe6 is 230 of 255, so about a tenth of the editor shows through.
    g.setColour (background.withAlpha ((juce::uint8) 0xe6));
    g.fillRect (getLocalBounds());
    g.setColour (contrastColourFor (background));
    g.drawRect (getLocalBounds(), 1);
}

void PresetTreeContainerInside::resized()
{
    presetBox.setBounds (10, 10, getWidth() - 20, getHeight() - 20);
}

//==============================================================================
PresetTreeContainer::PresetTreeContainer (ComponentSwitcher* pager, VXAudioProcessor& processor, StandardBasicGuiElements* frame)
    : inside (processor),
      description (processor, inside.presetBox),
      switcher (pager),
      elements (frame)
{
    // The description refers to the panel's preset box, so the panel must stay declared before it.
    // It starts out hidden, unlike the panel.
    addAndMakeVisible (inside);
    addChildComponent (description);
    description.updateDescription();
}

PresetTreeContainer::~PresetTreeContainer() = default;

int PresetTreeContainer::getTopBarHeight() const
{
    return elements != nullptr ? elements->topBarHeight : StandardBasicGuiElements::defaultTopBarHeight;
}

juce::Rectangle<int> PresetTreeContainer::getNavigationArea()
{
    // The frame builds this page before its top bar, so the bar can still be null here.
    if (elements == nullptr || elements->topBar == nullptr)
        return {};

    auto& bar = *elements->topBar;
    juce::Rectangle<int> area;

    // A bar made without preset navigation gives these buttons no parent. They are then left out,
    // and the area stays empty.
    for (auto* button : { static_cast<juce::Component*> (&bar.previousPresetButton), static_cast<juce::Component*> (&bar.presetsButton),
                          static_cast<juce::Component*> (&bar.nextPresetButton) })
        if (button->getParentComponent() != nullptr)
            area = area.isEmpty() ? button->getBounds() : area.getUnion (button->getBounds());

    if (area.isEmpty() || getParentComponent() == nullptr || bar.getParentComponent() == nullptr)
        return area;

    return getLocalArea (&bar, area);
}

void PresetTreeContainer::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Half the width, at least 200, but never wider than the page less 40. At 800 the panel is 400
    // wide and starts at 395; at 300 it is 200 wide and starts at 95.
    const auto panelWidth = juce::jmin (juce::jmax (w / 2, 200), w - 40);
    const auto top = getTopBarHeight();
    const juce::Rectangle<int> panel (w - 5 - panelWidth, top, panelWidth, juce::jmax (0, h - 20 - top));
    inside.setBounds (panel);

    // Centres the description in the room left of the panel. With the panel at 395 the gap is 355,
    // the width 300 and the left edge 27 + 20 = 47. In a gap below 300 the description shrinks to
    // fit it.
    const auto gap = panel.getX() - 40;
    const auto width = juce::jmax (0, juce::jmin (gap, 300));
    const auto height = juce::jmin (panel.getHeight(), 400);
    description.setBounds ((gap - width) / 2 + 20, panel.getY() + (panel.getHeight() - height) / 2, width, height);
}

bool PresetTreeContainer::hitTest (int x, int y)
{
    if (inside.getBounds().contains (x, y))
        return true;

    return ! getNavigationArea().contains (x, y);
}

void PresetTreeContainer::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent == this && ! inside.getBounds().contains (event.getPosition()) && switcher != nullptr)
        switcher->showComponent (this);
}
} // namespace VxLib
