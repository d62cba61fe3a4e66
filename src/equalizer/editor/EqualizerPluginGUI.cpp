/*
 * Builds the equalizer's editor window, keeps it in step with the processor and takes it apart in
 * small steps. The constructor creates the parts and registers the listeners, then applies the
 * stored size and split. Processor, analyser and skin changes arrive through
 * changeListenerCallback, while a timer polls the states it shows for the bands and the analyser.
 * saveEditorSize does the whole layout. For removal, takeApartStep is called until it returns
 * false; its first call runs detach, whose flag makes late paint, layout and button calls return
 * before they touch deleted parts.
 */
#include "equalizer/editor/EqualizerPluginGUI.h"

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "analyser/SpectrumAnalyzerThread.h"
#include "chrome/PresetTreeContainer.h"
#include "chrome/StandardBasicGuiElements.h"
#include "chrome/StandardTopComponent.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/editor/EqualizerArtwork.h"
#include "equalizer/editor/EqualizerSpectrumAnalyzerConfigurationBox.h"
#include "equalizer/editor/FilterBandParameterPanel.h"
#include "equalizer/editor/MSChannelSwitch.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/StretchableLayoutState.h"
#include "gui/ComponentSwitcher.h"
#include "gui/DiagramWithAxes.h"
#include "gui/SkinFunctions.h"
#include "foundation/ValueTreeStream.h"
#include "processor/oversampling/OversamplingSetupButton.h"

namespace VxLib
{
// The indices are those of the items array in saveEditorSize: curve frame, spacer, resizer bar,
// band viewport. Negative sizes are shares of the total height, so in 500 pixels the frame prefers
// 215 and the viewport 285; the 4 and 7 pixel items are fixed.
void EqualizerPluginGUI::setDefaultLayoutItems (juce::StretchableLayoutManager& layout)
{
    layout.setItemLayout (0, 50, 50000, -0.43);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 7, 7, 7);
    layout.setItemLayout (3, 30, 50000, -0.57);
}

void EqualizerPluginGUI::StretchableLayoutResizerBarWithReset::mouseDoubleClick (const juce::MouseEvent&)
{
    // Clearing drops the size limits along with the dragged sizes, so the defaults have to be set
    // again before the layout runs.
    layout.clearAllItems();
    setDefaultLayoutItems (layout);
    owner.resized();
}

//==============================================================================
EqualizerPluginGUI::EqualizerPluginGUI (EqualizerPlugin& p)
    : VXAudioProcessorEditor (&p),
      processor (p),
      logo (EqualizerArtwork::createLogo())
{
    chrome = std::make_unique<StandardBasicGuiElements> (&processor, this, *logo, 28.0f, 5, EqualizerPlugin::presetExtension, false, 1);

    lookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd3d3d3));
    lookAndFeel.hiddenFileExtensions.addIfNotAlreadyThere (EqualizerPlugin::presetExtension);
    setLookAndFeel (&lookAndFeel);

    processor.changeBroadcaster.addChangeListener (this);
    chrome->switcher.addChangeListener (this);

    auto display = std::make_unique<SpectrumDisplayComponent> (processor.getAnalyzerThread(), 1, 1, 2);
    // The plain pointers stay for access after curveFrame has received both released objects. They
    // are valid only as long as that frame, and takeApartStep nulls them before it deletes it.
    spectrumDisplay = display.get();
    spectrumDisplay->setFrequencyRange (20.0, 22050.0);
    spectrumDisplay->addListener (this);

    auto curveComponent = std::make_unique<FilterCurve> (processor, *this);
    curve = curveComponent.get();
    curveFrame = std::make_unique<DiagramWithAxes> (curveComponent.release(), display.release(), 30, 12, false, true, true, true);

    // Needs the curve to exist, because it compares the new range with the curve's own.
    updateCurveRange();
    processor.getAnalyzerConfiguration().addChangeListener (this);

    bandsPanel = new FilterBandsPanel (processor, *this);
    // Passing true makes the viewport own the panel, so nothing here deletes bandsPanel.
    bandViewport.setViewedComponent (bandsPanel, true);
    bandViewport.setScrollBarsShown (false, true);

    const auto analyserShown = processor.getConfiguration().getBool (Keys::AnalyzerInOnInGUI, false);
    spectrumDisplay->setVisible (analyserShown);
    // An opaque component promises to cover whatever lies behind it. The curve may promise this
    // only while the analyser is hidden; otherwise the spectrum would not be painted beneath it.
    curve->setOpaque (! analyserShown);

    addAndMakeVisible (*curveFrame);
    addAndMakeVisible (bandViewport);
    addAndMakeVisible (addBandButton);
    addAndMakeVisible (outputGainButton);

    oversamplingButton = std::make_unique<OversamplingSetupButton> (processor.getOversamplingConfiguration(), processor);
    oversamplingButton->setTooltip ("Use oversampling to increase the quality of the signal processing.");
    addAndMakeVisible (*oversamplingButton);

    chrome->topBar->presetsButton.addListener (this);
    chrome->topBar->optionsButton.addListener (this);
    chrome->topBar->analyserButton.addListener (this);
    addBandButton.addListener (this);
    outputGainButton.addListener (this);

    sizeConstrainer.setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (this, &sizeConstrainer);
    addAndMakeVisible (*resizeCorner);

    for (int band = 0; band < EqualizerPlugin::numBands; ++band)
    {
        msChannelPages.push_back (std::make_unique<MSChannelSwitch> (&processor.getBand (band), band, chrome->switcher));
        // addChildComponent leaves the page invisible until the switcher is asked to show it.
        addChildComponent (*msChannelPages.back());
        chrome->switcher.addComponent (msChannelPages.back().get(), this);
    }

    setDefaultLayoutItems (stretchLayout);
    // The bar drags item 1, the spacer, although it is itself laid out as item 2. saveEditorSize
    // closes item 2 up behind the spacer after each layout.
    resizerBar = std::make_unique<StretchableLayoutResizerBarWithReset> (&stretchLayout, 1, false, *this);
    addAndMakeVisible (*resizerBar);
    addAndMakeVisible (layoutSpacer);

    analyzerSettingsPage = std::make_unique<EqualizerSpectrumAnalyzerConfigurationBox> (processor, *this, chrome->switcher);
    addChildComponent (*analyzerSettingsPage);
    chrome->switcher.addComponent (analyzerSettingsPage.get(), this);

    updateFromProcessor();

    // Read before the first resize, which stores the split it lays out.
    const auto storedSplit = readStoredSplit();

    if (processor.isOpenGLEnabledByDefault())
        rebuildRendererList();

    setSize (processor.getConfiguration().getInt (Keys::GuiWidth2, defaultWidth),
             processor.getConfiguration().getInt (Keys::GuiHeight2, defaultHeight));
    if (storedSplit.isValid())
        restoreStretchableLayoutState (stretchLayout, storedSplit);
    // setSize above laid the parts out with the default split, and restoring the state only
    // changes the layout manager's numbers, so a second layout is needed to move the components.
    resized();

    startTimer (tickTimerId, tickIntervalMs);
    skinStore->addChangeListener (this);
    applyBottomButtonColours();
    preventKeyboardFocusRecursively (this);
}

EqualizerPluginGUI::~EqualizerPluginGUI()
{
    // Does nothing if takeApartStep has already detached the editor; otherwise listeners and timer
    // are removed here, before the members go.
    detach();
    // The look-and-feel is a member, so the component must let go of it before it is destroyed.
    setLookAndFeel (nullptr);
}

void EqualizerPluginGUI::detach()
{
    if (detached)
        return;

    // Set before anything is dismissed or hidden, so that a callback set off by the lines below
    // already finds the editor detached.
    detached = true;
    juce::PopupMenu::dismissAllActiveMenus();
    detachOpenGL();
    skinStore->removeChangeListener (this);

    // Has to come before the display is hidden, or the stored setting would be false whatever the
    // user had chosen.
    processor.getConfiguration().setBool (Keys::AnalyzerInOnInGUI, spectrumDisplay->isVisible());
    spectrumDisplay->setVisible (false);
    spectrumDisplay->removeListener (this);
    processor.getAnalyzerThread().stopAnalysis();

    // This first request only asks the threads to finish. takeApartStep repeats it and stops
    // waiting at the deadline set here.
    letPartThreadsLeave();
    partThreadsDeadline = juce::Time::getMillisecondCounter() + partThreadsBoundMs;

    chrome->topBar->presetsButton.removeListener (this);
    chrome->topBar->optionsButton.removeListener (this);
    chrome->topBar->analyserButton.removeListener (this);

    processor.changeBroadcaster.removeChangeListener (this);
    processor.getAnalyzerConfiguration().removeChangeListener (this);
    chrome->switcher.removeChangeListener (this);
    stopTimer (tickTimerId);
}

bool EqualizerPluginGUI::letPartThreadsLeave()
{
    // The display's repaint thread may be inside a picture and the preset scanner inside a
    // folder; on a loaded machine either may wait long for a processor. They finish while the
    // loop turns, rather than the deletion of the display or the chrome waiting for them.
    const bool displayLeft = spectrumDisplay->letBackgroundThreadLeave();
    // A preset page that does not exist counts as finished. Both answers are fetched before they
    // are combined, because && on the calls themselves would skip the preset box while the
    // display's thread is still busy.
    const bool presetBoxLeft = chrome->presetPage == nullptr || chrome->presetPage->getPresetBox().letThreadsLeave();
    return displayLeft && presetBoxLeft;
}

// Returns true while there may be more to do, so the caller lets the message loop turn and calls
// again. Each call resumes at the first part still present, and the order matters because earlier
// stages use objects that later ones delete.
bool EqualizerPluginGUI::takeApartStep()
{
    if (! detached)
    {
        // From here on nothing outside reaches the editor's parts: no tick, no listener
        // callback, no menu; the window is no longer shown, so no mouse or paint comes.
        detach();
        return true;
    }

    // A step takes about a millisecond's worth of parts, at least one.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto withinBudget = [start] { return juce::Time::getMillisecondCounterHiRes() - start < stepBudgetMs; };

    // The panel goes first and the clock is read afterwards, so even a spent budget makes
    // progress. Once no panel is left, the same call goes on with the pages on what remains of the
    // budget.
    while (bandsPanel->deleteLastPanel())
        if (! withinBudget())
            return true;

    // The M/S pages, each forgotten by the switcher before it goes.
    while (! msChannelPages.empty())
    {
        chrome->switcher.removeComponent (msChannelPages.back().get());
        msChannelPages.pop_back();

        if (! withinBudget())
            return true;
    }

    if (analyzerSettingsPage != nullptr)
    {
        chrome->switcher.removeComponent (analyzerSettingsPage.get());
        analyzerSettingsPage.reset();
        return true;
    }

    if (curveFrame != nullptr)
    {
        // A turn of the loop per look, until the parts' threads have left (or the bound).
        if (! letPartThreadsLeave() && juce::Time::getMillisecondCounter() < partThreadsDeadline)
            return true;

        // Both point into the frame deleted below, so they are cleared first.
        curve = nullptr;
        spectrumDisplay = nullptr;
        curveFrame.reset();
        return true;
    }

    // The frame with its pages; the top bar's buttons no longer call the editor.
    if (chrome != nullptr)
    {
        // The page removals above go through chrome's switcher, and letPartThreadsLeave reads its
        // preset page, so chrome has to outlast those stages.
        chrome.reset();
        return true;
    }

    // Then the look-and-feel, which every remaining control hears of, on its own step
    // rather than inside the deletion.
    if (! lookAndFeelReleased)
    {
        lookAndFeelReleased = true;
        setLookAndFeel (nullptr);
        return true;
    }

    // What is left goes with the editor's own deletion.
    return false;
}

EqualizerPluginGUI::FilterBandParameterPanel& EqualizerPluginGUI::getBandPanel (int band) const
{
    // The index is passed on as it is: showFilterTypeChooser tests the range first,
    // openChooserForNextFreeBand drops a negative result and timerCallback stays within numBands.
    return bandsPanel->getPanel (band);
}

MSChannelSwitch* EqualizerPluginGUI::getMsChannelPage (int band) const noexcept
{
    // The size follows the pages still alive, so a band whose page has been taken apart gives null
    // just as one out of range does.
    return juce::isPositiveAndBelow (band, (int) msChannelPages.size()) ? msChannelPages[(size_t) band].get() : nullptr;
}

//==============================================================================
void EqualizerPluginGUI::saveEditorSize()
{
    // Parts of an editor taken apart may be gone.
    if (detached)
        return;

    const auto w = getWidth(), h = getHeight();
    auto& configuration = processor.getConfiguration();

    // A collapsed window is not remembered, so the next editor does not open at a size of a few
    // pixels.
    if (w > 10 && h > 10)
    {
        configuration.setInt (Keys::GuiWidth2, w);
        configuration.setInt (Keys::GuiHeight2, h);
    }

    // Without a height the split is not laid out and so not stored either, which keeps the saved
    // one intact until the window has a real size.
    if (h == 0)
        return;

    // The bottom strip is divided into quarters. A width of 830 gives e = 200, which puts the
    // three buttons at x 220, 420 and 620, each 190 wide with a gap of 10; the first quarter is
    // left for the version text that paint draws.
    const auto e = (w < 41 ? 10 : w - 30) / 4;
    addBandButton.setBounds (3 * e + 20, h - 25, e - 10, 20);
    outputGainButton.setBounds (2 * e + 20, h - 25, e - 10, 20);
    oversamplingButton->setBounds (e + 20, h - 25, e - 10, 20);
    resizeCorner->setBounds (w - 20, h - 20, 20, 20);

    const auto shown = juce::jmax (1, bandsPanel->shownPanels);
    // The shown panels share the width, between 70 and 200 pixels each and rounded down to an even
    // number. With w = 830, six panels get 824 / 6 = 137, hence 136, while twelve would get 68 and
    // are raised to 70, which makes the viewport scroll.
    auto panelWidth = juce::jmin ((w - 6) / shown, 200);
    if (panelWidth <= 70)
        panelWidth = 70;
    panelWidth &= ~1;
    bandsPanel->panelWidth = panelWidth;

    const auto top = chrome->topBarHeight;
    juce::Component* items[] = { curveFrame.get(), &layoutSpacer, resizerBar.get(), &bandViewport };
    // The area starts 5 pixels below the top bar and ends at h - 30, where the bottom strip
    // begins.
    stretchLayout.layOutComponents (items, 4, 0, top + 5, juce::jmax (w, 1), h - top - 35, true, true);
    // Puts the bar directly behind frame and spacer in the manager's numbers. No component moves
    // now, but storeSplit saves these numbers and the next layout starts from them.
    stretchLayout.setItemPosition (2, stretchLayout.getItemCurrentAbsoluteSize (0) + stretchLayout.getItemCurrentAbsoluteSize (1));

    storeSplit();

    const auto viewportWidth = bandViewport.getWidth() - 6;
    bandViewport.setBounds (bandViewport.getX() + 3, bandViewport.getY(), viewportWidth, bandViewport.getHeight());
    const auto total = shown * panelWidth;
    // Panels narrower than the viewport are centred. In the example of six panels, 816 of 824
    // pixels are used, so the left edge moves in by 4 and the width drops by 4, which leaves the
    // right edge where it was.
    if (total < viewportWidth)
    {
        const auto spare = (viewportWidth - total) / 2;
        bandViewport.setBounds (bandViewport.getX() + spare, bandViewport.getY(), viewportWidth - spare, bandViewport.getHeight());
    }

    const auto frameHeight = curveFrame->getHeight();
    // Forces an odd height: 300 becomes 299 and 301 stays. An empty frame gets one pixel instead
    // of a zero or negative height.
    curveFrame->setSize (curveFrame->getWidth(), frameHeight <= 0 ? 1 : ((frameHeight - 1) | 1));

    // The scroll bar takes its room only when the panels are wider than the viewport; otherwise 9
    // pixels are kept free below them.
    const auto panelsHeight = bandViewport.getHeight() - (viewportWidth < total ? bandViewport.getScrollBarThickness() : 9);
    bandsPanel->setSize (total, panelsHeight);

    chrome->layoutPages();

    const auto bottom = curveFrame->getBottom();
    juce::Rectangle<int> analyserBounds;
    // The analyser page goes below the curve when more than 309 pixels remain there. With h = 600
    // and bottom = 320 only 280 remain, so it starts at 240 instead, is 350 high and covers part
    // of the curve.
    if (h - bottom > 309)
        analyserBounds = { 50, bottom, w - 100, h - bottom - 10 };
    else
        analyserBounds = { 50, 2 * h / 5, w - 100, h - 2 * h / 5 - 10 };
    chrome->switcher.setItemBounds (analyzerSettingsPage.get(), analyserBounds);

    for (auto& page : msChannelPages)
        chrome->switcher.setItemBounds (page.get(), { 50, 50, w - 100, h - 100 });

    repaint();
}

void EqualizerPluginGUI::storeSplit()
{
    const auto block = ValueTreeStream::write (saveStretchableLayoutState (stretchLayout));
    auto& configuration = processor.getConfiguration();
    // The tree is serialised before the lock is taken, so the settings are held only for the
    // property write.
    const juce::ScopedLock sl (configuration.settingsLock);
    configuration.state.setProperty (Keys::StrechLayout, juce::var (block), nullptr);
}

juce::ValueTree EqualizerPluginGUI::readStoredSplit() const
{
    juce::MemoryBlock block;
    {
        auto& configuration = processor.getConfiguration();
        const juce::ScopedLock sl (configuration.settingsLock);
        // The pointer refers to data inside the property, so the block is copied while the lock is
        // held and parsed after its release. A missing or non-binary property gives null and
        // leaves the block empty.
        if (const auto* stored = configuration.state.getProperty (Keys::StrechLayout).getBinaryData())
            block = *stored;
    }

    if (block.isEmpty())
        return {};

    // Comes from presets and projects: a damaged block reads as an invalid tree, which
    // leaves the default split.
    return ValueTreeStream::read (block.getData(), block.getSize());
}

//==============================================================================
void EqualizerPluginGUI::paint (juce::Graphics& g)
{
    // The frame whose bounds are read below may already be deleted.
    if (detached)
        return;

    const auto w = getWidth(), h = getHeight();
    const auto frame = curveFrame->getBounds();
    const auto fx = frame.getX(), fy = frame.getY(), fw = frame.getWidth(), fh = frame.getHeight();
    const auto bottom = fy + fh;

    auto gradient = [] (juce::Colour top, float topY, juce::Colour bottomColour, float bottomY, juce::Rectangle<int>)
    {
        juce::ColourGradient cg (top, 0.0f, topY, bottomColour, 0.0f, bottomY, false);
        return cg;
    };

    // From here the bands are stacked downwards without gaps. With fy = 50, fh = 300 and h = 600,
    // the outline is row 45, the display background 46 to 350, two lines follow at 351 and 352,
    // the surface fills 353 to 568 and the bottom strip starts at 570.
    g.setColour (displayOutlineTop);
    g.fillRect (0, fy - 5, w, 1);

    g.setGradientFill (gradient (displayOuterTop, (float) (fy - 4), displayOuterBottom, (float) (bottom + 1), {}));
    g.fillRect (0, fy - 4, w, fh + 5);

    g.setColour (displayOutlineBottom);
    g.fillRect (0, bottom + 1, w, 1);

    g.setColour (surfaceTopLine);
    g.fillRect (0, bottom + 2, w, 1);

    auto surface = gradient (surfaceGradient1, (float) (bottom + 3), surfaceGradient3, (float) (h - 31), {});
    surface.addColour (0.5, surfaceGradient2);
    g.setGradientFill (surface);
    g.fillRect (0, bottom + 3, w, h - bottom - 34);

    g.setColour (surfaceBottomLine);
    g.fillRect (fx, h - 32, fw, 1);
    g.setColour (bottomTopLine);
    g.fillRect (fx, h - 31, fw, 1);

    g.setGradientFill (gradient (bottomGradient1, (float) (h - 30), bottomGradient2, (float) h, {}));
    g.fillRect (0, h - 30, w, 30);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x40));
    g.setFont (11.0f);
    g.drawFittedText (processor.getVersionDescription(), 5, h - 31, 100, 26, juce::Justification::bottomLeft, 2, 0.7f);
}

//==============================================================================
void EqualizerPluginGUI::handleCommandMessage (int commandId)
{
    if (commandId != typedValueCommand)
        return;

    const int index = inputBox.container.getProperties().getWithDefault ("parameterNumber", -1);
    // A missing property reads as -1. Index 0 is refused as well, so a typed value cannot reach
    // parameter 0.
    if (index <= 0)
        return;

    const auto text = inputBox.editor->getText();
    // Both cases of the kilo sign: "2K" means 2 kHz as much as "2k" does.
    const auto kilo = text.containsChar ('k') || text.containsChar ('K');
    // Reads the number at the start of the text and ignores what follows, so "2.5k" gives 2.5 and
    // becomes 2500 below. Text without a leading number gives 0.
    auto value = text.getFloatValue();

    // The gesture is opened before the value changes, so the host sees the change inside it.
    processor.beginParameterGesture (index);
    if (kilo)
        value *= 1000.0f;
    processor.setParameterNotifyingHost (index, EqualizerPlugin::normaliseParameterValue (index, value));
}

//==============================================================================
void EqualizerPluginGUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &skinStore.get())
        applyBottomButtonColours();
    else if (source == &processor.getAnalyzerConfiguration())
        updateCurveRange();
    else if (source == &processor.changeBroadcaster)
        updateFromProcessor();
}

void EqualizerPluginGUI::applyBottomButtonColours()
{
    for (auto* b : std::initializer_list<juce::Button*> { oversamplingButton.get(), &addBandButton, &outputGainButton })
        applySkinColoursToTextButton (*skinStore, *b, "FlatDesign__Bottom_Button", "FlatDesign__Bottom_Button_Active",
                                      "FlatDesign__Bottom_Button_Text", "FlatDesign__Bottom_Button_Text");
}

void EqualizerPluginGUI::updateCurveRange()
{
    auto& configuration = processor.getAnalyzerConfiguration();
    double range = 0.0;
    {
        const juce::ScopedLock sl (configuration.lock);
        // Both limits are read under one lock so that they belong together. A display from -80 to
        // 10 dB gives a half range of 45, and reversed limits give 0.
        range = juce::jmax ((double) configuration.getDisplayMaxDb() - (double) configuration.getDisplayMinDb(), 0.0) * 0.5;
    }

    // The same limits produce the same double, so exact comparison is enough to skip configuration
    // changes that leave the range alone.
    if (range == curve->getHalfRangeDb())
        return;

    // The curve sets its axes and grid lines from the range and the analyser's settings.
    curve->setHalfRangeDb (range);
    updateCurveAndKnobs();
    curve->repaint();
}

void EqualizerPluginGUI::updateCurveAndKnobs()
{
    curve->updateCurveAndKnobs();
}

void EqualizerPluginGUI::setHighlightedBand (int band)
{
    highlightedBand = band;
    repaint();
}

void EqualizerPluginGUI::showFilterTypeChooser (int band, float frequencyHz, float levelDb)
{
    if (juce::isPositiveAndBelow (band, EqualizerPlugin::numBands))
        FilterBandParameterPanel::showFilterTypChooser (true, nullptr, &getBandPanel (band), false, frequencyHz, levelDb);
}

void EqualizerPluginGUI::synchroniseGainPopup()
{
    auto* fader = gainPopup != nullptr ? gainPopup->getFader() : nullptr;
    // While the user holds the fader its own value counts; writing the processor's value back
    // would pull it from under the mouse.
    if (fader == nullptr || fader->isDragging() || fader->isGestureActive())
        return;

    auto& gain = processor.getOutputGainParameter();
    const FaderScale::Value value { gain.getDecibels(), gain.isMinusInfinity() };
    if (fader->getValue() != value)
    {
        fader->setValue (value, false);
        fader->repaint();
    }
}

void EqualizerPluginGUI::updateFromProcessor()
{
    synchroniseGainPopup();

    juce::String text = "Output Gain ";
    const auto& parameters = processor.getParameters();
    // getUnchecked does not test the index, so the gain is read only once the full set of host
    // parameters exists. Before that the button shows its label without a value.
    if (parameters.size() >= EqualizerPlugin::numHostParameters)
    {
        auto* gain = parameters.getUnchecked (EqualizerPlugin::outputGainParameterIndex);
        text += gain->getText (gain->getValue(), 1024);
    }
    if (outputGainButton.getButtonText() != text)
        outputGainButton.setButtonText (text);

    const auto shown = computeShownPanels();
    if (shown != bandsPanel->shownPanels)
    {
        // Stored before the layout, because saveEditorSize derives the panel width from this
        // count.
        bandsPanel->shownPanels = shown;
        bandsPanel->setSize (shown * bandsPanel->panelWidth, bandsPanel->getHeight());
        resized();
    }
}

int EqualizerPluginGUI::computeShownPanels() const
{
    // Searches from the top for the highest band in use, type 0 meaning unused. Empty bands below
    // it are shown too: if band 7 is the highest in use, at least eight panels appear.
    for (int band = EqualizerPlugin::numBands; --band >= 0;)
        if (processor.getBand (band).getParameters().type != 0)
            return juce::jmax (minShownPanels, band + 1);

    return minShownPanels;
}

int EqualizerPluginGUI::getNextFreeBand() const
{
    // The result is the band after the highest one in use, not the first gap: with bands 0 and 4
    // in use it is 5. It is -1 once the last band is taken, and 0 when no band is in use.
    for (int band = EqualizerPlugin::numBands; --band >= 0;)
        if (processor.getBand (band).getParameters().type != 0)
            return band + 1 < EqualizerPlugin::numBands ? band + 1 : -1;

    return 0;
}

//==============================================================================
void EqualizerPluginGUI::showOutputGainPopup()
{
    auto popup = std::make_unique<SliderPopup> (1, true);
    gainPopup = popup.get();
    // Runs before the editor listens to the fader, so setting the initial value is not sent back
    // to the host as a change.
    synchroniseGainPopup();

    if (auto* fader = popup->getFader())
        fader->addListener (this);

    juce::PopupMenu menu;
    // The menu takes ownership of the popup here; gainPopup only refers to it.
    menu.addCustomItem (1, std::move (popup), nullptr);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&outputGainButton).withParentComponent (this));
}

void EqualizerPluginGUI::faderValueChanged (Fader* fader)
{
    if (gainPopup == nullptr || fader != gainPopup->getFader())
        return;

    const auto value = fader->getValue();
    auto& gain = processor.getOutputGainParameter();
    // The gain parameter converts decibels or minus infinity itself, and its resulting value is
    // what the host is told.
    gain.setDecibels (value.minusInfinity, value.value);
    processor.setParameterNotifyingHost (EqualizerPlugin::outputGainParameterIndex, gain.getValue());
}

void EqualizerPluginGUI::faderGestureStarted (Fader*)
{
    if (processor.getParameters().size() >= EqualizerPlugin::numHostParameters)
        processor.beginParameterGesture (EqualizerPlugin::outputGainParameterIndex);
}

void EqualizerPluginGUI::faderGestureEnded (Fader*)
{
    // The processor ends the host gesture a moment after the last change.
}

//==============================================================================
void EqualizerPluginGUI::openChooserForNextFreeBand (juce::Component* target, bool offerNone, float frequency)
{
    const auto band = getNextFreeBand();
    if (band < 0)
        return;

    FilterBandParameterPanel::showFilterTypChooser (true, target, &getBandPanel (band), offerNone, frequency, 0.0f);
}

void EqualizerPluginGUI::peakFrequencyClicked (SpectrumDisplayComponent*, float frequencyHz, float)
{
    openChooserForNextFreeBand (nullptr, false, frequencyHz);
}

void EqualizerPluginGUI::toggleAnalyser()
{
    const auto show = ! spectrumDisplay->isVisible();
    spectrumDisplay->setVisible (show);
    curve->setOpaque (! show);
    processor.getConfiguration().setBool (Keys::AnalyzerInOnInGUI, show);

    if (show)
    {
        spectrumDisplay->repaint();
        // Hiding the display does not stop the analysis here, so it may still be running when the
        // display returns, and then nothing needs rebuilding.
        if (! processor.getAnalyzerThread().isAnalysing())
            processor.getAnalyzerThread().rebuildAnalyzer();
    }
}

void EqualizerPluginGUI::buttonClicked (juce::Button* button)
{
    // detach leaves this listener on the add-band and gain buttons, so a click can still arrive
    // after chrome, which is read below, has been deleted.
    if (detached)
        return;

    if (button == &chrome->topBar->analyserButton)
        toggleAnalyser();
    else if (button == &addBandButton)
        openChooserForNextFreeBand (&addBandButton, true, 0.0f);
    else if (button == &outputGainButton)
        showOutputGainPopup();
    else if (button == &chrome->topBar->optionsButton)
        showSettingsMenu (*this, juce::PopupMenu::Options().withTargetComponent (&chrome->topBar->optionsButton));
    // The top bar handles its "Presets" button itself.
}

void EqualizerPluginGUI::showMsChannelPage (int band)
{
    if (detached)
        return;

    if (auto* page = getMsChannelPage (band))
        chrome->switcher.showComponent (page);
}

void EqualizerPluginGUI::timerCallback (int timerId)
{
    if (timerId != tickTimerId)
        return;

    // The parts used from here on need no test for deletion, since detach stops this timer before
    // takeApartStep removes any of them.
    for (int band = 0; band < EqualizerPlugin::numBands; ++band)
    {
        auto& filter = processor.getBand (band);
        if (filter.getParameters().type == 0)
            continue;

        const auto invalid = filter.outputInvalid.load();
        auto& panel = getBandPanel (band);
        // The panel is updated only when the state flips, not on every tick.
        if (invalid != panel.isShowingOutOfRange())
            panel.updateOutOfRange (invalid);
    }

    processor.setEditorLoad (spectrumDisplay->isVisible() ? 1.0f : 0.0f);

    const auto running = processor.getAnalyzerThread().isAnalysing();
    auto& analyserButton = chrome->topBar->analyserButton;
    // The button follows the analysis itself rather than the display's visibility, so it may lag
    // behind a click by a tick or more.
    if (analyserButton.getShowActive() != running)
    {
        analyserButton.setShowActive (running);
        analyserButton.repaint();
    }
}
} // namespace VxLib
