#pragma once

#include "hosting/PluginGraph.h"
#include "hosting/views/NodeWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** A desktop window that shows one view of one graph node: the plug-in's own editor, the
    generic parameter editor, its program list, its bus configuration or a log of its
    parameter changes. PluginWindows makes, keeps and closes these windows; each window
    keeps its node alive while it exists and
    records its open flag and its screen place in the node's properties ("uiopen_",
    "uiLastX_", "uiLastY_" + the type name), which travel with the graph XML.

    Threads: message thread only. The graph and the PluginWindows that owns the window
    outlive it.
*/
class PluginWindows;

class PluginWindow : public juce::DocumentWindow,
                     public NodeWindow
{
public:
    using Type = PluginWindowType;

    class ProgramAudioProcessorEditor;

    PluginWindow (PluginWindows& owner, PluginGraph& graph, juce::AudioProcessorGraph::Node::Ptr node, Type type);
    ~PluginWindow() override;

    /** The window does not follow the desktop's scale. */
    float getDesktopScaleFactor() const override { return 1.0f; }
    void moved() override;
    void closeButtonPressed() override;
    void bringToFront() override { toFront (true); }
    void hideForClosing() override { setVisible (false); }
    /** A step of the content's own teardown when it has one (StepwiseTeardown). */
    bool takeApartStep() override;

    juce::AudioProcessorGraph::Node& getNode() const noexcept { return *node; }

    /** The content made for a window type: for "Normal" the plug-in's own editor, or the
        generic one when it has none. */
    static std::unique_ptr<juce::Component> createContent (PluginGraph& graph, juce::AudioProcessor& processor, Type type);

    /** Adds each listener to every plug-in window on the desktop (once: a listener already
        there is not added again), so key presses in plug-in windows reach the caller. */
    static void addKeyListenersToPluginWindows (const juce::Array<juce::KeyListener*>& listeners);

private:
    PluginWindows& owner;
    PluginGraph& graph;
    juce::AudioProcessorGraph::Node::Ptr node;

    JUCE_DECLARE_NON_COPYABLE (PluginWindow)
};

//==============================================================================
/** The program list of a processor: one row per program, named as the program is (or
    "Unnamed"), built once when the editor opens. */
class PluginWindow::ProgramAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int rowHeight = 25, width = 400, minHeight = 25, maxHeight = 400;

    explicit ProgramAudioProcessorEditor (juce::AudioProcessor& processor);

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::grey); }
    void resized() override { panel.setBounds (getLocalBounds()); }

    const juce::PropertyPanel& getPanel() const noexcept { return panel; }

    class PropertyComp : public juce::PropertyComponent,
                         private juce::AudioProcessorListener
    {
    public:
        PropertyComp (const juce::String& name, juce::AudioProcessor& processor);
        ~PropertyComp() override;

        void refresh() override {}

    private:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::AudioProcessor& owner;
        JUCE_DECLARE_NON_COPYABLE (PropertyComp)
    };

private:
    juce::PropertyPanel panel;
    JUCE_DECLARE_NON_COPYABLE (ProgramAudioProcessorEditor)
};

//==============================================================================
/** A log of a processor's parameter changes and gestures.

    Parameter callbacks arrive on any thread, the audio thread among them. They neither
    allocate nor lock: each only puts a small record (parameter index, value or gesture)
    into a fixed ring that several threads may write at once. The message thread takes the
    records on its timer, formats them into lines and shows them; when the ring is full the
    records that did not fit are counted and the log says how many were lost.

    Threads: construction, the timer, the list and destruction on the message thread; the
    parameter callbacks on any thread. The processor outlives the window.
*/
class PluginDebugWindow : public juce::AudioProcessorEditor,
                          public juce::AudioProcessorParameter::Listener,
                          public juce::ListBoxModel,
                          private juce::Timer
{
public:
    static constexpr int ringCapacity = 4096;
    static constexpr int maxLinesBeforeTrim = 400, linesAfterTrim = 300;
    static constexpr int maxNameLength = 30;
    static constexpr int updateIntervalMs = 50;

    explicit PluginDebugWindow (juce::AudioProcessor& processor);
    ~PluginDebugWindow() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    int getNumRows() override { return logLines.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void resized() override { list.setBounds (getLocalBounds()); }

    /** Takes the queued records into the log now, as the timer does. */
    void takePendingRecords();

    const juce::StringArray& getLogLines() const noexcept { return logLines; }
    juce::ListBox& getList() noexcept { return list; }

private:
    enum class Action : int { parameterChange, gestureStart, gestureEnd };

    struct Record
    {
        std::atomic<juce::uint32> sequence { 0 };
        int parameterIndex = 0;
        float value = 0.0f;
        Action action = Action::parameterChange;
    };

    void push (int parameterIndex, float value, Action action) noexcept;
    bool pop (int& parameterIndex, float& value, Action& action) noexcept;
    juce::String formatLine (int parameterIndex, float value, Action action) const;
    void timerCallback() override { takePendingRecords(); }

    juce::AudioProcessor& processor;
    juce::ListBox list { "Log", this };
    juce::StringArray logLines;
    std::unique_ptr<Record[]> ring;
    std::atomic<juce::uint32> writePosition { 0 }, readPosition { 0 };
    std::atomic<int> lostRecords { 0 };
    juce::Array<juce::AudioProcessorParameter*> watchedParameters;

    JUCE_DECLARE_NON_COPYABLE (PluginDebugWindow)
};
