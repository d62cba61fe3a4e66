/*
 * Lets the user edit one analyser configuration on tabbed pages. The constructor builds the
 * controls of all pages, tags each with its page number and binds it to the configuration through
 * controlRows, a table of read and write functions. A user action runs from the listener callbacks
 * through controlChanged to the row's write function; a change message from the configuration or
 * the tab bar runs updateFromConfiguration, which fills the controls, shows those that apply and
 * lays them out. ColourBox and PresetSelector reach the same configuration through the panel, so
 * the panel must still be whole when they are destroyed.
 */
#include "analyser/setup/SpectrumSetupComponent.h"

#include "analyser/AnalyzerLimits.h"

#include "foundation/IdentifierKeys.h"
#include "foundation/SkinColourIds.h"
#include "gui/ComboBoxSkinColours.h"
#include "gui/SkinFunctions.h"

#include <cmath>

namespace VxLib
{
namespace
{
// Indexed by Page. The presets page has to stay entry 0, because the constructor leaves it out by
// starting its tab loop at 1.
const char* const pageNames[] = { "Presets", "Resolution", "Peaks", "Hold", "RMS", "Channels", "Display", "Other" };

juce::String channelText (int id)
{
    // Ids count from one: 1 gives "1 Left", 2 gives "2 Right" and 3 just "3".
    return juce::String (id) + (id == 1 ? " Left" : id == 2 ? " Right" : "");
}

void fillChannelCombo (juce::ComboBox& combo)
{
    // The id is the zero-based channel plus one, since a combo box uses id 0 for "nothing
    // selected". The bindings add and subtract that one.
    for (int id = 1; id <= 8; ++id)
        combo.addItem (channelText (id), id);
}

void setRange (juce::Slider& s, double lo, double hi, double step)
{
    s.setRange (lo, hi, step);
}

// Stands for the stored bandwidth -1. It lies outside the real bandwidth ids, which run from 1 to
// 32.
constexpr int autoBandwidthId = 1000;

/** What a bound control shows as a number: a slider's value, a combo box's item id, a
    toggle's state as 0 or 1 (a two-value slider has none). */
double shownValue (const juce::Component& c)
{
    if (auto* combo = dynamic_cast<const juce::ComboBox*> (&c))
        return combo->getSelectedId();

    // A two-value slider has a minimum and a maximum instead of one value; rangeChanged reads
    // these itself, so the 0 returned here is not used for it.
    if (auto* slider = dynamic_cast<const juce::Slider*> (&c))
        return slider->isTwoValue() ? 0.0 : slider->getValue();

    if (auto* button = dynamic_cast<const juce::Button*> (&c))
        return button->getToggleState() ? 1.0 : 0.0;

    return 0.0;
}

void show (juce::Component& c, double value, juce::NotificationType notification)
{
    // The counterpart of shownValue: a number read from the configuration goes back into the
    // control in the same form. The notification decides whether the control's listeners hear of
    // it.
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
        combo->setSelectedId ((int) value, notification);
    else if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        slider->setValue (value, notification);
    else if (auto* button = dynamic_cast<juce::Button*> (&c))
        button->setToggleState (value != 0.0, notification);
}

/** The stored list with one entry set; a list too short for it is padded with the value
    every missing entry reads. */
juce::Array<int> withEntry (const DefaultedIntArray& list, int index, int value)
{
    // Works on a copy; the caller stores the result as a whole.
    auto values = list.elements;

    // Runs until the list holds index + 1 entries. With {5}, index 2 and value 7 it adds two
    // fillers and the result is {5, missing, 7}. Without the padding, Array::set would append the
    // value behind the 5, at the wrong position.
    while (values.size() <= index)
        values.add (list.missing);

    values.set (index, value);
    return values;
}

// Shortest general form with up to six significant digits, as printf's %g.
juce::String shortNumber (double v)
{
    char buffer[32];
    // -90 gives "-90" and -12.5 gives "-12.5". The longest %g result, with sign and exponent, fits
    // well into the 32 characters.
    std::snprintf (buffer, sizeof (buffer), "%g", v);
    return buffer;
}
} // namespace

//==============================================================================
SpectrumSetupComponent::ColourBox::ColourBox (SpectrumSetupComponent& o, int index)
    : owner (o), channelIndex (index)
{
}

SpectrumSetupComponent::ColourBox::~ColourBox()
{
    // The picker exists only once the box has been clicked, so there may be nothing to take down.
    if (colourSelector != nullptr)
    {
        // The picker may be showing inside a menu: close every menu before it goes.
        juce::PopupMenu::dismissAllActiveMenus();
        // Unregistered before the picker is destroyed, so that no late change message reaches a
        // box that is going away.
        colourSelector->removeChangeListener (this);
        colourSelector.reset();
    }
}

void SpectrumSetupComponent::ColourBox::setChannelIndex (int index)
{
    // updateFromConfiguration calls this for each row at each refresh, so an unchanged index must
    // not cost a repaint.
    if (index != channelIndex)
    {
        channelIndex = index;
        repaint();
    }
}

juce::Colour SpectrumSetupComponent::ColourBox::getChannelColour() const
{
    auto& config = owner.getConfiguration();
    // The lock covers fetching the list, so it is not read in the middle of a change made under
    // the same lock.
    const juce::ScopedLock sl (config.lock);
    const auto colours = config.getChannelColours();
    // A channel beyond the stored list shows as opaque black; changeListenerCallback extends the
    // list once a colour is picked.
    return juce::isPositiveAndBelow (channelIndex, colours.size()) ? colours.getUnchecked (channelIndex)
                                                                   : juce::Colour (0xff000000);
}

void SpectrumSetupComponent::ColourBox::paint (juce::Graphics& g)
{
    // The box keeps no colour of its own. It asks the configuration at each paint, so a repaint is
    // enough to show a change.
    g.fillAll (getChannelColour());
}

void SpectrumSetupComponent::ColourBox::mouseDown (const juce::MouseEvent&)
{
    openColourMenu();
}

void SpectrumSetupComponent::ColourBox::openColourMenu()
{
    // Created at the first click and kept in a member, because the menu opens asynchronously and
    // shows the picker without owning it. The picker has to outlive this call.
    if (colourSelector == nullptr)
    {
        colourSelector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourspace, 4, 7);
        colourSelector->addChangeListener (this);
    }

    // Starts the picker at the stored colour. If that differs from the picker's last colour, a
    // change message follows and changeListenerCallback stores the same colour again.
    colourSelector->setCurrentColour (getChannelColour(), juce::sendNotification);

    juce::PopupMenu menu;
    // The last argument keeps a click in the picker from choosing the item and closing the menu,
    // so several colours can be tried in a row.
    menu.addCustomItem (1, *colourSelector, 300, 300, false);
    // forComponent holds the box by a safe pointer, so the callback gets no dangling pointer if
    // the box is deleted while the menu is open.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        juce::ModalCallbackFunction::forComponent (colourMenuClosed, this));
}

void SpectrumSetupComponent::ColourBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Change messages arrive some time after the change itself, so the picker is checked before it
    // is asked for its colour.
    if (colourSelector == nullptr)
        return;

    auto& config = owner.getConfiguration();
    // The alpha is forced to full, so the stored channel colour is opaque whatever the picker
    // returns.
    const auto argb = colourSelector->getCurrentColour().withAlpha ((juce::uint8) 0xff).getARGB();

    {
        // One lock spans reading, padding and writing; otherwise a change in between could be
        // overwritten by the older list. The lock is re-entrant, so calls that take it again on
        // this thread do not block.
        const juce::ScopedLock sl (config.lock);
        auto colours = config.getChannelColours();

        // A short stored list is padded with the initial colours so the choice is kept.
        if (channelIndex >= colours.size())
        {
            const auto& initial = SpectrumAnalyzerConfiguration::getInitialChannelColours();

            // The index wraps, so a long list repeats the initial colours. With one stored colour
            // and channelIndex 3, entries 1, 2 and 3 are added.
            for (int i = colours.size(); i <= channelIndex; ++i)
                colours.add (initial[i % initial.size()]);

            config.setChannelColours (colours);
        }

        // Comes after the padding, when an entry for channelIndex is sure to exist.
        config.setChannelColour (channelIndex, argb);
    }

    repaint();
}

//==============================================================================
SpectrumSetupComponent::PresetSelector::PresetSelector (SpectrumSetupComponent& o, const juce::String& name)
    : PresetBox ("Spectrum Analyzer"), ownerPanel (o), ownerName (name)
{
    // Configuration changes are how this selector learns that the active preset no longer matches
    // what was loaded.
    ownerPanel.getConfiguration().addChangeListener (this);
}

SpectrumSetupComponent::PresetSelector::~PresetSelector()
{
    ownerPanel.getConfiguration().removeChangeListener (this);
}

SpectrumAnalyzerConfigurationSharedProperties::SpectrumAnalyzerProperties& SpectrumSetupComponent::PresetSelector::openStore()
{
    // The store is shared by the whole process, and another panel may have turned it to a
    // different owner since the last call. Each access therefore names the owner again;
    // openForOwner returns at once when nothing changed.
    store->openForOwner (ownerName);
    return *store;
}

int SpectrumSetupComponent::PresetSelector::getNumPresets() { return openStore().getNumPresets(); }
// Path and name are the same text, because the store's list has no folders.
juce::String SpectrumSetupComponent::PresetSelector::getPresetPath (int index) { return openStore().getPresetNameAt (index); }
juce::String SpectrumSetupComponent::PresetSelector::getPresetName (int index) { return openStore().getPresetNameAt (index); }
bool SpectrumSetupComponent::PresetSelector::isFactoryPreset (int index) { return openStore().isFactoryPresetAt (index); }

juce::String SpectrumSetupComponent::PresetSelector::getPresetGroup (int index)
{
    // User presets get an empty group name.
    return isFactoryPreset (index) ? "Factory Presets" : juce::String();
}

juce::String SpectrumSetupComponent::PresetSelector::getActivePresetName()
{
    return ownerPanel.getConfiguration().getActivePresetName();
}

void SpectrumSetupComponent::PresetSelector::setActivePresetName (const juce::String& name)
{
    ownerPanel.getConfiguration().setActivePresetName (name);
}

bool SpectrumSetupComponent::PresetSelector::isActivePresetModified()
{
    return ownerPanel.getConfiguration().isActivePresetModified();
}

void SpectrumSetupComponent::PresetSelector::setActivePresetModified (bool modified)
{
    ownerPanel.getConfiguration().setActivePresetModified (modified);
}

void SpectrumSetupComponent::PresetSelector::loadPreset (int index)
{
    auto& config = ownerPanel.getConfiguration();
    // The tree is a counted reference to the preset's node, so it stays valid for the rest of this
    // method.
    const auto preset = openStore().getPresetAt (index);
    const bool keepRange = ownerPanel.shouldKeepDisplayRangeOnPresetLoad();
    // The range has to be read before the restore, which may replace it with the preset's own.
    const float minDb = config.getDisplayMinDb();
    const float maxDb = config.getDisplayMaxDb();

    // An index out of range gives an invalid tree, and the configuration is then left as it is.
    if (preset.isValid())
        config.restoreFromValueTree (preset, false);

    if (keepRange)
    {
        // Written after the restore so that the old range wins. For example, a shown range of -60
        // to 0 is still there after loading a preset that stores -90 to 10.
        config.setProperty (Keys::DisplayMinDb, (double) minDb);
        config.setProperty (Keys::DisplayMaxDb, (double) maxDb);
    }
}

void SpectrumSetupComponent::PresetSelector::deletePreset (int index)
{
    openStore().deletePresetAt (index);
}

PresetBox::SaveAnswer SpectrumSetupComponent::PresetSelector::savePreset (juce::String& name, const juce::String&)
{
    auto& config = ownerPanel.getConfiguration();
    // Declared outside the block so that the lock is held only while copying. addPreset encodes
    // the list and writes it to the settings, which should not happen under the configuration's
    // lock.
    juce::ValueTree copy;
    {
        const juce::ScopedLock sl (config.lock);
        copy = config.copyState();
    }

    // The false marks a user preset: it goes in front of the factory presets and is written at
    // once.
    openStore().addPreset (copy, name, false);
    return { true, name };
}

void SpectrumSetupComponent::PresetSelector::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Once the flag is set, further changes do nothing here. Dragging a slider therefore asks for
    // one refresh of the selector and not for one at each step.
    if (! isActivePresetModified())
    {
        setActivePresetModified (true);
        triggerAsyncUpdate();
    }
}

//==============================================================================
SpectrumSetupComponent::SpectrumSetupComponent (SpectrumAnalyzerConfiguration& configuration, const juce::String& ownerName,
                                                bool keepRange, bool withPresetsPage,
                                                SpectrumAnalyzerWorkModeModificator* hook)
    : config (configuration),
      workModeHook (hook != nullptr ? hook : &defaultWorkModeHook),
      keepDisplayRangeOnPresetLoad (keepRange)
{
    // Both references must exist before applySkinColours runs near the end of the constructor,
    // since it reads their colours without a check.
    buttonColour = std::make_unique<SkinColourReference> (SkinColourIds::Spectrum_Display_Setup_Button);
    buttonTextColour = std::make_unique<SkinColourReference> (SkinColourIds::Spectrum_Display_Setup_Button_Text);

    addAndMakeVisible (tabBar);

    // A page's number is its tab index plus one. With the presets page, Presets is 1 and
    // Resolution 2. Without it, Resolution moves to tab 0 and gets number 1, while the presets
    // page gets 999, which no tab reaches.
    for (int p = 0; p < numPages; ++p)
        pageNumbers[p] = withPresetsPage ? p + 1 : (p == presetsPage ? 999 : p);

    for (int p = withPresetsPage ? 0 : 1; p < numPages; ++p)
        tabBar.addTab (pageNames[p], juce::Colour (0xffd3d3d3), -1);

    // Choosing a tab comes back through changeListenerCallback, which refreshes the whole panel
    // and so switches the page.
    tabBar.addChangeListener (this);
    tabBar.setCurrentTabIndex (0, true);
    tabBar.getProperties().set (Keys::QLayout_Shrinkable, false);

    // Built even when the presets page is left out, because resized uses it without a null check.
    // Its group 999 then keeps it hidden.
    presetSelector = std::make_unique<PresetSelector> (*this, ownerName);
    addAndMakeVisible (*presetSelector);
    presetSelector->getProperties().set (Keys::QLayout_Group, pageNumbers[presetsPage]);

    // Channels
    viewCombo.addItem ("Show Multiple Channels (Overlay)", 1);
    // The ids are the stored combiner modes, hence 1 and 3. An unavailable maximum mode stays in
    // the list, disabled and with the hook's explanation, so a stored 3 still shows a text.
    viewCombo.addItem ("Show Maximum" + (workModeHook->isShowMaximumAvailable() ? juce::String() : workModeHook->getShowMaximumUnavailableText()), 3);
    viewCombo.setItemEnabled (3, workModeHook->isShowMaximumAvailable());
    addControl (viewCombo, channelsPage);
    addLabel ("Number of Input Channels")->getProperties().set (Keys::QLayout_Group, pageNumbers[channelsPage]);
    addControl (channelCountCombo, channelsPage);

    // Rows for eight channels are built once; updateFromConfiguration shows as many as the
    // configuration has input channels. Row k has array index k - 1.
    for (int k = 1; k <= 8; ++k)
    {
        channelCountCombo.addItem (juce::String (k), k);

        auto* box = colourBoxes.add (new ColourBox (*this, k - 1));
        box->setSize (15, 26);
        addControl (*box, channelsPage);

        auto* mode = modeCombos.add (new juce::ComboBox());
        // These ids are stored as they are, unlike the channel ids of the input and partner boxes,
        // which are one higher than the stored channel.
        mode->addItem ("Channel", 1);
        mode->addItem ("Mid", 2);
        mode->addItem ("Side", 3);
        addControl (*mode, channelsPage);

        auto* input = inputCombos.add (new juce::ComboBox());
        fillChannelCombo (*input);
        addControl (*input, channelsPage);

        auto* partner = partnerCombos.add (new juce::ComboBox());
        fillChannelCombo (*partner);
        addControl (*partner, channelsPage);
    }

    // Resolution, first part
    addLabel ("Type")->getProperties().set (Keys::QLayout_Group, pageNumbers[resolutionPage]);
    analyserTypeCombo.addItem ("FFT Analyzer", 1);
    analyserTypeCombo.addItem ("Analog Band Analyzer", 2);
    addControl (analyserTypeCombo, resolutionPage);

    // The pointer is kept because this label must be hidden along with its combo box when the band
    // analyser is chosen. For a label, addControl only sets the page tag.
    fftSizeLabel = addLabel ("FFT-Size");
    addControl (*fftSizeLabel, resolutionPage);
    // The id itself is stored and the size is 2 to the power id - 1: id 2 gives 2 points, id 11
    // gives 1024 and id 15 gives 16384.
    for (int id = 2; id <= 15; ++id)
        fftSizeCombo.addItem (juce::String (1 << (id - 1)) + " Points", id);
    addControl (fftSizeCombo, resolutionPage);

    windowLabel = addLabel ("FFT Window Type");
    addControl (*windowLabel, resolutionPage);
    // The window ids go into the configuration unchanged. Renumbering them would change the
    // meaning of settings already stored.
    windowCombo.addItem ("Blackman", 1);
    windowCombo.addItem ("Blackman Harris", 11);
    windowCombo.addItem ("Hann", 12);
    windowCombo.addItem ("Hamming", 13);
    windowCombo.addItem ("Rectangular", 20);
    addControl (windowCombo, resolutionPage);

    bandsLabel = addLabel ("Bands Per Octave");
    addControl (*bandsLabel, resolutionPage);
    // The id is the number of bands. 1 is offered without asking the hook; from 3 on the hook
    // decides whether the item is enabled and may supply a suffix for its text.
    for (int id : { 1, 3, 4, 6, 8, 12, 16, 24, 32 })
    {
        juce::String suffix;
        const bool available = id < 3 || workModeHook->isBandsPerOctaveAvailable (id, suffix);
        bandsCombo.addItem (juce::String (id) + (id >= 3 ? suffix : juce::String()), id);
        bandsCombo.setItemEnabled (id, available);
    }
    addControl (bandsCombo, resolutionPage);

    bandwidthLabel = addLabel ("Bandwidth");
    addControl (*bandwidthLabel, resolutionPage);
    bandwidthCombo.addItem ("auto", autoBandwidthId);
    bandwidthCombo.addItem (" 1 Octave", 1);
    // The id is the divisor of the octave, so 8 stands for 1/8 octave, and it is stored as such.
    for (int id : { 3, 4, 6, 8, 12, 16, 24, 32 })
        bandwidthCombo.addItem (" 1/" + juce::String (id) + " Octave", id);
    addControl (bandwidthCombo, resolutionPage);

    steepnessLabel = addLabel ("Filter Band Steepness");
    addControl (*steepnessLabel, resolutionPage);
    // Ids 1 to 3 are the stored steepness. Another stored value gets its own item in
    // updateFromConfiguration.
    steepnessCombo.addItem ("Low - Quick Response", 1);
    steepnessCombo.addItem ("Mid - Mid Response", 2);
    steepnessCombo.addItem ("High - Slow Response", 3);
    addControl (steepnessCombo, resolutionPage);

    addAndMakeVisible (intervalLabel);
    addControl (intervalLabel, resolutionPage);
    timeUnitCombo.addItem ("Milliseconds", 1);
    timeUnitCombo.addItem ("Window Size", 2);
    addControl (timeUnitCombo, resolutionPage);
    for (int id : { 1, 2, 3, 4, 5, 6, 7, 8, 16, 32, 64, 128, 256, 512, 1024 })
        divisorCombo.addItem ("1/" + juce::String (id) + " FFT-Window", id);
    addControl (divisorCombo, resolutionPage);
    timeSlider.setRange (25.0, 500.0, 1.0);
    // A skew below 1 gives the low end more of the slider's length, where a millisecond matters
    // most: 25 ms is 40 frames a second, 500 ms only 2.
    timeSlider.setSkewFactor (0.4);
    addControl (timeSlider, resolutionPage);

    // Display, first part
    addControl (*addLabel ("Display Magnitude Range"), displayPage);
    addControl (levelSummaryLabel, displayPage);
    // The limits come from the configuration, and rangeChanged tests against the same lower limit
    // when it widens a range.
    rangeSlider.setRange (config.minimumDisplayDb, config.maximumDisplayDb, 1.0);
    addControl (rangeSlider, displayPage);
    addControl (*addLabel ("Auto Adjust Visible Range"), displayPage);
    addControl (autoAdjustToggle, displayPage);

    // Resolution, speeds
    setRange (attackSlider, 0.1, 96.0, 0.1);
    addControl (attackSlider, resolutionPage);
    addControl (*addLabel ("Release Speed (dB/s)"), resolutionPage);
    // Ticked means a stored release speed of 0, which the slider cannot show because it starts at
    // 0.1. Ticking writes 0 and clearing writes 12; updateFromConfiguration hides the slider while
    // the speed is 0.
    addControl (releaseToggle, resolutionPage);
    setRange (releaseSlider, 0.1, 96.0, 0.1);
    addControl (releaseSlider, resolutionPage);

    // Hold
    addControl (*addLabel ("Hold"), holdPage);
    addControl (holdToggle, holdPage);
    addControl (*addLabel ("Hold Time (sec.)"), holdPage);
    setRange (holdTimeSlider, 0.1, 10.0, 0.1);
    addControl (holdTimeSlider, holdPage);
    addControl (*addLabel ("Hold Release Speed (dB/s)"), holdPage);
    setRange (holdReleaseSlider, AnalyzerLimits::minHoldSpeed, AnalyzerLimits::maxHoldSpeed, 0.1);
    addControl (holdReleaseSlider, holdPage);

    // RMS
    rmsNoteLabel.setText ("RMS only available for Analog Band Analyzer", juce::dontSendNotification);
    addControl (rmsNoteLabel, rmsPage);
    rmsLabel = addLabel ("RMS");
    addControl (*rmsLabel, rmsPage);
    addControl (rmsToggle, rmsPage);
    rmsIntegrationLabel = addLabel ("RMS Integration (dB/s)");
    addControl (*rmsIntegrationLabel, rmsPage);
    setRange (rmsSlider, AnalyzerLimits::minRmsIntegration, AnalyzerLimits::maxRmsIntegration, 0.1);
    addControl (rmsSlider, rmsPage);
    addControl (sineToggle, rmsPage);

    // Other, first part
    addControl (*addLabel ("Frequency Response"), otherPage);
    addControl (pinkNoiseToggle, otherPage);
    addControl (*addLabel ("Slope dB/Octave"), otherPage);
    setRange (slopeSlider, -AnalyzerLimits::maxTilt, AnalyzerLimits::maxTilt, 0.01);
    addControl (slopeSlider, otherPage);

    // Peaks
    addControl (*addLabel ("max. Number"), peaksPage);
    setRange (peakCountSlider, 0.0, 10.0, 1.0);
    addControl (peakCountSlider, peaksPage);
    addControl (*addLabel ("min. Pitch Distance"), peaksPage);
    setRange (pitchDistanceSlider, 0.1, 36.0, 0.1);
    addControl (pitchDistanceSlider, peaksPage);
    addControl (*addLabel ("Peak Hold (seconds)"), peaksPage);
    setRange (peakHoldSlider, 0.0, 5.0, 0.1);
    addControl (peakHoldSlider, peaksPage);

    // Other, second part
    addControl (*addLabel ("Gap Size"), otherPage);
    setRange (gapSlider, 0.0, 10.0, 1.0);
    addControl (gapSlider, otherPage);
    addControl (levelCoordinatesToggle, otherPage);
    addControl (frequencyCoordinatesToggle, otherPage);
    addControl (*addLabel ("Smoothing (Avg.)"), otherPage);
    setRange (averageSmoothingSlider, 0.0, 2.0, 0.01);
    addControl (averageSmoothingSlider, otherPage);
    addControl (*addLabel ("Smoothing (Max.)"), otherPage);
    setRange (maximumSmoothingSlider, 0.0, 2.0, 0.01);
    addControl (maximumSmoothingSlider, otherPage);

    // Display, rest
    addControl (*addLabel ("Opacity"), displayPage);
    setRange (opacitySlider, 0.0, 3.0, 0.01);
    addControl (opacitySlider, displayPage);
    addControl (*addLabel ("Shine Through"), displayPage);
    setRange (shineSlider, 0.0, 1.0, 0.01);
    addControl (shineSlider, displayPage);
    addControl (*addLabel ("Effects"), displayPage);
    // The ids are the stored effect number plus one, so "No Effects" is stored as 0.
    effectsCombo.addItem ("No Effects", 1);
    effectsCombo.addItem ("Gradient", 2);
    effectsCombo.addItem ("Shadows", 3);
    effectsCombo.addItem ("Gradient & Shadows", 4);
    addControl (effectsCombo, displayPage);
    addControl (*addLabel ("Contour"), displayPage);
    addControl (contourToggle, displayPage);

    // Other, statistics
    addControl (*addLabel ("Statistical Data"), otherPage);
    addControl (statisticsToggle, otherPage);

    // Needs all channel rows to exist, as it binds each of them, and has to run before the first
    // update, which fills the controls through the table.
    bindControls();
    updateFromConfiguration();
    // Registered only after the first fill, when the controls are bound and complete.
    config.addChangeListener (this);
    layout.shrinkToFit = true;
    layout.defaultShrinkable = 1;
    applySkinColours();
    skinStore->addChangeListener (this);
    // The hook gets the panel last, once it can reach finished controls, and is then told the
    // current configuration once without waiting for a user action.
    workModeHook->setSetupComponent (this);
    workModeHook->configurationChanged (config);
}

SpectrumSetupComponent::~SpectrumSetupComponent()
{
    // The listeners go first, so that no change message starts a refresh while the controls are
    // being taken apart.
    config.removeChangeListener (this);
    skinStore->removeChangeListener (this);
    tabBar.removeChangeListener (this);
    buttonColour.reset();
    buttonTextColour.reset();
    // The selector's destructor asks this panel for the configuration, so it is destroyed here,
    // while the panel is still intact.
    presetSelector.reset();

    // Colour boxes dismiss open menus before their pickers go.
    for (int i = colourBoxes.size(); --i >= 0;)
    {
        // remove deletes the component too. Going from the last row down leaves the lower indices
        // unchanged.
        partnerCombos.remove (i);
        inputCombos.remove (i);
        modeCombos.remove (i);
        colourBoxes.remove (i);
    }

    labels.clear();
}

juce::Label* SpectrumSetupComponent::addLabel (const juce::String& text)
{
    // The array owns the label. Pointers kept to it, such as fftSizeLabel, are good until the
    // destructor clears the array.
    auto* label = labels.add (new juce::Label ({}, text));
    addAndMakeVisible (label);
    return label;
}

void SpectrumSetupComponent::addControl (juce::Component& c, Page page)
{
    // Labels made by addLabel are children already and are not added a second time.
    if (c.getParentComponent() != this)
        addAndMakeVisible (c);

    // This tag is what setGroupVisible looks for; it ties the control to its page.
    c.getProperties().set (Keys::QLayout_Group, pageNumbers[page]);

    // Registers the panel for the three kinds of control that shownValue can read. Other
    // components, such as labels, only get the tag.
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
        combo->addListener (this);
    else if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        slider->addListener (this);
    else if (auto* button = dynamic_cast<juce::Button*> (&c))
        button->addListener (this);
}

juce::Label* SpectrumSetupComponent::findLabel (const juce::String& text) const
{
    // The text has to match exactly; if several labels have it, the first one added is returned.
    for (auto* l : labels)
        if (l->getText() == text)
            return l;

    return nullptr;
}

bool SpectrumSetupComponent::isCurrentPage (Page page) const
{
    // Without a selected tab the index is -1 and the sum 0, a number no page has, so no page
    // counts as current.
    return tabBar.getCurrentTabIndex() + 1 == pageNumbers[page];
}

void SpectrumSetupComponent::setGroupVisible (int pageNumber, bool visible)
{
    for (auto* child : getChildren())
    {
        // Children without the tag, such as the tab bar, are left alone and stay visible on all
        // pages.
        const auto* group = child->getProperties().getVarPointer (Keys::QLayout_Group);
        if (group != nullptr && (int) *group == pageNumber)
            child->setVisible (visible);
    }
}

void SpectrumSetupComponent::write (const juce::Identifier& key, const juce::var& value)
{
    config.setProperty (key, value);
}

void SpectrumSetupComponent::writeSingle (const juce::Identifier& key, double value)
{
    // The value goes through float so that the stored double equals what a float getter returns.
    // 0.1, for instance, is stored as the double nearest to 0.1f, and a later comparison in float
    // finds no difference.
    write (key, (double) (float) value);
}

//==============================================================================
void SpectrumSetupComponent::bindControls()
{
    using Config = SpectrumAnalyzerConfiguration;
    // Three makers of write functions for plain settings. The key is captured by value, because
    // the functions live on in the table after the reference passed in here is gone.
    const auto integer = [this] (const juce::Identifier& key) { return [this, key] (double v) { write (key, (int) v); }; };
    const auto single = [this] (const juce::Identifier& key) { return [this, key] (double v) { writeSingle (key, v); }; };
    const auto flag = [this] (const juce::Identifier& key) { return [this, key] (double v) { write (key, v != 0.0); }; };

    // Each row holds a control, the function that reads its value, the one that writes it and, for
    // the time unit, an echo flag. Assigning the table replaces all rows, and the channel rows are
    // appended afterwards. The range slider has no read function since it shows two values.
    controlRows = {
        // Resolution
        { &analyserTypeCombo, [] (const Config& c) { return c.getAnalzerMode(); },
          [this] (double v) {
              // Written first, because the test below asks the configuration which mode it holds
              // now.
              write (Keys::AnalzerMode, (int) v);

              // The band analyser's interval is set in milliseconds only.
              if (config.getAnalzerMode() == 2 && ! config.getIsTimeBufferDefinedInMS())
                  write (Keys::IsTimeBufferDefinedInMS, true);
          } },
        { &fftSizeCombo, [] (const Config& c) { return c.getFFTSizePowerOfTwo(); }, integer (Keys::FFTSizePowerOfTwo) },
        { &windowCombo, [] (const Config& c) { return c.getFFTWindow(); }, integer (Keys::FFTWindow) },
        { &bandsCombo, [] (const Config& c) { return c.getBandsPerOctave(); }, integer (Keys::BandsPerOctave) },
        { &bandwidthCombo, [] (const Config& c) { return c.getBandWidth() == -1 ? autoBandwidthId : c.getBandWidth(); },
          [this] (double v) { write (Keys::BandWidth, (int) v == autoBandwidthId ? -1 : (int) v); } },
        { &steepnessCombo, [] (const Config& c) { return c.getFilterSteepness(); }, integer (Keys::FilterSteepness) },
        { &timeUnitCombo, [] (const Config& c) { return c.getIsTimeBufferDefinedInMS() ? 1 : 2; },
          [this] (double v) {
              // Showing this box can send a notification that arrives here again. Writing only a
              // different unit lets that echo end without another change.
              if (config.getIsTimeBufferDefinedInMS() != ((int) v == 1))
                  write (Keys::IsTimeBufferDefinedInMS, (int) v == 1);

              // The unit decides whether the divisor box or the millisecond slider is visible, so
              // the panel is refreshed right away.
              updateFromConfiguration();
          },
          true },
        { &divisorCombo, [] (const Config& c) { return c.getTimeBufferDivisor(); }, integer (Keys::TimeBufferDivisor) },
        { &timeSlider, [] (const Config& c) { return c.getTimeBufferInMS(); }, [this] (double v) { write (Keys::TimeBufferInMS, v); } },
        { &attackSlider, [] (const Config& c) { return c.getAttackSpeed(); }, single (Keys::AttackSpeed) },
        { &releaseToggle, [] (const Config& c) { return c.getReleaseSpeed() <= 0.0f; },
          [this] (double v) { write (Keys::ReleaseSpeed, v != 0.0 ? 0.0 : 12.0); } },
        { &releaseSlider, [] (const Config& c) { return c.getReleaseSpeed(); }, single (Keys::ReleaseSpeed) },

        // Peaks
        { &peakCountSlider, [] (const Config& c) { return c.getNumberOfPeakFrequenciesToDetect(); },
          integer (Keys::NumberOfPeakFrequenciesToDetect) },
        { &pitchDistanceSlider, [] (const Config& c) { return c.getMinimunPitchDistancesInHalftonesOfDetectedFrequencies(); },
          single (Keys::MinimunPitchDistancesInHalftonesOfDetectedFrequencies) },
        { &peakHoldSlider, [] (const Config& c) { return c.getFrequencyPeakHold(); }, single (Keys::FrequencyPeakHold) },

        // Hold
        { &holdToggle, [] (const Config& c) { return c.getHoldOn(); }, flag (Keys::HoldOn) },
        { &holdTimeSlider, [] (const Config& c) { return c.getHoldTime(); }, single (Keys::HoldTime) },
        { &holdReleaseSlider, [] (const Config& c) { return c.getHoldSpeed(); }, single (Keys::HoldSpeed) },

        // RMS
        { &rmsToggle, [] (const Config& c) { return c.getRMSOn(); }, flag (Keys::RMSOn) },
        { &rmsSlider, [] (const Config& c) { return c.getRMSIntegration(); }, single (Keys::RMSIntegration) },
        { &sineToggle, [] (const Config& c) { return c.getRMSSinusWeighted(); }, flag (Keys::RMSSinusWeighted) },

        // Channels (the rows follow)
        { &viewCombo, [] (const Config& c) { return c.getChannelCombinerMode(); },
          [this] (double v) {
              write (Keys::ChannelCombinerMode, (int) v);
              // The combiner mode decides which channel's colour each colour box stands for.
              updateFromConfiguration();
          } },
        { &channelCountCombo, [] (const Config& c) { return c.getNumInputChannels(); },
          [this] (double v) {
              write (Keys::NumInputChannels, (int) v);
              // The count decides how many channel rows are visible.
              updateFromConfiguration();
          } },

        // Display
        { &rangeSlider, nullptr, [this] (double) { rangeChanged(); } },
        { &autoAdjustToggle, [] (const Config& c) { return c.getAutoAdjustMinMaxDbID(); }, flag (Keys::AutoAdjustMinMaxDbID) },
        { &opacitySlider, [] (const Config& c) { return c.getBrightness(); }, single (Keys::Brightness) },
        { &shineSlider, [] (const Config& c) { return c.getShineTrough(); }, single (Keys::ShineTrough) },
        { &effectsCombo, [] (const Config& c) { return c.getThreeDEffectID() + 1; },
          [this] (double v) { write (Keys::ThreeDEffectID, (int) v - 1); } },
        { &contourToggle, [] (const Config& c) { return c.getShowContour(); }, flag (Keys::ShowContour) },

        // Other
        { &pinkNoiseToggle, [] (const Config& c) { return c.getShowPinkNoiseAsFlatFrequencyResponse(); },
          flag (Keys::ShowPinkNoiseAsFlatFrequencyResponse) },
        { &slopeSlider, [] (const Config& c) { return c.getFrequencyResponseCompensationPerOctave(); },
          single (Keys::FrequencyResponseCompensationPerOctave) },
        { &gapSlider, [] (const Config& c) { return c.getGapSize(); }, integer (Keys::GapSize) },
        { &levelCoordinatesToggle, [] (const Config& c) { return c.getShowLevelCoordinates(); }, flag (Keys::ShowLevelCoordinates) },
        { &frequencyCoordinatesToggle, [] (const Config& c) { return c.getShowFrequencyCoordinates(); },
          flag (Keys::ShowFrequencyCoordinates) },
        { &averageSmoothingSlider, [] (const Config& c) { return c.getSmoothing(); }, single (Keys::Smoothing) },
        { &maximumSmoothingSlider, [] (const Config& c) { return c.getSmoothingAvg(); }, single (Keys::SmoothingAvg) },
        { &statisticsToggle, [] (const Config& c) { return c.getShowStatisticalData(); }, flag (Keys::ShowStatisticalData) },
    };

    // Appended after the fixed rows, as the number of channel rows depends on the boxes built.
    for (int row = 0; row < colourBoxes.size(); ++row)
        bindChannelRow (row);
}

void SpectrumSetupComponent::bindChannelRow (int row)
{
    using Config = SpectrumAnalyzerConfiguration;

    // Channel 0 is stored and shown as id 1, "1 Left". A stored -1 becomes id 0, which leaves the
    // box without a selection. The row number is captured by value, as the functions outlive this
    // call.
    controlRows.push_back ({ inputCombos[row], [row] (const Config& c) { return c.getWhichInputChannelsToUse().get (row) + 1; },
                             [this, row] (double v) {
                                 // withEntry copies the list and changes just this row, so a
                                 // stored list shorter than the row number grows as needed.
                                 config.setWhichInputChannelsToUse (withEntry (config.getWhichInputChannelsToUse(), row, (int) v - 1));
                             } });

    controlRows.push_back ({ partnerCombos[row], [row] (const Config& c) { return c.getCorrespondingMidOrSideChannelID().get (row) + 1; },
                             [this, row] (double v) {
                                 config.setCorrespondingMidOrSideChannelID (
                                     withEntry (config.getCorrespondingMidOrSideChannelID(), row, (int) v - 1));
                             } });

    controlRows.push_back ({ modeCombos[row], [row] (const Config& c) { return c.getIsMidOrSideProcessing().get (row); },
                             [this, row] (double v) {
                                 // Channels pair up as 0 and 1, 2 and 3, and so on: input 4 gets
                                 // partner 5 and input 5 gets partner 4. Changing between Mid and
                                 // Side keeps the partner chosen before, and a negative input sets
                                 // none.
                                 const int mode = (int) v;
                                 // A copy from before any write. It tells whether the row was a
                                 // plain channel until now and is also the base for the new mode
                                 // list.
                                 const auto modes = config.getIsMidOrSideProcessing();

                                 // From a plain channel to mid or side: the other channel of its stereo pair is the partner.
                                 if (const int input = config.getWhichInputChannelsToUse().get (row); modes.get (row) == 1 && mode != 1 && input >= 0)
                                     config.setCorrespondingMidOrSideChannelID (
                                         withEntry (config.getCorrespondingMidOrSideChannelID(), row, input % 2 == 1 ? input - 1 : input + 1));

                                 // The mode is written last, so the row does not become Mid or
                                 // Side before its partner is set.
                                 config.setIsMidOrSideProcessing (withEntry (modes, row, mode));
                             } });
}

void SpectrumSetupComponent::controlChanged (juce::Component* control)
{
    // A control belongs to one row, so the search ends at the first match. A write function may
    // refresh the panel during this loop, which only reads the table.
    for (const auto& row : controlRows)
    {
        if (row.control == control)
        {
            row.write (shownValue (*control));
            break;
        }
    }

    // The hook is told after the write, so it sees the new value, and also when no row belongs to
    // the control.
    workModeHook->configurationChanged (config);
}

void SpectrumSetupComponent::comboBoxChanged (juce::ComboBox* combo)
{
    // All three listener callbacks end in controlChanged, where the table makes the difference
    // between the controls.
    controlChanged (combo);
}

void SpectrumSetupComponent::sliderValueChanged (juce::Slider* slider)
{
    controlChanged (slider);
}

void SpectrumSetupComponent::buttonClicked (juce::Button* button)
{
    controlChanged (button);
}

void SpectrumSetupComponent::rangeChanged()
{
    const double lo = rangeSlider.getMinValue();
    const double hi = rangeSlider.getMaxValue();

    if (lo < hi)
    {
        // updateFromConfiguration sends the range slider's notification back here. Comparing in
        // float, as the values are stored, stops that echo before it writes again.
        if ((float) lo == config.getDisplayMinDb() && (float) hi == config.getDisplayMaxDb())
            return;

        writeSingle (Keys::DisplayMinDb, lo);
        writeSingle (Keys::DisplayMaxDb, hi);
        return;
    }

    // Both ends have met, and an empty range cannot be displayed, so it is opened by 6 dB. With
    // both at -40 and a lower limit of -90 the range becomes -46 to -40.
    if ((float) lo - 6.0f > config.minimumDisplayDb)
    {
        write (Keys::DisplayMinDb, (double) ((float) lo - 6.0f));
        writeSingle (Keys::DisplayMaxDb, hi);
    }
    else
    {
        // Too close to the lower limit to move down, so the upper end moves up instead. With a
        // limit of -90 and both ends at -86, -92 would be too low and the range becomes -86 to
        // -80.
        writeSingle (Keys::DisplayMinDb, lo);
        write (Keys::DisplayMaxDb, (double) ((float) hi + 6.0f));
    }

    // Moves the slider to the widened range, which differs from what the user dragged.
    updateFromConfiguration();
}

void SpectrumSetupComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A skin change only needs new colours. Other sources, the configuration and the tab bar, need
    // the full refresh.
    if (source == &skinStore.get())
        applySkinColours();
    else
        updateFromConfiguration();
}

//==============================================================================
void SpectrumSetupComponent::updateFromConfiguration()
{
    // A refresh must not look like user input, or showing a value would send it through
    // controlChanged and write it back.
    const auto quiet = juce::dontSendNotification;

    // Shows the whole current page and hides the others. The steps further down then hide single
    // controls that do not apply, so they have to come later.
    for (int p = 0; p < numPages; ++p)
        setGroupVisible (pageNumbers[p], isCurrentPage ((Page) p));

    // A stored steepness the list does not offer gets an item of its own.
    if (const int s = config.getFilterSteepness(); steepnessCombo.indexOfItemId (s) < 0)
        steepnessCombo.addItem (juce::String (6 * s) + "dB/Octave *", s);

    // Runs after a missing steepness item was added, as the box would otherwise have no text for
    // that value. Rows without a read function are skipped.
    for (const auto& row : controlRows)
        if (row.read != nullptr)
            show (*row.control, row.read (config), row.echo ? juce::sendNotificationAsync : quiet);

    const int m = config.getAnalzerMode();
    const bool r = isCurrentPage (resolutionPage);

    // FFT settings belong to analyser type 1. The page test is needed as well, or these lines
    // would show the controls on other pages too.
    for (juce::Component* c : { (juce::Component*) fftSizeLabel, (juce::Component*) &fftSizeCombo,
                                (juce::Component*) windowLabel, (juce::Component*) &windowCombo })
        c->setVisible (m == 1 && r);

    // The band settings are the opposite case, for type 2. The casts give the list one element
    // type, since labels and combo boxes differ.
    for (juce::Component* c : { (juce::Component*) bandsLabel, (juce::Component*) &bandsCombo, (juce::Component*) bandwidthLabel,
                                (juce::Component*) &bandwidthCombo, (juce::Component*) steepnessLabel, (juce::Component*) &steepnessCombo })
        c->setVisible (m == 2 && r);

    const bool inMs = config.getIsTimeBufferDefinedInMS();
    // The window size is a unit only for the FFT analyser, which matches the switch to
    // milliseconds made when the band analyser is chosen.
    timeUnitCombo.setItemEnabled (2, m == 1);
    const double ms = config.getTimeBufferInMS();

    // Off the resolution page these controls are already hidden, and setting them here would bring
    // them back.
    if (r)
    {
        // One of the two is visible at a time, depending on the unit.
        divisorCombo.setVisible (! inMs);
        timeSlider.setVisible (inMs);
        attackSlider.setVisible (config.getAttackSpeed() > 0.0f);
        releaseSlider.setVisible (config.getReleaseSpeed() > 0.0f);
    }

    juce::String interval ("Interval");
    // Rounded to the nearest whole number: 25 ms gives 40fps and 30 ms gives 33fps. Zero or less
    // is left out, which also avoids dividing by zero.
    if (inMs && ms > 0.0)
        interval << " (" << juce::String ((juce::int64) std::floor (1000.0 / ms + 0.5)) << "fps)";
    intervalLabel.setText (interval, quiet);

    float minDb, maxDb;
    {
        // Both ends are read under one lock so that they belong to the same range.
        const juce::ScopedLock sl (config.lock);
        minDb = config.getDisplayMinDb();
        maxDb = config.getDisplayMaxDb();
    }
    // Shown with a notification: a range the slider cannot show comes back in its limited form.
    rangeSlider.setMinAndMaxValues (minDb, maxDb, juce::sendNotificationAsync);
    // A range of -90 to 0 reads "Min:-90dB Max:0dB Range:90dB". The width is held at 0 should the
    // ends be reversed.
    levelSummaryLabel.setText ("Min:" + shortNumber (minDb) + "dB Max:" + shortNumber (maxDb) + "dB Range:"
                                   + shortNumber (std::max (0.0, (double) maxDb - (double) minDb)) + "dB",
                               quiet);

    const bool rmsShown = isCurrentPage (rmsPage);
    // The note and the RMS controls exclude each other: the controls appear for the band analyser,
    // the note for the other type.
    rmsNoteLabel.setVisible (m != 2 && rmsShown);
    for (juce::Component* c : { (juce::Component*) rmsLabel, (juce::Component*) rmsIntegrationLabel, (juce::Component*) &rmsToggle,
                                (juce::Component*) &rmsSlider, (juce::Component*) &sineToggle })
        c->setVisible (m == 2 && rmsShown);

    // The slope cannot be edited while the pink noise setting is on.
    slopeSlider.setEnabled (! config.getShowPinkNoiseAsFlatFrequencyResponse());

    const int numChannels = config.getNumInputChannels();
    const int combiner = config.getChannelCombinerMode();
    const auto modes = config.getIsMidOrSideProcessing();
    const bool channelsShown = isCurrentPage (channelsPage);

    for (int row = 0; row < colourBoxes.size(); ++row)
    {
        const int mode = modes.get (row);
        // Independent of the current page, unlike the visibility set below. A plain channel, mode
        // 1, needs no partner.
        partnerCombos[row]->setEnabled (mode != 1);

        if (channelsShown)
        {
            // With two input channels, rows 0 and 1 are visible and the other six hidden.
            const bool rowShown = row < numChannels;
            inputCombos[row]->setVisible (rowShown);
            modeCombos[row]->setVisible (rowShown);
            colourBoxes[row]->setVisible (rowShown);
            // resized reads this visibility to decide how many boxes share the row's width.
            partnerCombos[row]->setVisible (rowShown && mode != 1);
        }

        // In overlay mode each row edits its own colour. Otherwise all boxes stand for channel 0,
        // so picking a colour in one of them changes the shared one.
        colourBoxes[row]->setChannelIndex (combiner == 1 ? row : 0);
    }

    // The set of visible controls may be different now, so the layout is computed again even
    // though the panel's size is the same.
    resized();
}

void SpectrumSetupComponent::applySkinColours()
{
    auto& store = *skinStore;
    // Walks the panel's children, so it has to run after they were added; the constructor calls it
    // near its end.
    applySkinColoursToComboBoxes (store, *this, SkinColourIds::Spectrum_Display_Setup_Combo_Box_Background.toString(),
                                  SkinColourIds::Spectrum_Display_Setup_Combo_Box_Button.toString(),
                                  SkinColourIds::Spectrum_Display_Setup_Combo_Box_Text.toString(),
                                  SkinColourIds::Spectrum_Display_Setup_Combo_Box_Text.toString());
    applySkinTextColourToChildren (store, *this, SkinColourIds::FlatDesign_Text.toString());

    const auto text = buttonTextColour->getColour();
    const auto background = buttonColour->getColour();
    tabBar.setColour (juce::TabbedButtonBar::tabTextColourId, text);
    tabBar.setColour (juce::TabbedButtonBar::frontTextColourId, text);

    // The tab bar is repainted once, and only if at least one tab's background really differed.
    bool changed = false;
    for (int i = 0; i < tabBar.getNumTabs(); ++i)
    {
        if (tabBar.getTabBackgroundColour (i) != background)
        {
            tabBar.setTabBackgroundColour (i, background);
            changed = true;
        }
    }

    if (changed)
        tabBar.repaint();
}

//==============================================================================
void SpectrumSetupComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The upper and lower border grow from 1 to 5 pixels between heights 250 and 300, in whole
    // numbers: 250 gives 1, 275 gives 3, and 300 or more gives 5.
    const int v = h < 250 ? 1 : ((std::min (h, 300) * 8 - 2000) / 50 + 2) / 2;

    layout.border = juce::BorderSize<int> (v, 3, v, 3);
    layout.defaultWidth = w / 2 - 6;
    layout.defaultHeight = 25;

    // Sizes are only noted as properties on the components here; performLayout at the end does the
    // placing.
    auto setSize = [] (juce::Component& c, int width, int height)
    {
        c.getProperties().set (Keys::QLayout_Width, width);
        c.getProperties().set (Keys::QLayout_Height, height);
    };

    setSize (tabBar, w - 6, tabBarHeight);
    setSize (intervalLabel, w / 4 - 6, 25);
    setSize (timeUnitCombo, w / 4 - 6, 25);

    for (juce::Component* c : { (juce::Component*) &attackSlider, (juce::Component*) &releaseSlider, (juce::Component*) &rangeSlider,
                                (juce::Component*) &holdTimeSlider, (juce::Component*) &holdReleaseSlider, (juce::Component*) &rmsSlider,
                                (juce::Component*) &rmsNoteLabel, (juce::Component*) &sineToggle, (juce::Component*) &viewCombo })
        setSize (*c, w - 6, 26);

    // As wide as the panel less 6, but at most 400: a width of 300 gives 294 and a width of 500
    // gives 400.
    const int selectorWidth = std::min (w, 406) - 6;
    setSize (*presetSelector, selectorWidth, h - 75);
    // Centres the selector, with a margin of at least 3. A width of 500 leaves 50 on the left, a
    // width of 300 leaves 3.
    const int left = (w - selectorWidth) / 2;
    QLayout::setBorder (*presetSelector, 5, left >= 4 ? left : 3, 0, 0);

    for (int row = 0; row < colourBoxes.size(); ++row)
    {
        setSize (*colourBoxes[row], 15, 26);

        // Relies on the visibility set by updateFromConfiguration, which calls this method after
        // setting it.
        if (partnerCombos[row]->isVisible())
        {
            // Three boxes share the row. Of the 45 pixels taken off, 15 are the colour box and the
            // rest is spacing; a width of 345 gives 100 each.
            const int comboWidth = (w - 45) / 3;
            setSize (*inputCombos[row], comboWidth, 26);
            setSize (*modeCombos[row], comboWidth, 26);
            setSize (*partnerCombos[row], comboWidth, 26);
        }
        else
        {
            // Without a partner box two boxes share the width and less spacing is needed: a width
            // of 345 gives 153 each.
            const int comboWidth = (w - 39) / 2;
            setSize (*inputCombos[row], comboWidth, 26);
            setSize (*modeCombos[row], comboWidth, 26);
        }
    }

    QLayout::setBorder (tabBar, 10, 3, 15, 3);
    // Comes last, after the sizes and borders have been set.
    layout.performLayout (this);
}
} // namespace VxLib
