/*
 * Shows one node of the plug-in graph in a window whose content depends on the window type, and
 * keeps the window's place and open state in the node's properties, where the next window of that
 * type finds them. The debug content is a parameter log in two halves: listener callbacks, which
 * may arrive on any thread, push records into a fixed ring without locking, and
 * takePendingRecords() pops them, formats them and appends them to the list. Keeping names, texts
 * and strings out of the callbacks is the point of that split.
 */
#include "hosting/views/PluginWindow.h"

#include "hosting/HostingKeys.h"
#include "hosting/views/IOConfigurationWindow.h"
#include "hosting/views/PluginWindows.h"
#include "gui/StepwiseTeardown.h"

namespace
{
// The type name is part of the key, so two windows of different types on one node keep separate
// places and open flags.
juce::Identifier nodeKey (const juce::String& prefix, PluginWindowType type)
{
    return juce::Identifier (prefix + getPluginWindowTypeName (type));
}
} // namespace

// The base classes read nodeToShow before the member takes it over by move; bases are initialised
// first.
PluginWindow::PluginWindow (PluginWindows& windows, PluginGraph& graphShown, juce::AudioProcessorGraph::Node::Ptr nodeToShow,
                            Type windowType)
    : juce::DocumentWindow (nodeToShow->getProcessor()->getName(),
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      NodeWindow (nodeToShow->nodeID, windowType),
      owner (windows),
      graph (graphShown),
      node (std::move (nodeToShow))
{
    using namespace VxLib::HostingKeys;

    setSize (400, 300);
    // The true makes the window follow its content's size, so 400 x 300 is only the starting size.
    setContentOwned (createContent (graph, *node->getProcessor(), type).release(), true);

    // Both numbers are drawn every time, so the generator's sequence does not depend on
    // which places are stored.
    auto& random = juce::Random::getSystemRandom();
    const int randomX = random.nextInt (500);
    const int randomY = random.nextInt (500);
    // A stored place wins over the random one, which lies between 0 and 499 in each direction.
    // When this call moves the window, moved() stores the place on the node.
    setTopLeftPosition ((int) node->properties.getWithDefault (nodeKey (uiLastXPrefix, type), randomX),
                        (int) node->properties.getWithDefault (nodeKey (uiLastYPrefix, type), randomY));

    // The destructor does not clear this flag, so a window deleted without its close button still
    // counts as open on the node.
    node->properties.set (nodeKey (uiopenPrefix, type), true);
    setVisible (true);
}

PluginWindow::~PluginWindow()
{
    // The content goes while the node reference still keeps the processor alive, as an editor uses
    // its processor up to its own deletion.
    clearContentComponent();
    node = nullptr;
}

std::unique_ptr<juce::Component> PluginWindow::createContent (PluginGraph& owner, juce::AudioProcessor& processor, Type type)
{
    switch (type)
    {
        case Type::Normal:
            // A processor without an editor of its own returns null here and gets the generic
            // editor at the end, the same one Type::Generic leads to.
            if (auto* editor = processor.createEditorIfNeeded())
                return std::unique_ptr<juce::Component> (editor);
            break;

        case Type::Generic:  break;
        case Type::Programs: return std::make_unique<ProgramAudioProcessorEditor> (processor);
        case Type::IO:       return std::make_unique<IOConfigurationWindow> (processor, &owner);
        case Type::Debug:    return std::make_unique<PluginDebugWindow> (processor);
    }

    return std::make_unique<juce::GenericAudioProcessorEditor> (processor);
}

void PluginWindow::moved()
{
    using namespace VxLib::HostingKeys;

    // The node is null once the destructor has released it.
    if (node == nullptr)
        return;

    node->properties.set (nodeKey (uiLastXPrefix, type), getX());
    node->properties.set (nodeKey (uiLastYPrefix, type), getY());
}

void PluginWindow::closeButtonPressed()
{
    // Only the flag changes; the stored place stays, so the window reopens where it was.
    node->properties.set (nodeKey (VxLib::HostingKeys::uiopenPrefix, type), false);
    owner.closeWindow (this);  // hides this window; it is deleted later
}

bool PluginWindow::takeApartStep()
{
    // Does at most one piece of work per call and returns true if it did, so the caller repeats it
    // until false. Content that reports two steps gives true, true, then true for the native
    // window, then false; deleting the content is left to the destructor.
    auto* content = getContentComponent();
    auto* teardown = content != nullptr ? VxLib::StepwiseTeardown::findIn (*content) : nullptr;

    if (teardown != nullptr && teardown->takeApartStep())
        return true;

    // The native window goes on a step of its own, before the content's deletion.
    if (isOnDesktop())
    {
        removeFromDesktop();
        return true;
    }

    return false;
}

void PluginWindow::addKeyListenersToPluginWindows (const juce::Array<juce::KeyListener*>& listeners)
{
    // Reaches just the plug-in windows on the desktop at this moment; one opened later needs
    // another call. Components keep plain pointers to key listeners, so a listener must be removed
    // before it is deleted.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<PluginWindow*> (desktop.getComponent (i)))
            for (auto* listener : listeners)
                window->addKeyListener (listener);
}

//==============================================================================
PluginWindow::ProgramAudioProcessorEditor::ProgramAudioProcessorEditor (juce::AudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setOpaque (true);
    addAndMakeVisible (panel);

    juce::Array<juce::PropertyComponent*> rows;
    int totalHeight = 0;

    for (int i = 0; i < p.getNumPrograms(); ++i)
    {
        auto name = p.getProgramName (i).trim();

        if (name.isEmpty())
            name = "Unnamed";

        auto* row = new PropertyComp (name, p);
        rows.add (row);
        totalHeight += row->getPreferredHeight();
    }

    // The panel takes ownership of the rows.
    panel.addProperties (rows);
    // The height follows the number of programs within the two limits; beyond maxHeight the panel
    // scrolls.
    setSize (width, juce::jlimit (minHeight, maxHeight, totalHeight));
}

PluginWindow::ProgramAudioProcessorEditor::PropertyComp::PropertyComp (const juce::String& name, juce::AudioProcessor& p)
    : juce::PropertyComponent (name, rowHeight), owner (p)
{
    // Paired with the removal in the destructor, so the processor has to outlive the row.
    owner.addListener (this);
}

PluginWindow::ProgramAudioProcessorEditor::PropertyComp::~PropertyComp()
{
    owner.removeListener (this);
}

//==============================================================================
PluginDebugWindow::PluginDebugWindow (juce::AudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), ring (new Record[(size_t) ringCapacity])
{
    // A slot whose sequence equals a write position is free for that position. This has to be set
    // up before the listeners are added below, since a callback may push at once.
    for (juce::uint32 i = 0; i < (juce::uint32) ringCapacity; ++i)
        ring[i].sequence.store (i, std::memory_order_relaxed);

    setSize (500, 200);
    addAndMakeVisible (list);

    for (auto* parameter : processor.getParameters())
    {
        parameter->addListener (this);
        // Remembered so that the destructor removes the listener from exactly these parameters,
        // whatever the processor lists by then.
        watchedParameters.add (parameter);
    }

    logLines.add ("Parameter debug log started");
    // The list counted its rows when it was given its model, before this line existed.
    list.updateContent();
    startTimer (updateIntervalMs);
}

PluginDebugWindow::~PluginDebugWindow()
{
    for (auto* parameter : watchedParameters)
        parameter->removeListener (this);

    stopTimer();
}

void PluginDebugWindow::parameterValueChanged (int parameterIndex, float newValue)
{
    push (parameterIndex, newValue, Action::parameterChange);
}

void PluginDebugWindow::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // A gesture has no value; formatLine() ignores the 0 for these actions.
    push (parameterIndex, 0.0f, gestureIsStarting ? Action::gestureStart : Action::gestureEnd);
}

void PluginDebugWindow::push (int parameterIndex, float value, Action action) noexcept
{
    // Masking replaces a modulo and needs ringCapacity to be a power of two. If it were 8,
    // position 11 would use slot 3.
    constexpr auto mask = (juce::uint32) ringCapacity - 1;
    auto position = writePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& slot = ring[position & mask];
        const auto sequence = slot.sequence.load (std::memory_order_acquire);
        // The signed difference keeps working when the 32-bit counters wrap: in a ring of 8,
        // position 0 after the wrap meets an unread slot with sequence 0xFFFFFFF9 and gets -7,
        // which still means full.
        const auto difference = (juce::int32) (sequence - position);

        if (difference == 0)
        {
            // Several threads may try for the same position and one wins. A failed exchange loads
            // the current position and the loop tries again.
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                slot.parameterIndex = parameterIndex;
                slot.value = value;
                slot.action = action;
                // Stored last and with release order, so that pop() cannot see the new sequence
                // before the three fields are written.
                slot.sequence.store (position + 1, std::memory_order_release);
                return;
            }
        }
        else if (difference < 0)
        {
            // The slot still holds a record from one round earlier, so the ring is full. The new
            // record is dropped and counted, because waiting could stall the calling thread.
            lostRecords.fetch_add (1, std::memory_order_relaxed);
            return;
        }
        else
        {
            // Another writer has already taken this position.
            position = writePosition.load (std::memory_order_relaxed);
        }
    }
}

bool PluginDebugWindow::pop (int& parameterIndex, float& value, Action& action) noexcept
{
    constexpr auto mask = (juce::uint32) ringCapacity - 1;
    const auto position = readPosition.load (std::memory_order_relaxed);
    auto& slot = ring[position & mask];

    // A record written at position 3 carries sequence 4. Anything else means the ring is empty or
    // a writer has claimed the slot and not finished; later records then wait, which keeps the
    // order. Only one thread may pop, as readPosition moves without an exchange.
    if ((juce::int32) (slot.sequence.load (std::memory_order_acquire) - (position + 1)) != 0)
        return false;

    parameterIndex = slot.parameterIndex;
    value = slot.value;
    action = slot.action;
    // Frees the slot for the next round once the fields are copied: in a ring of 8, position 3
    // leaves 11, the position that uses this slot next.
    slot.sequence.store (position + (juce::uint32) ringCapacity, std::memory_order_release);
    readPosition.store (position + 1, std::memory_order_relaxed);
    return true;
}

juce::String PluginDebugWindow::formatLine (int parameterIndex, float value, Action action) const
{
    // An index outside the list gives null, and the line then has an empty name and value text.
    auto* parameter = processor.getParameters()[parameterIndex];
    const auto name = parameter != nullptr ? parameter->getName (maxNameLength).substring (0, maxNameLength) : juce::String();

    juce::String text;

    if (action == Action::parameterChange)
        text = "\"" + (parameter != nullptr ? parameter->getText (value, 1024) : juce::String()) + "\" ("
               + juce::String (value, 4) + ")";
    else
        text = action == Action::gestureStart ? "start" : "end";

    // For parameter 3, "Gain", at 0.5 with the text "-6.0 dB", the line reads: parameter change
    // "Gain" [3]: "-6.0 dB" (0.5000). A gesture reads: gesture "Gain" [3]: start.
    return juce::String (action == Action::parameterChange ? "parameter change" : "gesture") + " \"" + name + "\" ["
           + juce::String (parameterIndex) + "]: " + text;
}

void PluginDebugWindow::takePendingRecords()
{
    int index = 0;
    float value = 0.0f;
    Action action {};
    juce::StringArray pending;

    while (pop (index, value, action))
        pending.add (formatLine (index, value, action));

    // Read and reset in one step, so records dropped meanwhile count for the next call. The line
    // comes after the batch and does not mark where the gap was.
    if (const int lost = lostRecords.exchange (0); lost > 0)
        pending.add (juce::String (lost) + " parameter changes not logged");

    if (pending.isEmpty())
        return;

    // Trimmed before the batch is added, so the log can pass maxLinesBeforeTrim by the size of a
    // batch. Only the newest linesAfterTrim lines stay.
    if (logLines.size() > maxLinesBeforeTrim)
        logLines.removeRange (0, logLines.size() - linesAfterTrim);

    logLines.addArray (pending);
    // The list has to learn the new row count before it can scroll to the last row. The repaint
    // covers rows whose text shifted through trimming.
    list.updateContent();
    list.scrollToEnsureRowIsOnscreen (logLines.size() - 1);
    list.repaint();
}

void PluginDebugWindow::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A list box may also ask for rows beyond the last line, to fill its empty area.
    if (! juce::isPositiveAndBelow (row, logLines.size()))
        return;

    g.setColour (getLookAndFeel().findColour (juce::TextEditor::textColourId));
    g.drawText (logLines[row], 0, 0, width, height, juce::Justification::centredLeft, true);
}
