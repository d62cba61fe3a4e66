/*
 * Shows a processor's input and output buses and lets the user add, remove, enable or re-layout
 * them while its graph keeps running. Numbered boxes pick the bus, and the panel that owns them
 * reads or edits that bus through the processor, which stays the only record of the layout. The
 * first edit suspends the processor and the window's destructor prepares and resumes it, so it is
 * silent from that edit until the window closes. After an accepted edit the opposite panel is
 * refreshed too, then the graph's rendering is rebuilt and the layout notice goes out.
 */
#include "hosting/views/IOConfigurationWindow.h"

#include "foundation/StartupStatics.h"
#include "hosting/PluginGraph.h"

namespace
{
void makeBold (juce::Label& label)
{
    label.setFont (label.getFont().boldened());
}
} // namespace

//==============================================================================
NumberedBoxes::NumberedBoxes (Listener& boxListener, bool add, bool remove)
    : juce::TableListBox ("NumberedBoxes", this), listener (boxListener), canAdd (add), canRemove (remove)
{
    // Column ids double as box numbers and start at 1, because a JUCE table header does not accept
    // 0 as an id. The -1 leaves the maximum width unlimited.
    auto& header = getHeader();

    for (int i = 1; i <= 16; ++i)
        header.addColumn (juce::String (i), i, 40, 30, -1, juce::TableHeaderComponent::defaultFlags);

    setHeaderHeight (0);
    setRowHeight (40);
    getHorizontalScrollBar().setAutoHide (false);
}

void NumberedBoxes::setAddEnabled (bool shouldBeEnabled)
{
    // std::exchange stores the flag even when the cell has no button yet; refreshComponentForCell
    // reads it when it makes one. An existing button is touched only if the value really changed.
    if (std::exchange (canAdd, shouldBeEnabled) != shouldBeEnabled)
        if (auto* button = getButton (plusButtonColumnId))
            button->setEnabled (shouldBeEnabled);
}

void NumberedBoxes::setRemoveEnabled (bool shouldBeEnabled)
{
    if (std::exchange (canRemove, shouldBeEnabled) != shouldBeEnabled)
        if (auto* button = getButton (minusButtonColumnId))
            button->setEnabled (shouldBeEnabled);
}

void NumberedBoxes::selectBox (int columnId)
{
    // Stored before the lookup, so that a button created later still comes up selected. The toggle
    // is silent and therefore does not come back through onBoxSelected.
    selectedColumn = columnId;

    if (auto* button = getButton (columnId))
        button->setToggleState (true, juce::dontSendNotification);
}

juce::TextButton* NumberedBoxes::getButton (int columnId) const
{
    // Looks in row 0 only. The result is null while the table has not created that cell, so
    // callers must check it.
    return dynamic_cast<juce::TextButton*> (getCellComponent (columnId, 0));
}

juce::Colour NumberedBoxes::boxColour (int columnId)
{
    // Each column turns the hue by a fifth of the circle, so colours repeat after five boxes: 1
    // and 6 look alike.
    return juce::Colour ((juce::uint8) 0, (juce::uint8) 128, (juce::uint8) 0).withRotatedHue ((float) columnId / 5.0f);
}

// The table hands over ownership of the existing component: it must be returned for reuse or
// deleted here. The "+" and "-" texts set below are also what the button callbacks use to tell
// these two from the numbered boxes, so changing them means changing the callbacks.
juce::Component* NumberedBoxes::refreshComponentForCell (int, int columnId, bool, juce::Component* existing)
{
    auto* button = dynamic_cast<juce::TextButton*> (existing);

    if (button == nullptr)
    {
        delete existing;
        button = new juce::TextButton();
    }

    button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                               | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);

    if (columnId == plusButtonColumnId || columnId == minusButtonColumnId)
    {
        button->setButtonText (columnId == plusButtonColumnId ? "+" : "-");
        button->setEnabled (columnId == plusButtonColumnId ? canAdd : canRemove);
    }
    else
    {
        const auto colour = boxColour (columnId);
        button->setButtonText (juce::String (columnId));
        button->setRadioGroupId (1, juce::dontSendNotification);
        button->setClickingTogglesState (true);

        // Only a newly made button takes its state from selectedColumn; a reused one keeps the
        // state that the radio group and selectBox have given it.
        if (existing != button)
            button->setToggleState (columnId == selectedColumn, juce::dontSendNotification);
        button->setColour (juce::TextButton::buttonColourId, colour);
        // Doubling the base green's brightness of 128/255, about 0.502, slightly exceeds 1, hence
        // the cap.
        button->setColour (juce::TextButton::buttonOnColourId,
                           colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 2.0f)));
    }

    // This runs again on each refresh of a reused button. JUCE's listener list ignores a listener
    // it already holds, so a click is still reported once.
    button->addListener (this);
    return button;
}

// Numbered boxes are left out here because buttonStateChanged reports their selection.
void NumberedBoxes::buttonClicked (juce::Button* button)
{
    if (button->getButtonText() == "+")
        listener.onAddBox();
    else if (button->getButtonText() == "-")
        listener.onRemoveBox();
}

// JUCE also calls this for hover and press changes, so a box that is already on is reported
// repeatedly, and onBoxSelected has to ignore repeats. The label is parsed back into the column
// id: "3" gives 3.
void NumberedBoxes::buttonStateChanged (juce::Button* button)
{
    const auto text = button->getButtonText();

    if (text != "+" && text != "-" && button->getToggleState())
        listener.onBoxSelected (text.getIntValue());
}

//==============================================================================
IOConfigurationWindow::IOConfigurationWindow (juce::AudioProcessor& processor, PluginGraph* ownerGraph)
    : juce::AudioProcessorEditor (processor), graph (ownerGraph)
{
    titleLabel.setText (processor.getName(), juce::dontSendNotification);
    makeBold (titleLabel);
    setOpaque (true);
    addAndMakeVisible (titleLabel);

    // A direction with no buses still gets a panel if one could be added. Otherwise its pointer
    // stays null, which layout code and the opposite panel must allow for.
    if (processor.getBusCount (true) > 0 || processor.canAddBus (true))
    {
        inputPanel = std::make_unique<InputOutputConfig> (*this, true);
        addAndMakeVisible (*inputPanel);
    }

    if (processor.getBusCount (false) > 0 || processor.canAddBus (false))
    {
        outputPanel = std::make_unique<InputOutputConfig> (*this, false);
        addAndMakeVisible (*outputPanel);
    }

    // Comes last because setSize triggers resized(), which places the panels made above. With
    // both, margins, title and panels need 20 + 14 + 320 = 354 of the 360 pixels; with one, 194 of
    // 200.
    setSize (400, inputPanel != nullptr && outputPanel != nullptr ? 360 : 200);
}

// Must run before an edit touches the buses. Later calls return at once, so resources are released
// only once however many edits follow, and the flag tells the destructor that it has to resume the
// processor.
void IOConfigurationWindow::pauseProcessorForChanges()
{
    auto* processor = getAudioProcessor();

    if (processor == nullptr || pausedForChanges)
        return;

    pausedForChanges = true;

    // The lock only waits for this processor's block in progress; once suspended, the
    // graph clears the node's channels without calling it, so the rest needs no lock.
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->suspendProcessing (true);
    }

    processor->releaseResources();
}

IOConfigurationWindow::~IOConfigurationWindow()
{
    auto* processor = getAudioProcessor();

    // A window that changed nothing leaves the processor running as it was.
    if (processor == nullptr || ! pausedForChanges)
        return;

    // The graph this node belongs to, not whatever project is current now. The processor
    // is prepared while suspended, outside every lock the audio thread takes (the graph
    // only clears a suspended node's channels); the rendering the graph rebuilt after each
    // change already gives the node its new channels, and the graph builds one more that
    // the audio thread swaps in at its next block.
    if (auto* owner = graph.get(); owner != nullptr && owner->graph.getSampleRate() > 0 && owner->graph.getBlockSize() > 0)
    {
        auto& g = owner->graph;
        const auto sampleRate = g.getSampleRate();
        const auto blockSize = g.getBlockSize();
        // prepareToPlay does not itself record the rate and block size in the processor, so they
        // are stored first for code that queries them while preparing.
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        processor->suspendProcessing (false);
        g.prepareToPlay (sampleRate, blockSize);
        return;
    }

    // Reached without an owning graph, or with one that has no rate or block size yet. The
    // processor then falls back on its own last values; if it was never prepared, it is only
    // resumed.
    if (processor->getSampleRate() > 0 && processor->getBlockSize() > 0)
        processor->prepareToPlay (processor->getSampleRate(), processor->getBlockSize());

    processor->suspendProcessing (false);
}

void IOConfigurationWindow::rebuildGraphRendering()
{
    // The same rate and block size: the graph prepares no node again, it only builds a
    // rendering with the nodes' present channels, swapped in by the audio thread at its
    // next block while this node is still suspended.
    if (auto* owner = graph.get(); owner != nullptr && owner->graph.getSampleRate() > 0 && owner->graph.getBlockSize() > 0)
        owner->graph.prepareToPlay (owner->graph.getSampleRate(), owner->graph.getBlockSize());
}

void IOConfigurationWindow::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void IOConfigurationWindow::resized()
{
    auto area = getLocalBounds().reduced (10);
    titleLabel.setBounds (area.removeFromTop (14));
    area.reduce (10, 0);

    if (inputPanel != nullptr)
        inputPanel->setBounds (area.removeFromTop (160));

    if (outputPanel != nullptr)
        outputPanel->setBounds (area.removeFromTop (160));
}

//==============================================================================
IOConfigurationWindow::InputOutputConfig::InputOutputConfig (IOConfigurationWindow& window, bool input)
    : owner (window), isInput (input)
{
    titleLabel.setText (isInput ? "Input Configuration" : "Output Configuration", juce::dontSendNotification);

    for (auto* label : { &titleLabel, &busNameCaption, &layoutCaption })
        makeBold (*label);

    // A click flips the toggle by itself; buttonStateChanged then compares it with the bus and
    // applies the difference.
    enabledToggle.setClickingTogglesState (true);
    layoutChooser.addListener (this);
    enabledToggle.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &layoutCaption, &layoutChooser, &enabledToggle, &titleLabel,
                                                                 &busNameCaption, &busNameText, &busBoxes })
        addAndMakeVisible (child);

    rebuildBusBoxes();
    refreshBusDetails();
}

void IOConfigurationWindow::InputOutputConfig::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void IOConfigurationWindow::InputOutputConfig::resized()
{
    // The window gives each panel 160 pixels of height. The margins leave 140, and the rows below
    // use 14 + 16 + 60 + 24 + 24 = 138.
    auto area = getLocalBounds().reduced (10);
    titleLabel.setBounds (area.removeFromTop (14));
    area.reduce (10, 0);
    area.removeFromTop (16);
    busBoxes.setBounds (area.removeFromTop (60));

    auto nameRow = area.removeFromTop (24);
    busNameCaption.setBounds (nameRow.removeFromLeft (100));
    enabledToggle.setBounds (nameRow.removeFromRight (80));
    busNameText.setBounds (nameRow);

    auto layoutRow = area.removeFromTop (24);
    layoutCaption.setBounds (layoutRow.removeFromLeft (100));
    layoutChooser.setBounds (layoutRow);
}

juce::AudioProcessor::Bus* IOConfigurationWindow::InputOutputConfig::getCurrentBusObject() const
{
    auto* processor = owner.getAudioProcessor();
    // Gives null when currentBus has no bus behind it, as on a side that has none yet but can add
    // one.
    return processor != nullptr ? processor->getBus (isInput, currentBus) : nullptr;
}

IOConfigurationWindow::InputOutputConfig* IOConfigurationWindow::InputOutputConfig::getOtherPanel() const
{
    return owner.getConfig (! isInput);
}

// Called only after the processor has accepted a change. The rendering is rebuilt before the
// notice is sent.
void IOConfigurationWindow::InputOutputConfig::busLayoutApplied()
{
    owner.rebuildGraphRendering();
    VxLib::notifyBusLayoutChanged (owner.getAudioProcessor());
}

// Both panels are rebuilt, since a new bus count on one side can change what the processor allows
// on the other.
void IOConfigurationWindow::InputOutputConfig::busCountChanged()
{
    rebuildBusBoxes();
    refreshBusDetails();

    if (auto* other = getOtherPanel())
    {
        other->rebuildBusBoxes();
        other->refreshBusDetails();
    }

    busLayoutApplied();
}

void IOConfigurationWindow::InputOutputConfig::rebuildBusBoxes()
{
    auto* processor = owner.getAudioProcessor();

    if (processor == nullptr)
        return;

    auto& header = busBoxes.getHeader();
    header.removeAllColumns();

    // Column id is bus index plus one: two buses give columns 1 and 2, followed by the plus and
    // minus columns.
    for (int i = 0; i < processor->getBusCount (isInput); ++i)
        header.addColumn ({}, i + 1, 40, 30, -1, juce::TableHeaderComponent::defaultFlags);

    header.addColumn ({}, NumberedBoxes::plusButtonColumnId, 20, 30, -1, juce::TableHeaderComponent::defaultFlags);
    header.addColumn ({}, NumberedBoxes::minusButtonColumnId, 20, 30, -1, juce::TableHeaderComponent::defaultFlags);

    // The flags are set before updateContent so that cells created there start with the right
    // state, and the selection follows once there may be a button to switch on.
    busBoxes.setAddEnabled (processor->canAddBus (isInput));
    busBoxes.setRemoveEnabled (processor->canRemoveBus (isInput));
    busBoxes.updateContent();
    busBoxes.selectBox (currentBus + 1);
}

void IOConfigurationWindow::InputOutputConfig::refreshBusDetails()
{
    auto* bus = getCurrentBusObject();

    if (bus == nullptr)
        return;

    busNameText.setText (bus->getName(), juce::dontSendNotification);

    // An item's id is its channel count, so the list can be compared with the bus count by count.
    // The first difference rebuilds it whole: with 1 and 2 listed and 1, 2 and 6 supported, counts
    // 1 to 5 match and 6 triggers the rebuild.
    for (int count = 1; count <= maxChannelCount; ++count)
    {
        const bool listed = layoutChooser.indexOfItemId (count) >= 0;
        const bool supported = ! bus->supportedLayoutWithChannels (count).isDisabled();

        if (listed != supported)
        {
            layoutChooser.clear (juce::dontSendNotification);

            for (int n = 1; n <= maxChannelCount; ++n)
                if (const auto layout = bus->supportedLayoutWithChannels (n); ! layout.isDisabled())
                    layoutChooser.addItem (layout.getDescription(), n);

            break;
        }
    }

    // The last enabled layout is shown so that a disabled bus displays what it would return to.
    // The asynchronous callback lands in comboBoxChanged, which finds the count unchanged and
    // stops there.
    layoutChooser.setSelectedId (bus->getLastEnabledLayout().size(), juce::sendNotificationAsync);
    // The toggle is usable only if the bus accepts the disabled layout; buttonStateChanged ignores
    // it otherwise.
    enabledToggle.setEnabled (bus->isLayoutSupported (juce::AudioChannelSet::disabled()));
    enabledToggle.setToggleState (bus->isEnabled(), juce::dontSendNotification);
}

void IOConfigurationWindow::InputOutputConfig::comboBoxChanged (juce::ComboBox* comboBox)
{
    auto* bus = getCurrentBusObject();

    if (comboBox != &layoutChooser || bus == nullptr)
        return;

    const int n = layoutChooser.getSelectedId();

    // An empty selection has id 0, which this range test lets through; the isDisabled() check
    // further down stops it. Selecting the present count returns here, before the processor is
    // paused.
    if (! juce::isPositiveAndNotGreaterThan (n, maxChannelCount) || n == bus->getLastEnabledLayout().size())
        return;

    const auto layout = bus->supportedLayoutWithChannels (n);

    // No layout with that many channels: nothing to apply.
    if (layout.isDisabled())
        return;

    owner.pauseProcessorForChanges();
    // An enabled bus changes at once. A disabled one stays off and only remembers the layout,
    // which the toggle later applies through getLastEnabledLayout().
    const bool applied = bus->isEnabled() ? bus->setCurrentLayout (layout)
                                          : bus->isLayoutSupported (layout) && bus->setCurrentLayoutWithoutEnabling (layout);

    if (! applied)
        return;

    if (auto* other = getOtherPanel())
        other->refreshBusDetails();

    busLayoutApplied();
}

void IOConfigurationWindow::InputOutputConfig::buttonStateChanged (juce::Button* button)
{
    auto* bus = getCurrentBusObject();

    if (button != &enabledToggle || ! enabledToggle.isEnabled() || bus == nullptr)
        return;

    const bool wanted = enabledToggle.getToggleState();

    // Hover and press changes arrive here too; without this comparison they would pause the
    // processor and apply the same layout again.
    if (bus->isEnabled() == wanted)
        return;

    owner.pauseProcessorForChanges();
    // Switching on restores the layout the bus had before: a stereo bus switched off comes back as
    // stereo.
    const bool applied = bus->setCurrentLayout (wanted ? bus->getLastEnabledLayout() : juce::AudioChannelSet::disabled());

    if (! applied)
    {
        // Puts the toggle back to match the bus, silently, so that the refused change is not tried
        // again.
        enabledToggle.setToggleState (! wanted, juce::dontSendNotification);
        return;
    }

    refreshBusDetails();

    if (auto* other = getOtherPanel())
        other->refreshBusDetails();

    busLayoutApplied();
}

void IOConfigurationWindow::InputOutputConfig::onAddBox()
{
    auto* processor = owner.getAudioProcessor();

    if (processor == nullptr || ! processor->canAddBus (isInput))
        return;

    owner.pauseProcessorForChanges();

    // A refused bus changes nothing, so the node keeps its cables.
    if (! processor->addBus (isInput))
        return;

    busCountChanged();
}

void IOConfigurationWindow::InputOutputConfig::onRemoveBox()
{
    auto* processor = owner.getAudioProcessor();

    // The last remaining bus of a direction is never removed. Checking before the pause means that
    // a click with nothing to remove leaves the processor running.
    if (processor == nullptr || processor->getBusCount (isInput) < 2 || ! processor->canRemoveBus (isInput))
        return;

    owner.pauseProcessorForChanges();

    if (! processor->removeBus (isInput))
        return;

    // removeBus takes away the last bus, which may be the selected one: with index 2 of three
    // buses selected, two remain and the index becomes 1. This has to precede busCountChanged(),
    // which selects and shows currentBus.
    currentBus = juce::jmin (currentBus, processor->getBusCount (isInput) - 1);
    busCountChanged();
}

void IOConfigurationWindow::InputOutputConfig::onBoxSelected (int columnId)
{
    if (columnId - 1 == currentBus)
        return;

    // The index is updated first because refreshBusDetails() reads the bus through it.
    currentBus = columnId - 1;
    busBoxes.selectBox (columnId);
    refreshBusDetails();
}
