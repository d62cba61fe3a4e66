#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PluginGraph;

/** A one-row table of buttons: one numbered box per bus (column id = bus index + 1), a
    "+" box (column 128) to add a bus and a "-" box (column 129) to remove one. The bus
    boxes form one radio group. Message thread only. */
class NumberedBoxes : public juce::TableListBox,
                      public juce::TableListBoxModel,
                      public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onAddBox() = 0;
        virtual void onRemoveBox() = 0;
        virtual void onBoxSelected (int columnId) = 0;
    };

    static constexpr int plusButtonColumnId = 128, minusButtonColumnId = 129;

    NumberedBoxes (Listener& listener, bool canAdd, bool canRemove);

    void setAddEnabled (bool shouldBeEnabled);
    void setRemoveEnabled (bool shouldBeEnabled);
    /** Switches the box of the column on, without notification, when the table has it. */
    void selectBox (int columnId);

    /** The button shown in a column, or null. */
    juce::TextButton* getButton (int columnId) const;

    /** Box colour of a bus column: green with its hue turned by column id / 5. */
    static juce::Colour boxColour (int columnId);

    int getNumRows() override { return 1; }
    void paintRowBackground (juce::Graphics& g, int, int, int, bool) override { g.fillAll (juce::Colour (128, 128, 128)); }
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;

    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button* button) override;

private:
    Listener& listener;
    bool canAdd, canRemove;
    int selectedColumn = 0;  // for boxes made after the selection

    JUCE_DECLARE_NON_COPYABLE (NumberedBoxes)
};

/** The bus configuration editor of one processor: for inputs and outputs separately, the
    buses as numbered boxes with "+" and "-", and for the selected bus its name, a chooser of
    its channel layout and an "Enabled" switch.

    Opening the window changes nothing: the processor keeps running. The first change it
    applies suspends the processor (waiting at most for the processor's block in progress)
    and releases its resources; after each applied change the graph builds a rendering with
    the node's new channels, which the audio thread swaps in at its next block. When a
    window that changed something closes, the processor is prepared with its graph's sample
    rate and block size outside every lock the audio thread takes and resumes; the audio
    callback never waits for a prepare. Without a graph (or one never prepared) the
    processor resumes as it was prepared before. After every change the processor accepted,
    VxLib::notifyBusLayoutChanged runs with the processor (the environment window then
    removes the node's cables); a refused change calls nothing.

    Threads: message thread only. The processor outlives the window; the graph is watched.
*/
class IOConfigurationWindow : public juce::AudioProcessorEditor
{
public:
    class InputOutputConfig;

    static constexpr int maxChannelCount = 35;

    IOConfigurationWindow (juce::AudioProcessor& processor, PluginGraph* ownerGraph);
    ~IOConfigurationWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    InputOutputConfig* getConfig (bool isInput) const noexcept { return isInput ? inputPanel.get() : outputPanel.get(); }
    /** Called before each bus change is tried: suspends the processor the first time. */
    void pauseProcessorForChanges();
    bool isPausedForChanges() const noexcept { return pausedForChanges; }
    /** After an applied change, while the processor is suspended. */
    void rebuildGraphRendering();
    juce::AudioProcessor* getProcessor() const noexcept { return getAudioProcessor(); }

private:
    juce::Label titleLabel { "title" };
    std::unique_ptr<InputOutputConfig> inputPanel, outputPanel;
    juce::WeakReference<PluginGraph> graph;
    bool pausedForChanges = false;

    JUCE_DECLARE_NON_COPYABLE (IOConfigurationWindow)
};

/** One direction's panel of the bus configuration editor. */
class IOConfigurationWindow::InputOutputConfig : public juce::Component,
                                                 public juce::ComboBox::Listener,
                                                 public juce::Button::Listener,
                                                 public NumberedBoxes::Listener
{
public:
    InputOutputConfig (IOConfigurationWindow& owner, bool isInput);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button* button) override;

    void onAddBox() override;
    void onRemoveBox() override;
    void onBoxSelected (int columnId) override;

    void rebuildBusBoxes();
    void refreshBusDetails();

    int getCurrentBus() const noexcept { return currentBus; }
    NumberedBoxes& getBusBoxes() noexcept { return busBoxes; }
    juce::ComboBox& getLayoutChooser() noexcept { return layoutChooser; }
    juce::ToggleButton& getEnabledToggle() noexcept { return enabledToggle; }
    juce::Label& getBusNameText() noexcept { return busNameText; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }

private:
    juce::AudioProcessor::Bus* getCurrentBusObject() const;
    InputOutputConfig* getOtherPanel() const;
    void busLayoutApplied();
    /** After a bus was added or removed: both panels show the buses again, then the notice. */
    void busCountChanged();

    IOConfigurationWindow& owner;
    juce::Label titleLabel { "ioLabel" }, busNameText, busNameCaption { "nameLabel", "Bus Name:" },
        layoutCaption { "layoutLabel", "Channel Layout:" };
    juce::ToggleButton enabledToggle { "Enabled" };
    juce::ComboBox layoutChooser;
    NumberedBoxes busBoxes { *this, false, false };
    bool isInput;
    int currentBus = 0;

    JUCE_DECLARE_NON_COPYABLE (InputOutputConfig)
};
