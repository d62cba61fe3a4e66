/*
 * Builds the tabbed editor for the action behind the selected trigger and decides which tabs are
 * visible. The constructor registers the categories, then the build methods create each control,
 * register this editor as its listener and file it with addRow() under one or more category ids.
 * After that updateLayoutForAction() looks up the selection and shows the categories that fit its
 * action type. The controls stay owned by the editor's members; rows and containers are handed
 * their addresses. The lookups read the current project and selection on each call and keep no
 * copy.
 */
#include "views/item/QCellEditor.h"

#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/SkinColourIds.h"
#include "model/Project.h"
#include "views/editor/MainEditorServices.h"

namespace
{
using VxLib::PlayPlanAction;

constexpr juce::uint32 labelBackground = 0xff333333;
constexpr juce::uint32 swatchInitialBackground = 0xff0000ff;
constexpr int faderLabelBand = 20;
constexpr int faderKnobStyle = 2;
constexpr int containerFrameStyle = 3;

// The frequency scales' control values: 25 Hz and 32000 Hz.
constexpr double lowestFrequencyControl = 0.2677934622271218;
constexpr double highestFrequencyControl = 0.8527171419859242;

void styleEditableLabel (juce::Label& label)
{
    // Editing starts on a single or double click, and losing the focus keeps the typed text
    // instead of discarding it.
    label.setEditable (true, true, false);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (labelBackground));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::outlineColourId, juce::Colours::lightgrey);
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    // These text editor and caret colours are set on the label because it passes its colours on to
    // the editor it opens while text is being typed.
    label.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    label.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
}

// Adds the numbers first to last with consecutive ids starting at firstId. With 1, 8, 1 the ids
// equal the numbers shown, so a selected id can be used directly as the value. A combo box
// reserves id 0 for "nothing selected", so the id range must not include it.
void addNumberedItems (juce::ComboBox& box, int first, int last, int firstId)
{
    for (int i = first; i <= last; ++i)
        box.addItem (juce::String (i), firstId + i - first);
}

void addGroupItems (juce::ComboBox& box)
{
    box.addItem ("none", PlayPlanAction::groupToListId (PlayPlanAction::noGroup));
    // Only group 1 is converted to a list id and the others count up from it, so groupToListId()
    // has to give consecutive ids for consecutive groups, none of them equal to the id of "none".
    addNumberedItems (box, 1, PlayPlanAction::numGroups, PlayPlanAction::groupToListId (1));
}

// Wraps a control in a framed container with the given inset. The content belongs to a unique_ptr
// member of the editor, so it has to stay alive as long as the container uses it.
std::unique_ptr<VxLib::ComponentContainer> makeRowContainer (juce::Component& content, juce::BorderSize<int> inset)
{
    return std::make_unique<VxLib::ComponentContainer> (false, &content, false, inset, 1.0, 0.0f, 0.0f,
                                                        juce::BorderSize<int> (0), containerFrameStyle,
                                                        VxLib::SkinColourReference (VxLib::SkinColourIds::Editor_Pad_Colour),
                                                        juce::String(), juce::Justification::centredLeft);
}
} // namespace

//==============================================================================
QCellEditor::QCellEditor (MainEditorServices& globalToUse, MainProcessor* processorToUse, int numOutputChannels,
                          const VxLib::SkinColourReference& buttonColour)
    : VxLib::CategoryArrangerComponent (tabDepth, spacing,
                                        VxLib::SkinColourReference (VxLib::SkinColourIds::Tabulator_Background_Colour),
                                        emptyHint),
      global (globalToUse),
      processor (processorToUse),
      numChannels (juce::jmax (0, numOutputChannels)),
      learnBaseColour (buttonColour),
      waveformBackground (VxLib::SkinColourIds::Waveform_Background_Colour),
      waveformRam (VxLib::SkinColourIds::Waveform_Colour_RAM),
      waveformNotInRam (VxLib::SkinColourIds::Waveform_Colour_Not_In_RAM)
{
    // One table row per category, so that a single loop can register them. The id is what addRow()
    // and updateLayoutForAction() use to refer to the category, so it has to be registered before
    // either of them names it.
    struct CategoryRow
    {
        int id;
        const char* name;
        int captionColumn;
    };

    // Registration order; the tab order comes from updateLayoutForAction.
    for (const auto& c : { CategoryRow { playback, "Playback", 100 }, CategoryRow { waveform, "Waveform", 100 },
                           CategoryRow { routing, "Routing", 100 }, CategoryRow { appearance, "Appearance", 120 },
                           CategoryRow { fadeOutOnly, "Fade-out", 100 }, CategoryRow { clickTrack, "Click Track", 100 },
                           CategoryRow { triggerQueue, "Trigger Queue", 100 }, CategoryRow { audioInput, "Audio Input", 100 },
                           CategoryRow { midi, "MIDI", 80 } })
        addCategory (std::make_unique<VxLib::CategoryArrangerComponent::Category> (c.id, c.name, false, c.captionColumn));

    buildPlaybackRows();
    buildWaveformAndRoutingRows();
    buildClickTrackRows();
    buildTriggerQueueAndMidiRows();
    buildClickTrackFaderRows();
    buildContinuousEdits();

    // Has to follow the build methods: it dereferences waveformView and passes on
    // queueBehaviourCombo, both of which are created there.
    updateLayoutForAction (true);
    startTimer (learnBlinkPeriodMs);
}

QCellEditor::~QCellEditor()
{
    stopTimer();

    // The selector is a separate component that may already be gone, in which case the reference
    // gives null. If it still exists it must stop calling this editor.
    if (auto* selector = colourSelectorRef.getComponent())
        selector->removeChangeListener (this);

    // This closes the open popup menus of the whole application, not just those opened from this
    // editor.
    juce::PopupMenu::dismissAllActiveMenus();
}

//==============================================================================
void QCellEditor::addRow (juce::Component& component, const juce::String& caption, int height, int width,
                          std::initializer_list<int> categoryIds, bool sameRow, bool shrinks)
{
    // An item takes exactly six category ids. Unused slots stay 0 and ids beyond the sixth are
    // dropped, so { playback, audioInput } is passed as those two followed by four zeros.
    int ids[6] = {};
    int i = 0;

    for (int id : categoryIds)
        if (i < 6)
            ids[i++] = id;

    auto* item = addItem (std::make_unique<VxLib::CategoryArrangerComponent::Item> (&component, height, width, shrinks, caption, juce::BorderSize<int> (rowMargin),
                                                  ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]));

    // Without the break the next item added continues on the same line, so the order of the
    // addRow() calls matters here.
    if (sameRow && item != nullptr)
        item->breakAfter = false;
}

std::unique_ptr<VxLib::StyleFader> QCellEditor::makeFader (VxLib::FaderScale* scale)
{
    // The ticks are built before the fader receives the scale. Callers pass a newly created scale
    // for each fader and keep no pointer to it.
    scale->rebuildTicks();
    auto fader = std::make_unique<VxLib::StyleFader> (
        VxLib::Fader::Options (false, false, faderLabelBand, juce::Colours::white, faderKnobStyle), scale);
    fader->addChangeListener (this);
    return fader;
}

// Creates the controls of the playback tab and the two appearance rows. A control filed under
// several categories exists only once: the play mode, volume and pan rows serve both playback and
// audio input, so a change to one of them affects both tabs.
void QCellEditor::buildPlaybackRows()
{
    descriptionLabel = std::make_unique<juce::Label> ("textDescLabel", juce::String());
    styleEditableLabel (*descriptionLabel);
    descriptionLabel->addListener (this);
    addRow (*descriptionLabel, "alternative Text", 30, 300, { appearance });

    colourSwatch = std::make_unique<VxLib::DragableBox> (juce::String(), juce::String(), false, false, juce::Colours::lightgrey);
    auto& swatchLabel = colourSwatch->getLabel();
    swatchLabel.setJustificationType (juce::Justification::centredLeft);
    swatchLabel.setBorderSize (juce::BorderSize<int> (1));
    swatchLabel.setColour (juce::Label::outlineColourId, juce::Colours::white);
    swatchLabel.setColour (juce::Label::backgroundColourId, juce::Colour (swatchInitialBackground));
    colourSwatch->addChangeListener (this);
    addRow (*colourSwatch, "Colour", 25, 50, { appearance });

    fileNameLabel = std::make_unique<juce::Label>();
    addRow (*fileNameLabel, "File", 20, 700, { playback });

    playModeCombo = std::make_unique<juce::ComboBox>();
    // The item id is the play mode itself, while the order in the list comes from
    // playModeListOrder. The modes must therefore be distinct and not 0.
    for (int mode : PlayPlanAction::playModeListOrder)
        playModeCombo->addItem (PlayPlanAction::getPlayModeName (mode), mode);
    playModeCombo->addListener (this);
    addRow (*playModeCombo, "Play mode", 30, 700, { playback, audioInput });

    muteGroupCombo = std::make_unique<juce::ComboBox>();
    addGroupItems (*muteGroupCombo);
    muteGroupCombo->addListener (this);
    // The last argument keeps the line open, so the mute group, the group label and the trigger
    // group box form one line.
    addRow (*muteGroupCombo, "Mute group", 30, 100, { playback }, true);

    groupLabel = addLabel (groupLabelText, juce::String(), 30, 100, playback, juce::BorderSize<int> (rowMargin));
    // addLabel() is not given a same-line flag, so the break is cleared on the item just added.
    // This must stay directly after that call, or it would change another row.
    items.getLast()->breakAfter = false;

    triggerGroupCombo = std::make_unique<juce::ComboBox>();
    addGroupItems (*triggerGroupCombo);
    triggerGroupCombo->addListener (this);
    addRow (*triggerGroupCombo, juce::String(), 30, 100, { playback });

    queueBehaviourCombo = std::make_unique<juce::ComboBox>();
    queueBehaviourCombo->addItem ("standard", PlayPlanAction::StandardQueueBehaviour);
    queueBehaviourCombo->addItem ("trigger next item when finished", PlayPlanAction::TriggerNextWhenFinished);
    queueBehaviourCombo->addListener (this);

    using VxLib::FaderScaleMinMax;
    const VxLib::FaderScale::Value zero { 0.0, false };
    // Returns a new scale on each call, because the fade-in, fade-out and loop cross-fade faders
    // each get their own.
    const auto fadeScale = [zero] { return new FaderScaleMinMax (0.0, 60.0, 4, 3, "sec.", zero, 0.6); };
    // Widening the float literals keeps their single-precision values: the lower end is about
    // 0.1000000015 and the upper end, after adding 1.9f, about 1.99999998 rather than exactly 2.
    const auto singlePrecisionPitchMin = (double) 0.1f;

    volumeFader = makeFader (new VxLib::FaderDBScale_00_minus64dB_plus24dB());
    panFader = makeFader (new VxLib::FaderScalePan());
    preDelayFader = makeFader (new FaderScaleMinMax (0.0, 10.0, 4, 1, "sec.", zero, 1.0));
    pitchFader = makeFader (new VxLib::FaderScalePitch (singlePrecisionPitchMin, singlePrecisionPitchMin + (double) 1.9f));
    lowCutFader = makeFader (new VxLib::FaderScaleLogFrequency (lowestFrequencyControl, highestFrequencyControl, true, false));
    highCutFader = makeFader (new VxLib::FaderScaleLogFrequency (lowestFrequencyControl, highestFrequencyControl, false, true));
    fadeInFader = makeFader (fadeScale());
    fadeOutFader = makeFader (fadeScale());
    loopCrossFadeFader = makeFader (fadeScale());

    addRow (*volumeFader, "Volume", 45, 700, { playback, audioInput });
    addRow (*panFader, "Pan", 45, 700, { playback, audioInput });
    addRow (*preDelayFader, "Pre-Delay", 45, 700, { playback });
    addRow (*pitchFader, "Pitch", 45, 700, { playback });
    addRow (*lowCutFader, "Low Cut", 45, 700, { playback });
    addRow (*highCutFader, "High Cut", 45, 700, { playback });
    addRow (*fadeInFader, "Fade-in", 45, 700, { playback });
    // Also filed under fadeOutOnly, so the stop-all action is edited with the same fader as a
    // sample's fade-out.
    addRow (*fadeOutFader, "Fade-out", 45, 700, { playback, fadeOutOnly });
    addRow (*loopCrossFadeFader, "Loop X-Fade", 45, 700, { playback });

    constantPowerToggle = std::make_unique<juce::ToggleButton> (constantPowerText);
    constantPowerToggle->addListener (this);
    addRow (*constantPowerToggle, " ", 30, 300, { playback });
}

// Creates the three large views. Each sits in a framed container, and it is the container that
// becomes the row, while change messages still come from the view inside it.
void QCellEditor::buildWaveformAndRoutingRows()
{
    waveformView = std::make_unique<VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters>();
    waveformView->addChangeListener (this);
    waveformContainer = makeRowContainer (*waveformView, juce::BorderSize<int> (4, 8, 8, 8));
    // The only row that passes true for shrinks; its 600 by 2000 is by far the largest size asked
    // for.
    addRow (*waveformContainer, juce::String(), 600, 2000, { waveform }, false, true);

    routingPatchBay = std::make_unique<VxLib::InOutPatchBay> (numChannels, numChannels);
    routingPatchBay->setWireColourReference (VxLib::SkinColourReference (VxLib::SkinColourIds::Connection_Wire_Colour));
    routingPatchBay->addChangeListener (this);
    routingContainer = makeRowContainer (*routingPatchBay, juce::BorderSize<int> (2));
    // The patch bay serves samples and audio inputs alike, whereas the matrix below is filed under
    // routing only.
    addRow (*routingContainer, "Routing", 200, 300, { routing, audioInput });

    matrixEditor = std::make_unique<VxLib::ChannelMixerArrayComponent<float>> (numChannels, numChannels);
    using ValueText = VxLib::ChannelMixerArrayComponent<float>::ValueText;
    // The menu offers just these two gains, as ids 1 and 2, so a press on a cell can only switch a
    // route off or on. A matrix that arrives with another gain still shows that value.
    matrixEditor->setValueOptions (juce::Array<ValueText> { ValueText { "0", 0.0f }, ValueText { "1", 1.0f } });
    matrixEditor->addChangeListener (this);
    matrixContainer = makeRowContainer (*matrixEditor, juce::BorderSize<int> (2, 2, 4, 4));
    addRow (*matrixContainer, "Matrix", 200, 300, { routing });
}

void QCellEditor::buildClickTrackRows()
{
    clickOnToggle = std::make_unique<juce::ToggleButton> (juce::String());
    clickOnToggle->addListener (this);
    addRow (*clickOnToggle, "Click On", 30, 300, { clickTrack });

    bpmLabel = std::make_unique<juce::Label> ("clickTackBpmLabel", juce::String());
    bpmLabel->addListener (this);
    styleEditableLabel (*bpmLabel);
    addRow (*bpmLabel, "BPM", 30, 300, { clickTrack });

    signatureCombo = std::make_unique<juce::ComboBox>();
    // Ids equal the numbers 1 to 8, here and in the beat box.
    addNumberedItems (*signatureCombo, 1, 8, 1);
    signatureCombo->addListener (this);
    addRow (*signatureCombo, "Signature", 30, 50, { clickTrack });

    beatCombo = std::make_unique<juce::ComboBox>();
    addNumberedItems (*beatCombo, 1, 8, 1);
    beatCombo->addListener (this);
    addRow (*beatCombo, " ", 30, 50, { clickTrack });
}

void QCellEditor::buildTriggerQueueAndMidiRows()
{
    // Starts without items; only the listener and the row are set up here.
    triggerQueueCombo = std::make_unique<juce::ComboBox>();
    triggerQueueCombo->addListener (this);
    addRow (*triggerQueueCombo, "Trigger Queue", 30, 300, { triggerQueue });

    midiOnToggle = std::make_unique<juce::ToggleButton> (juce::String());
    midiOnToggle->addListener (this);
    addRow (*midiOnToggle, "Midi On", 30, 300, { midi });

    midiNoteChooser = std::make_unique<MidiNoteSelectComponent>();
    midiNoteChooser->addChangeListener (this);
    addRow (*midiNoteChooser, "Note", 80, 600, { midi });

    midiChannelCombo = std::make_unique<juce::ComboBox>();
    // Channels 1 to 16 use their own number as id, so anyChannel has to be an id outside that
    // range and not 0.
    midiChannelCombo->addItem ("all", VxLib::MidiNote::anyChannel);
    addNumberedItems (*midiChannelCombo, 1, 16, 1);
    midiChannelCombo->addListener (this);
    addRow (*midiChannelCombo, "Channel", 30, 80, { midi });

    midiLearnButton = std::make_unique<juce::TextButton> (learnButtonText);
    midiLearnButton->addListener (this);
    // Starts in the base colour taken from the constructor's colour reference.
    midiLearnButton->setColour (juce::TextButton::buttonColourId, learnBaseColour.getColour());
    addRow (*midiLearnButton, " ", 30, 250, { midi });
}

// Adds the remaining click track rows. They are created after the MIDI rows but still belong to
// the click track tab, because the category id and not the position in the code decides the tab.
void QCellEditor::buildClickTrackFaderRows()
{
    clickVolumeFader = makeFader (new VxLib::FaderDBScale_00_minus64dB_plus24dB());
    clickTrebleFader = makeFader (new VxLib::FaderScaleLogFrequency (lowestFrequencyControl, highestFrequencyControl, false, true));
    clickOffsetFader = makeFader (new VxLib::FaderScaleMinMax (0.0, 2.0, 0, 1, "sec.", { 0.0, false }, 1.0));

    addRow (*clickVolumeFader, "Click Volume", 45, 700, { clickTrack });
    addRow (*clickTrebleFader, "Treble", 45, 700, { clickTrack });
    addRow (*clickOffsetFader, "Offset", 45, 700, { clickTrack });

    // One input, the click itself, against all output channels; the sample routing uses the
    // channel count on both sides.
    clickRoutingPatchBay = std::make_unique<VxLib::InOutPatchBay> (1, numChannels);
    clickRoutingPatchBay->setWireColourReference (VxLib::SkinColourReference (VxLib::SkinColourIds::Connection_Wire_Colour));
    clickRoutingPatchBay->addChangeListener (this);
    clickRoutingContainer = makeRowContainer (*clickRoutingPatchBay, juce::BorderSize<int> (2));
    addRow (*clickRoutingContainer, "Routing", 200, 300, { clickTrack });
}

//==============================================================================
bool QCellEditor::getSingleSelection (Selection& selection) const
{
    // Returns true whenever exactly one trigger is selected, even if no project is open or the
    // trigger has no action. In the first case the entry keeps the value it came with, so callers
    // pass a fresh Selection and test the entry for null before using it.
    const auto& selected = global.getSelection();

    if (selected.size() != 1)
        return false;

    selection.trigger = VxLib::Trigger::fromTriggerId (selected.getFirst());
    selection.project = global.getProject();

    if (selection.project != nullptr)
        selection.entry = selection.project->getKeyMapping().findActionForTrigger (selection.trigger);

    return true;
}

VxLib::AudioPool* QCellEditor::getPool() const
{
    auto* project = global.getProject();
    // Without a project there is no pool, so callers have to expect null.
    return project != nullptr ? ProjectAudioPoolAdapter::getEnginePool (project->getAudioPool()) : nullptr;
}

int QCellEditor::getSelectedSampleItemId() const
{
    Selection selection;

    // Gives -1 for no selection, several selected triggers, an unassigned trigger or an action
    // other than playing a sample. The entry is tested before its action type is read, so the
    // order of the conditions matters.
    if (! getSingleSelection (selection) || selection.entry == nullptr
        || selection.entry->action.atype != PlayPlanAction::PlaySampleAction)
        return -1;

    return selection.entry->action.codeNum;
}

void QCellEditor::showPlayPositions (const std::vector<VxLib::AudioPool::PlayingVoiceInfo>& voices)
{
    // The sample id is looked up anew on each call, so the positions follow a changed selection
    // without any extra notification.
    waveformView->showPlayPositions ({ getSelectedSampleItemId(), voices, this });
}

void QCellEditor::updateLayoutForAction (bool discardWaveformViews)
{
    // Done before the selection is examined, so the old views are dropped even when no tab will be
    // shown afterwards.
    if (discardWaveformViews)
        waveformView->clearViews();

    // True for no selected trigger and for one, false from two upwards. The repaint below is
    // requested only when this flips: going from one to two triggers repaints, going from two to
    // three does not.
    const bool showHint = global.getSelection().size() < 2;

    if (hintShown != showHint)
    {
        hintShown = showHint;
        repaint();
    }

    // Stays empty for no selection, several triggers, an unassigned trigger or an action type not
    // listed below, and then no category is made visible.
    juce::Array<int> tabs;
    Selection selection;

    if (getSingleSelection (selection) && selection.entry != nullptr)
    {
        // The order within each list is the order of the tabs. A new action type needs a case
        // here, otherwise it falls to the default and gets no tabs.
        switch (selection.entry->action.atype)
        {
            case PlayPlanAction::PlaySampleAction:     tabs = { playback, waveform, routing, clickTrack, appearance, midi }; break;
            case PlayPlanAction::StopAllFadeOutAction: tabs = { fadeOutOnly, midi }; break;
            case PlayPlanAction::AudioInAction:        tabs = { audioInput, appearance, midi }; break;
            case PlayPlanAction::MetronomeAction:      tabs = { clickTrack, midi }; break;
            case PlayPlanAction::TriggerQueueAction:   tabs = { triggerQueue, appearance, midi }; break;
            default: break;
        }
    }

    setVisibleCategories (tabs, false);

    // Kept current although no tab shows it.
    refreshItemComponent (queueBehaviourCombo.get());
}
