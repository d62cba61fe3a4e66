#pragma once

#include "engine/pool/AudioPool.h"
#include "gui/CategoryArrangerComponent.h"
#include "gui/ComponentContainer.h"
#include "gui/DragableBox.h"
#include "gui/StyleFader.h"
#include "hosting/views/PatchBay.h"
#include "model/TriggerActionList.h"
#include "views/item/ChannelMixerArrayComponent.h"
#include "views/item/MidiNoteSelectComponent.h"
#include "views/waveform/PlayPlanActionAssociatedWaveformViewContainerAndLocaters.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

class MainEditorServices;
class MainProcessor;
class Project;

/** The item property editor: a tabbed property sheet of the one selected item (a key or a
    queue entry). Every control is a row of the arranger in one or more of nine categories,
    and the action type of the selected item chooses which categories appear as tabs.

    Each user change of a control becomes an edit of the selected mapping entry: the entry is
    replaced through the key mapping (copy, change, swap - the audio thread never sees half an
    edit), the edit is filed as an undo step (immediate for combo boxes, toggles and texts;
    deferred and joined within one second for faders, patch bays, the matrix, cue points and
    the colour), and the new value reaches the sounding voices of the item at once through the
    pool's live edits. After every edit the editor shows the entry again.

    A 500 ms timer runs the MIDI learn of the learn button (blinking while it waits).

    Threads: message thread only. The services, the processor and the project outlive the
    editor; the project may be replaced while it exists (updateLayoutForAction (true)).
*/
class QCellEditor : public VxLib::CategoryArrangerComponent,
                    public juce::ComboBox::Listener,
                    public juce::ChangeListener,
                    public juce::ActionBroadcaster,
                    public juce::Button::Listener,
                    public juce::Label::Listener,
                    public juce::Timer
{
public:
    enum Category
    {
        playback = 1,
        routing = 2,
        appearance = 3,
        waveform = 4,
        fadeOutOnly = 5,
        clickTrack = 6,
        audioInput = 7,
        triggerQueue = 8,
        midi = 9
    };

    static constexpr int tabDepth = 30;
    static constexpr int spacing = 5;
    static constexpr int rowMargin = 5;
    static constexpr int learnBlinkPeriodMs = 500;
    static constexpr int queueIdOffset = 1000;
    static constexpr int colourPopupResultId = 1234;
    static constexpr float learnDarkeningFactor = 1.4f;
    static constexpr double maxHandleSeconds = 60.0;
    static constexpr double minBpm = 0.1;
    static constexpr double maxBpm = 800.0;
    static constexpr const char* emptyHint = "Select a key or a queue entry to edit its item.";
    static constexpr const char* learnButtonText = "MIDI learn: press a key on your MIDI keyboard";
    static constexpr const char* groupLabelText = "Trigger group:";
    static constexpr const char* constantPowerText = "constant power loop cross-fade";

    /** `numChannels`: the player's output channel count (the patch bays' and the matrix's
        size). `processor` may be null (no MIDI learn). `buttonColour` is the base colour of
        the learn button. */
    QCellEditor (MainEditorServices& global, MainProcessor* processor, int numChannels,
                 const VxLib::SkinColourReference& buttonColour);
    ~QCellEditor() override;

    /** Shows the tabs that fit the selection and refreshes every shown control; with
        `discardWaveformViews` the waveform view is emptied first and rebuilt by the refresh. */
    void updateLayoutForAction (bool discardWaveformViews);

    /** Shows the selected item's value in one control (only with exactly one selected
        trigger that has an entry). */
    void refreshItemComponent (juce::Component* component);
    void updateShownItem (juce::Component* component) override { refreshItemComponent (component); }

    /** One tick of the play-position markers: the selected "Play sample" item's voices of
        the snapshot become markers in the waveform view. */
    void showPlayPositions (const std::vector<VxLib::AudioPool::PlayingVoiceInfo>& voices);

    /** The pool item id of the one selected "Play sample" item, else -1. */
    int getSelectedSampleItemId() const;

    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void timerCallback() override;

    /** The time a waveform handle stands for: the distance of two positions (fractions of a
        file of `lengthInSamples` at `sampleRate`) in seconds, limited to 0..60. */
    static double handleSeconds (double fromPosition, double toPosition, int lengthInSamples, double sampleRate);

    /** The BPM label's text of a tempo: fixed notation with eight decimals. */
    static juce::String bpmText (double bpm);

    /** The colour of the learn button while it is dark: red, green and blue divided by 1.4
        and truncated, alpha kept. */
    static juce::Colour darkerLearnColour (juce::Colour base);

    bool isLearnBlinkOn() const noexcept { return learnBlinkOn; }
    juce::Colour getLearnBaseColour() const noexcept { return learnBaseColour.getColour(); }

    /** The colour selector of the open colour popup, or null. */
    juce::ColourSelector* getColourSelector() const noexcept { return colourSelectorRef.getComponent(); }

    //==============================================================================
    // The controls, in their order of declaration (the rows' order is the constructor's).
    juce::Component::SafePointer<juce::ColourSelector> colourSelectorRef;
    std::unique_ptr<VxLib::DragableBox> colourSwatch;
    std::unique_ptr<juce::ComboBox> playModeCombo;
    std::unique_ptr<juce::ComboBox> muteGroupCombo;
    std::unique_ptr<juce::ComboBox> triggerGroupCombo;
    std::unique_ptr<juce::ComboBox> queueBehaviourCombo;
    std::unique_ptr<VxLib::StyleFader> volumeFader;
    std::unique_ptr<VxLib::StyleFader> fadeInFader;
    std::unique_ptr<VxLib::StyleFader> fadeOutFader;
    std::unique_ptr<VxLib::StyleFader> pitchFader;
    std::unique_ptr<VxLib::StyleFader> panFader;
    std::unique_ptr<VxLib::StyleFader> lowCutFader;
    std::unique_ptr<VxLib::StyleFader> highCutFader;
    std::unique_ptr<VxLib::StyleFader> preDelayFader;
    std::unique_ptr<VxLib::StyleFader> loopCrossFadeFader;
    std::unique_ptr<juce::ToggleButton> constantPowerToggle;
    std::unique_ptr<VxLib::ComponentContainer> waveformContainer;
    std::unique_ptr<VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters> waveformView;
    std::unique_ptr<VxLib::ComponentContainer> routingContainer;
    std::unique_ptr<VxLib::InOutPatchBay> routingPatchBay;
    std::unique_ptr<VxLib::ComponentContainer> matrixContainer;
    std::unique_ptr<VxLib::ChannelMixerArrayComponent<float>> matrixEditor;
    std::unique_ptr<juce::Label> fileNameLabel;
    std::unique_ptr<juce::ToggleButton> clickOnToggle;
    std::unique_ptr<juce::Label> bpmLabel;
    std::unique_ptr<VxLib::StyleFader> clickVolumeFader;
    std::unique_ptr<VxLib::StyleFader> clickOffsetFader;
    std::unique_ptr<juce::ComboBox> triggerQueueCombo;
    std::unique_ptr<juce::Label> descriptionLabel;
    std::unique_ptr<juce::ComboBox> signatureCombo;
    std::unique_ptr<juce::ComboBox> beatCombo;
    std::unique_ptr<VxLib::StyleFader> clickTrebleFader;
    std::unique_ptr<VxLib::ComponentContainer> clickRoutingContainer;
    std::unique_ptr<VxLib::InOutPatchBay> clickRoutingPatchBay;
    std::unique_ptr<juce::ToggleButton> midiOnToggle;
    std::unique_ptr<MidiNoteSelectComponent> midiNoteChooser;
    std::unique_ptr<juce::ComboBox> midiChannelCombo;
    std::unique_ptr<juce::TextButton> midiLearnButton;
    juce::Label* groupLabel = nullptr; ///< owned by the arranger

private:
    /** The selected trigger and its entry, when exactly one trigger is selected. */
    struct Selection
    {
        VxLib::Trigger trigger;
        VxLib::TriggerActionPtr entry;
        Project* project = nullptr;
    };

    /** An edit that arrives as a change message: it joins the deferred undo step, writes the
        control's value into the entry and hands it to the sounding voices. */
    struct ContinuousEdit
    {
        juce::ChangeBroadcaster* source;
        const char* description;
        std::function<void (VxLib::TriggerAction&)> write;
        std::function<void (VxLib::AudioPool&, const VxLib::Trigger&)> liveUpdate;
        bool thenCues = false;
    };

    void buildContinuousEdits();

    bool getSingleSelection (Selection& selection) const;
    VxLib::AudioPool* getPool() const;

    // Construction steps, one per group of rows.
    void addRow (juce::Component& component, const juce::String& caption, int height, int width,
                 std::initializer_list<int> categories, bool sameRow = false, bool shrinks = false);
    std::unique_ptr<VxLib::StyleFader> makeFader (VxLib::FaderScale* scale);
    void buildPlaybackRows();
    void buildWaveformAndRoutingRows();
    void buildClickTrackRows();
    void buildTriggerQueueAndMidiRows();
    void buildClickTrackFaderRows();
    void setSwatchColour (juce::Colour colour);

    /** Replaces the selected entry by a changed copy (the mapping sends its change message). */
    static bool writeEntry (Project& project, const VxLib::Trigger& trigger,
                            const std::function<void (VxLib::TriggerAction&)>& change);

    // The edits, per kind of entry point. Each returns after writing; the caller refreshes.
    void editFromCombo (juce::ComboBox* box, const Selection& selection);
    void editFromButton (juce::Button* button, const Selection& selection);
    void editFromLabel (juce::Label* label, const Selection& selection);
    /** False when the source is none of the controls that change the entry. */
    bool editFromChange (juce::ChangeBroadcaster* source, const Selection& selection);
    bool editFromCuePoint (juce::ChangeBroadcaster* source, const Selection& selection);
    void showCuePositionsOfView (const Selection& selection);
    void updateCues (Project& project, const VxLib::TriggerAction& entry);

    void openColourPopup (juce::Colour current);
    void toggleMidiLearn();
    void setLearnButtonColour (bool dark);

    void refreshFader (VxLib::Fader& fader, double value, bool minusInfinity = false);
    void refreshMatrixEditor (const VxLib::ChannelMixerArray<float>& matrix);
    void refreshTriggerQueueCombo (Project& project, int triggerQueueId);
    void refreshWaveformRow (const VxLib::TriggerAction& entry);

    std::vector<ContinuousEdit> continuousEdits;
    MainEditorServices& global;
    MainProcessor* processor;
    const int numChannels;
    VxLib::SkinColourReference learnBaseColour;
    VxLib::SkinColourReference waveformBackground, waveformRam, waveformNotInRam;
    bool learnBlinkOn = false;
    int lastCuePoolItemId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QCellEditor)
};
