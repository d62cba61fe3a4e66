/*
 * Runs the editor's top bar: it picks the buttons by option bits, lays them out from the right
 * edge and paints the logo and texts to their left. A click changes the processor, the pager or
 * the aux send registry, and the toggle states of the panel, preset page and aux buttons follow
 * from the change messages these send, so they stay right when something else makes the change.
 * resized works out where the button row begins, and paint and mouseDown rely on that value. Apart
 * from the bypass listener, the code belongs to the message thread.
 */
#include "chrome/StandardTopComponent.h"

#include "chrome/AboutBox.h"
#include "chrome/PresetBox.h"
#include "chrome/PresetTreeContainer.h"
#include "chrome/StandardBasicGuiElements.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/SystemInfo.h"
#include "gui/ContrastColour.h"
#include "gui/SkinFunctions.h"
#include "processor/VXAudioProcessor.h"

namespace VxLib
{
/** Hears the bypass parameter on any thread and updates the button on the message thread. */
class StandardTopComponent::BypassWatcher : public juce::AudioProcessorParameter::Listener,
                                            public juce::AsyncUpdater
{
public:
    BypassWatcher (StandardTopComponent& owner, juce::AudioProcessorParameter& watched)
        : bar (owner), parameter (watched)
    {
        parameter.addListener (this);
    }

    ~BypassWatcher() override
    {
        // Signing off comes first: after it no new update can be triggered, so the cancel is sure
        // to clear the last one. The other way round, an update could still arrive for a watcher
        // that is gone.
        parameter.removeListener (this);
        cancelPendingUpdate();
    }

    // The value is not passed on. Several changes may merge into one update, and updateBypassState
    // reads the value current at that time.
    void parameterValueChanged (int, float) override { triggerAsyncUpdate(); }
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override { bar.updateBypassState(); }

private:
    StandardTopComponent& bar;
    juce::AudioProcessorParameter& parameter;
};

//==============================================================================
StandardTopComponent::StandardTopComponent (VXAudioProcessor* processorToShow, StandardBasicGuiElements& frame,
                                            juce::Drawable& productLogo, float heightOfLogo, int options, bool withStatusText)
    : processor (processorToShow),
      elements (frame),
      logo (productLogo),
      logoHeight (heightOfLogo),
      showStatusText (withStatusText),
      topBarOptions (options)
{
    previousPresetButton.setName ("ArrowButton");
    nextPresetButton.setName ("ArrowButton");
    analyserButton.setName ("AnalyzerButton");
    warningButton.setName ("WarningButton");
    abSwitchButton.setButtonText ({});
    abSwitchButton.setTooltip (abHelpText);
    abCopyButton.setTooltip (abHelpText);

    // The two "without" bits take buttons away, the others add them. A button that is not asked
    // for stays a member without a parent, which resized and the preset page test for.
    if ((options & withoutOptions) == 0)
        addAndMakeVisible (optionsButton);
    if ((options & showAnalyser) != 0)
        addAndMakeVisible (analyserButton);
    if ((options & showAuxSend) != 0)
        addAndMakeVisible (auxSendButton);
    if ((options & showBypass) != 0)
        addAndMakeVisible (bypassButton);
    if ((options & showAB) != 0)
    {
        addAndMakeVisible (abSwitchButton);
        addAndMakeVisible (abCopyButton);
    }
    if ((options & showTopPanel) != 0)
        addAndMakeVisible (topPanelButton);
    if ((options & showRightPanel) != 0)
        addAndMakeVisible (rightPanelButton);
    if ((options & showBottomPanel) != 0)
        addAndMakeVisible (bottomPanelButton);
    if ((options & showLeftPanel) != 0)
        addAndMakeVisible (leftPanelButton);

    // This button and the warning button become children whatever the options say, so that they
    // can be shown later. resized must run after such a change, as it places only visible buttons.
    addChildComponent (refreshButton);
    refreshButton.setVisible ((options & showRefresh) != 0);
    addChildComponent (warningButton);
    warningButton.setVisible ((options & showWarning) != 0);

    // Stays hidden until resized finds enough room for it.
    if ((options & allowHomePage) != 0)
        addChildComponent (homePageButton);

    if ((options & withoutPresetNavigation) == 0)
    {
        addAndMakeVisible (previousPresetButton);
        addAndMakeVisible (presetsButton);
        addAndMakeVisible (nextPresetButton);
    }

    // The immediate call gives the button its first label. The frame has built the preset page by
    // now, so the active preset's name can be read.
    if (processor != nullptr)
        changeCallbacks.addCallbackAndCallNow (processor->presetStateBroadcaster, [this] { updatePresetsLabel(); });

    for (auto* button : std::initializer_list<juce::Button*> { &previousPresetButton, &presetsButton, &nextPresetButton, &optionsButton })
        button->addListener (this);

    optionsButton.onShiftClick = [this] { showDiagnosticsReport(); };

    for (auto* button : std::initializer_list<juce::Button*> { &analyserButton, &auxSendButton, &topPanelButton, &rightPanelButton,
                                                                &bottomPanelButton, &leftPanelButton, &bypassButton, &abSwitchButton,
                                                                &abCopyButton, &refreshButton })
        button->addListener (this);

    updateABButtons();

    // Must follow the calls that add children, since it reaches only those present. Without it a
    // click on a button could take the keyboard focus from the rest of the editor.
    for (auto* child : getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }

    // An opaque component has to fill its whole area: paint covers the upper rows with the
    // gradient and the last row with the line.
    setOpaque (true);

    skinStore->addChangeListener (this);
    applySkinColours();

    if (processor != nullptr)
    {
        processor->panelFlagsBroadcaster.addChangeListener (this);
        // Called directly to set the panel buttons now, without waiting for a change of the flags.
        changeListenerCallback (&processor->panelFlagsBroadcaster);
    }

    // Fills in the status text once, even where the timer below is never started.
    timerCallback();

    elements.switcher.addChangeListener (this);
    auxManager->addChangeListener (this);
    // Delivered later on the message thread, where it sets the aux button through
    // changeListenerCallback. Other listeners of the registry hear it too.
    auxManager->sendChangeMessage();

    if (processor != nullptr)
    {
        if (auto* bypass = processor->getBypassParameter())
        {
            bypassWatcher = std::make_unique<BypassWatcher> (*this, *bypass);
            updateBypassState();
        }

        // The click posts the text to the processor's editor messages, and the frame, which
        // listens for those, shows it on the message page.
        buttonCallbacks.addCallback (warningButton, [this]
                                     {
                                         if (processor != nullptr)
                                             processor->postEditorMessage (warningText);
                                     });
    }

    // The text is polled once a second, since precision, oversampling and channel counts are read
    // afresh from the processor for it.
    if (showStatusText)
        startTimer (1000);
}

StandardTopComponent::~StandardTopComponent()
{
    // Cuts off what could still call into the bar before its members go. The processor, the pager
    // and the bypass parameter must be alive here, which holds because the frame drops the bar in
    // its own destructor.
    stopTimer();
    changeCallbacks.removeAllCallbacks();
    buttonCallbacks.removeAllCallbacks();
    bypassWatcher.reset();
    skinStore->removeChangeListener (this);

    if (processor != nullptr)
        processor->panelFlagsBroadcaster.removeChangeListener (this);

    elements.switcher.removeChangeListener (this);
    auxManager->removeChangeListener (this);
}

//==============================================================================
void StandardTopComponent::setTopBarVisible (VXAudioProcessor& p, bool visible)
{
    // Stored before the message goes out, because listeners read the flag back from the processor.
    // Being static, this works for callers that have no top bar at hand.
    p.setPermanentDataProperty (Keys::topBarVisible, visible);
    p.panelFlagsBroadcaster.sendChangeMessage();
}

void StandardTopComponent::setRightBarVisible (VXAudioProcessor& p, bool visible)
{
    p.setPermanentDataProperty (Keys::rightBarVisible, visible);
    p.panelFlagsBroadcaster.sendChangeMessage();
}

juce::String StandardTopComponent::getAuxSendName (VXAudioProcessor& p)
{
    // An active send wins, and its name is returned even if empty. The remembered send is asked
    // only when none is active.
    if (auto active = p.getActiveAuxSend())
        return active->getDisplayName();

    if (auto remembered = p.getRememberedAuxSend())
        return remembered->getDisplayName();

    return {};
}

//==============================================================================
juce::String StandardTopComponent::makePresetsLabel()
{
    if (processor == nullptr || elements.presetPage == nullptr)
        return "Presets";

    auto& box = elements.presetPage->getPresetBox();
    // The display name may carry tags; only the name part goes on the button. An empty name falls
    // back to the plain label.
    const auto name = PresetBox::splitNameAndTags (box.getActivePresetDisplayName()).first;

    if (name.isEmpty())
        return "Presets";

    // As the preset's row: no mark while a choice settles (its loading changes parameters).
    return processor->isActivePresetModified() && box.isSettled() ? name + "*" : name;
}

void StandardTopComponent::updatePresetsLabel()
{
    const auto label = makePresetsLabel();

    // The preset state can be announced often without changing the label, so the button is
    // repainted only when the text differs.
    if (presetsButton.getButtonText() != label)
    {
        presetsButton.setButtonText (label);
        presetsButton.repaint();
    }
}

juce::String StandardTopComponent::makeDiagnosticsReport()
{
    if (processor == nullptr)
        return {};

    auto& shared = processor->getDiagnostics().getSharedData();
    // Held until the report is returned, provider texts included, so another thread that wants
    // this lock waits for the whole report.
    const juce::ScopedLock sl (shared.lock);

    juce::String report = "Diagnostics Report:\n===================\n" + getSystemInfoText ("\r\n") + "\n\n" + "\n-------\n";

    processor->getDiagnostics().forEachProvider ([&report] (const Diagnostics::Key& key, const juce::String& text)
                                                 {
                                                     // The owner's address tells apart providers that
                                                     // share a name.
                                                     report << key.name << " "
                                                            << juce::String::toHexString ((juce::pointer_sized_int) key.owner) << "\n"
                                                            << text << "\n-------\n";
                                                 });
    return report;
}

void StandardTopComponent::showDiagnosticsReport()
{
    // Shown only: the report names the machine and its folders, so it is never logged or sent.
    elements.showMessage ({ makeDiagnosticsReport(), "Close", {}, {}, {} });
}

juce::String StandardTopComponent::makeStatusText()
{
    if (processor == nullptr)
        return {};

    juce::String text = processor->getVersionDescription();

    // There is one oversampling manager per sample type, and the one for the precision in use
    // supplies the factor.
    if (processor->isUsingDoublePrecision())
        text << " AP64 x" << processor->getOversamplingManager<double>().factor;
    else
        text << " AP32 x" << processor->getOversamplingManager<float>().factor;

    // Inputs, outputs, processing channels and channel limit, in that order: a stereo plug-in with
    // two processing channels and a limit of 8 shows 2/2/2/8.
    text << " " << processor->getTotalNumInputChannels() << "/" << processor->getTotalNumOutputChannels() << "/"
         << processor->getNumProcessingChannels() << "/" << processor->getActiveChannelLimit();
    return text;
}

void StandardTopComponent::timerCallback()
{
    if (const auto text = makeStatusText(); text != statusText)
    {
        statusText = text;
        repaint();
    }
}

void StandardTopComponent::updateBypassState()
{
    auto* bypass = processor != nullptr ? processor->getBypassParameter() : nullptr;

    if (bypass == nullptr)
        return;

    // The parameter is a float from 0 to 1, so the middle decides. buttonClicked splits at the
    // same value, which keeps button and parameter in step.
    const auto bypassed = bypass->getValue() >= 0.5f;
    // No notification: one could come back as a click and flip the parameter again.
    bypassButton.setToggleState (bypassed, juce::dontSendNotification);

    // The blink timer is touched only when the state really changes. Restarting it on each update
    // would hold up the blinking while the parameter is being reported.
    if (bypassed && ! bypassButton.blinkTimer.isTimerRunning())
    {
        bypassButton.blinkPhase = true;
        bypassButton.blinkTimer.startTimer (500);
    }
    else if (! bypassed && bypassButton.blinkTimer.isTimerRunning())
    {
        bypassButton.blinkTimer.stopTimer();
        bypassButton.blinkPhase = false;
    }

    bypassButton.repaint();
}

void StandardTopComponent::updateABButtons()
{
    if (processor == nullptr)
        return;

    // One flag drives both buttons: with A active the switch shows A and the copy goes from A to
    // B, with B active the reverse.
    const auto aIsActive = processor->isABStateA();

    if (abSwitchButton.aIsActive != aIsActive)
    {
        abSwitchButton.aIsActive = aIsActive;
        abSwitchButton.repaint();
    }

    if (abCopyButton.copiesAToB != aIsActive)
    {
        abCopyButton.copiesAToB = aIsActive;
        abCopyButton.repaint();
    }
}

juce::Colour StandardTopComponent::contrastColour() const
{
    // Texts on the bar go by the lower gradient colour alone, while the refresh symbol in
    // applySkinColours goes by the blend of both.
    return isPerceivedLight (gradientBottomColour.getColour()) ? juce::Colours::black : juce::Colours::white;
}

void StandardTopComponent::applySkinColours()
{
    for (auto* button : std::initializer_list<juce::Component*> { &presetsButton, &previousPresetButton, &nextPresetButton, &optionsButton,
                                                                   &bypassButton, &abSwitchButton, &abCopyButton, &analyserButton,
                                                                   &auxSendButton, &topPanelButton, &rightPanelButton, &bottomPanelButton,
                                                                   &leftPanelButton, &warningButton, &homePageButton })
        applySkinColoursToTextButton (*skinStore, *button, "FlatDesign__Top_Button", "FlatDesign__Top_Button_Active",
                                      "FlatDesign__Top_Button_Text", "FlatDesign__Top_Button_Text");

    const auto top = skinStore->getColour (gradientTopColour.getId(), juce::Colour (SkinColourReference::defaultFallback), false);
    const auto bottom = skinStore->getColour (gradientBottomColour.getId(), juce::Colour (SkinColourReference::defaultFallback), false);
    const auto symbol = isPerceivedLight (top.interpolatedWith (bottom, 0.5f)) ? juce::Colours::black : juce::Colours::white;

    // The refresh button is left out of the list above: it has no fill of its own, so its symbol
    // must stand out against the bar and not against a button colour.
    refreshButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    refreshButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    refreshButton.setColour (juce::TextButton::textColourOffId, symbol);
    refreshButton.setColour (juce::TextButton::textColourOnId, symbol);
    repaint();
}

//==============================================================================
void StandardTopComponent::resized()
{
    const auto w = getWidth();
    const auto m = elements.margin;
    const auto y = m + 1;
    // With the default margin of 3 and bar height of 40, buttons start at 4 and are 32 high, which
    // leaves 4 pixels below them.
    const auto h = elements.topBarHeight - 2 * m - 2;

    logoArea = { 6.0f, 9.0f, (float) w - 6.0f, logoHeight };
    const auto drawableBounds = logo.getDrawableBounds();
    // The place the logo really takes after fitting, which can be narrower than logoArea; the
    // product text and home page button start from its right edge. An empty drawable leaves it at
    // 0.
    logoBounds = drawableBounds.isEmpty() ? juce::Rectangle<float>()
                                          : drawableBounds.transformedBy (logoPlacement.getTransformToFit (drawableBounds, logoArea));

    // place mostly adds edge flags, so joins from the last layout have to be cleared or they would
    // outlive a button that has since been hidden.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setConnectedEdges (0);

    abSwitchButton.setConnectedEdges (juce::Button::ConnectedOnBottom);
    abCopyButton.setConnectedEdges (juce::Button::ConnectedOnTop);

    // The buttons placed last, to join a new button to them when they touch.
    juce::Array<juce::Button*> previous;
    // If nothing is placed, the row begins at the right edge and the whole bar counts as free.
    int leftmost = w;

    // Called from right to left, after the column's bounds are set, because the next call reads
    // them. Two columns join when the new right edge meets the old left edge. With next at w - d -
    // 20 and presets at w - d - 140, 120 wide, both edges are w - d - 20, so they join.
    const auto place = [&] (std::initializer_list<juce::Button*> column, int x, int width)
    {
        for (auto* b : column)
        {
            const auto joinsRight = ! previous.isEmpty() && x + width == previous.getFirst()->getX();

            if (joinsRight)
                b->setConnectedEdges (b->getConnectedEdgeFlags() | juce::Button::ConnectedOnRight);

            for (auto* p : previous)
                p->setConnectedEdges (joinsRight ? (p->getConnectedEdgeFlags() | juce::Button::ConnectedOnLeft)
                                                 : (p->getConnectedEdgeFlags() & ~juce::Button::ConnectedOnLeft));
        }

        previous.clearQuick();
        for (auto* b : column)
            previous.add (b);

        leftmost = juce::jmin (leftmost, x);
    };

    // d is the distance from the bar's right edge to the left edge of the last slot. The options
    // slot is counted even when its button is hidden, so the other buttons keep their places.
    int d = buttonWidth + m;

    if (optionsButton.isVisible())
    {
        optionsButton.setBounds (w - d, y, buttonWidth, h);
        place ({ &optionsButton }, w - d, buttonWidth);
    }

    d += buttonGap;

    // Three touching buttons of 20, 120 and 20 pixels, 160 together. d moves on once for the whole
    // group, plus a gap that keeps the next button from joining it.
    if ((topBarOptions & withoutPresetNavigation) == 0)
    {
        nextPresetButton.setBounds (w - d - 20, y, 20, h);
        place ({ &nextPresetButton }, w - d - 20, 20);
        presetsButton.setBounds (w - d - 140, y, 120, h);
        place ({ &presetsButton }, w - d - 140, 120);
        previousPresetButton.setBounds (w - d - 160, y, 20, h);
        place ({ &previousPresetButton }, w - d - 160, 20);
        d += buttonGap + 160;
    }

    for (auto* button : std::initializer_list<juce::Button*> { &auxSendButton, &rightPanelButton, &bottomPanelButton, &topPanelButton,
                                                                &leftPanelButton, &bypassButton, &abSwitchButton, &analyserButton })
    {
        // Besides hidden buttons this skips one that has been moved into another parent, since the
        // bounds set here are in the bar's coordinates. A skipped button takes no space, so its
        // neighbours close up and join.
        if (! button->isVisible() || button->getParentComponent() != this)
            continue;

        d += buttonWidth;

        if (button == &abSwitchButton)
        {
            // The A/B pair shares one slot, one above the other. Its two fixed heights of 16 add
            // up to the 32 of a full button at the default margin and bar height; other values
            // need a change here.
            abSwitchButton.setBounds (w - d, y, buttonWidth, 16);
            abCopyButton.setBounds (w - d, y + 16, buttonWidth, 16);
            place ({ &abSwitchButton, &abCopyButton }, w - d, buttonWidth);
        }
        else
        {
            button->setBounds (w - d, y, buttonWidth, h);
            place ({ button }, w - d, buttonWidth);
        }
    }

    if (warningButton.isVisible())
    {
        // The gap is added before the width, so the warning button stands apart from the row.
        d += buttonGap + buttonWidth;
        warningButton.setBounds (w - d, y, buttonWidth, h);
        place ({ &warningButton }, w - d, buttonWidth);
    }

    if (refreshButton.isVisible())
    {
        // Works from a copy of the distance, because nothing is placed to the left of this button.
        const auto x = w - (d + buttonWidth + buttonGap);
        refreshButton.setBounds (x, y, buttonWidth, h);
        place ({ &refreshButton }, x, buttonWidth);
    }

    buttonRowLeft = leftmost;
    // With space reserved, the status text ends one button and one gap earlier while the refresh
    // button is hidden, so the text does not jump when the button appears.
    statusTextRight = buttonRowLeft - (! refreshButton.isVisible() && reserveRefreshSpace ? buttonWidth + buttonGap : 0);

    const auto left = (int) (logoBounds.getRight() + 5.0f);
    const auto right = buttonRowLeft - 5;
    const auto width = std::abs (right - left);
    // The home page button takes the room between logo and buttons, less 5 pixels on either side,
    // and gives way when that is below the minimum.
    const auto showHome = width >= minimumHomePageWidth && (topBarOptions & allowHomePage) != 0;
    homePageButton.setVisible (showHome && homePageButton.getParentComponent() == this);

    if (showHome)
        homePageButton.setBounds (juce::jmin (left, right), y, width, h);
}

void StandardTopComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setGradientFill (juce::ColourGradient (gradientTopColour, 0.0f, 0.0f, gradientBottomColour, 0.0f, (float) (h - 2), false));
    // The last pixel row is left for the separating line.
    g.fillRect (0, 0, w, h - 1);

    if (w > 0)
    {
        g.setColour (bottomLineColour);
        g.fillRect (0, h - 1, w, 1);
    }

    const auto contrast = contrastColour();

    // Ends 5 pixels before statusTextRight. On a bar 40 high the text takes the rows from 27 to
    // 36, at 0x33 of 255, a fifth of full strength.
    if (showStatusText && buttonRowLeft > 10)
    {
        g.setFont (9.0f);
        g.setColour (contrast.withAlpha ((juce::uint8) 0x33));
        g.drawText (statusText, 0, h - 13, statusTextRight - 5, 9, juce::Justification::centredRight, true);
    }

    logo.draw (g, 1.0f, logoPlacement.getTransformToFit (logo.getDrawableBounds(), logoArea));

    if (processor == nullptr)
        return;

    const auto productText = processor->getTopBarText();
    const auto textLeft = (int) (logoBounds.getRight() + 10.0f);

    // The text needs more than 10 pixels between logo and buttons; on a narrower bar it is dropped
    // and not squeezed.
    if (productText.isNotEmpty() && buttonRowLeft - textLeft > 10)
    {
        g.setFont (12.0f);
        g.setColour (contrast.withAlpha ((juce::uint8) 0x80));
        g.drawText (productText, textLeft, 0, buttonRowLeft - textLeft, h - 5, juce::Justification::bottomLeft, true);
    }

    // Tested here because getAuxSendName would otherwise answer with the remembered send, which is
    // not running.
    if (processor->getActiveAuxSend() != nullptr)
    {
        if (const auto name = getAuxSendName (*processor); name.isNotEmpty())
        {
            g.setFont (12.0f);
            g.setColour (contrast.withAlpha ((juce::uint8) 0x80));
            // The text starts at 260 and ends 8 pixels before the buttons: a row that begins at
            // 500 gives a width of 232. When the row begins below 268, the start moves along with
            // it and the width is 0, never negative.
            const auto from = (float) juce::jmin (260, buttonRowLeft - 8);
            const juce::Rectangle<float> area (from, 6.0f, (float) (buttonRowLeft - 8) - from, logoHeight);
            g.drawFittedText ("Aux Send: " + name, area.getSmallestIntegerContainer(), juce::Justification::topRight, 1, 0.5f);
        }
    }
}

void StandardTopComponent::mouseDown (const juce::MouseEvent& event)
{
    // The free part of the bar opens the about page. The gaps between buttons lie right of
    // buttonRowLeft, so a near miss does nothing.
    if (event.x < buttonRowLeft && ! event.mods.isRightButtonDown() && elements.aboutBox != nullptr)
        elements.switcher.showComponent (elements.aboutBox.get());
}

//==============================================================================
void StandardTopComponent::buttonClicked (juce::Button* button)
{
    if (processor == nullptr)
        return;

    auto& p = *processor;
    // Reads the stored flag anew on each call, which the panel branches need: they ask again after
    // changing it.
    const auto flag = [&p] (const juce::Identifier& key) { return p.getPermanentDataBool (key, false); };

    if (button == &bypassButton)
    {
        // Set through the host so that it can follow or record the change. The button is not
        // touched here; its state comes back through the BypassWatcher.
        if (auto* bypass = p.getBypassParameter())
            bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);
    }
    else if (button == &abCopyButton)
    {
        abCopyButton.flash();
        p.writeState (p.abStateBlock);
        updateABButtons();
    }
    else if (button == &abSwitchButton)
    {
        p.toggleABState();
        updateABButtons();
    }
    else if (button == &presetsButton)
    {
        // The button's toggle state is left to the pager's change message, which also covers a
        // page closed in another way.
        elements.switcher.showComponent (elements.presetPage.get());
    }
    else if (button == &previousPresetButton || button == &nextPresetButton)
    {
        if (elements.presetPage != nullptr)
            elements.presetPage->getPresetBox().stepPreset (button == &nextPresetButton);
    }
    else if (button == &topPanelButton)
    {
        setTopBarVisible (p, ! flag (Keys::topBarVisible));
        // Both flags are read after the change, so the right panel closes only when the top one
        // has just opened. With top off and right on, a click ends with top on and right off; a
        // click that closes top leaves right alone.
        if ((topBarOptions & topAndRightExclusive) != 0 && flag (Keys::rightBarVisible) && flag (Keys::topBarVisible))
            setRightBarVisible (p, false);
    }
    else if (button == &rightPanelButton)
    {
        setRightBarVisible (p, ! flag (Keys::rightBarVisible));
        if ((topBarOptions & topAndRightExclusive) != 0 && flag (Keys::topBarVisible) && flag (Keys::rightBarVisible))
            setTopBarVisible (p, false);
    }
    else if (button == &leftPanelButton || button == &bottomPanelButton)
    {
        // These two panels take no part in the exclusive rule, so flipping the flag and telling
        // the listeners is enough.
        const auto& key = button == &leftPanelButton ? Keys::leftBarVisible : Keys::bottomBarVisible;
        p.setPermanentDataProperty (key, ! flag (key));
        p.panelFlagsBroadcaster.sendChangeMessage();
    }
    else if (button == &auxSendButton)
    {
        if (auto active = p.getActiveAuxSend())
        {
            // Switching off moves the send from the active to the remembered place, so the next
            // click can offer its name again.
            p.setAuxSends (nullptr, active);
            auxManager->sendChangeMessage();
            repaint();
        }
        else
        {
            // No send is active here, so this yields the remembered name if there is one. The
            // track name and then a fixed text stand in when it is empty.
            auto suggestion = getAuxSendName (p);
            if (suggestion.isEmpty())
                suggestion = p.getTrackName();
            if (suggestion.isEmpty())
                suggestion = "Aux Send";

            // Does not wait for an answer: the name arrives later as auxNameCommand in
            // handleCommandMessage.
            auxNameInputBox.showInputBox ("Enter Aux-Send (Track) Name", suggestion, &auxSendButton, this, auxNameCommand, -1);
        }
    }
}

void StandardTopComponent::handleCommandMessage (int command)
{
    if (command == auxNameCommand && auxNameInputBox.editor != nullptr)
        confirmAuxSendName (auxNameInputBox.editor->getText());
}

void StandardTopComponent::confirmAuxSendName (const juce::String& typed)
{
    if (processor == nullptr)
        return;

    auto& p = *processor;
    auto& registry = auxManager.get();

    // A remembered send is renamed and made active again, which avoids registering a second one
    // for the same plug-in.
    if (auto remembered = p.getRememberedAuxSend())
    {
        registry.renameSend (*remembered, typed);
        p.setAuxSends (remembered, nullptr);
        registry.sendChangeMessage();
    }
    else if (p.getActiveAuxSend() == nullptr)
    {
        juce::StringArray names;
        for (int i = 0; i < p.getTotalNumInputChannels(); ++i)
            names.add (p.getInputChannelDisplayName (i, false));

        auto channels = p.getTotalNumInputChannels();
        // Before the host has set a layout there may be no inputs. The greatest possible number is
        // used then, and the list of names stays empty.
        if (channels < 1)
            channels = p.getMaxNumInputChannels();

        // Three blocks, but at least 512: a block size of 256 gives 768, while 128 gives 384 and
        // is raised to 512. If no send comes back, the processor is left as it was.
        if (auto registered = registry.addNamedSend (typed, channels, juce::jmax (512, 3 * p.getBlockSize()), names))
            p.setAuxSends (registered, nullptr);

        // Sent on failure too, so the aux button is set from the processor's real state either
        // way.
        registry.sendChangeMessage();
    }

    repaint();
}

void StandardTopComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // One callback serves several broadcasters, told apart by address. A new source needs its own
    // branch here and its removal in the destructor.
    if (source == &skinStore.get())
    {
        applySkinColours();
    }
    else if (processor != nullptr && source == &processor->panelFlagsBroadcaster)
    {
        // The buttons mirror the stored flags. No notification is sent, as a click message from
        // here would flip the flag just read.
        topPanelButton.setToggleState (processor->getPermanentDataBool (Keys::topBarVisible, false), juce::dontSendNotification);
        leftPanelButton.setToggleState (processor->getPermanentDataBool (Keys::leftBarVisible, false), juce::dontSendNotification);
        rightPanelButton.setToggleState (processor->getPermanentDataBool (Keys::rightBarVisible, false), juce::dontSendNotification);
        bottomPanelButton.setToggleState (processor->getPermanentDataBool (Keys::bottomBarVisible, false), juce::dontSendNotification);
    }
    else if (source == &elements.switcher)
    {
        // Without the null test, a missing preset page would equal a pager that shows nothing, and
        // the button would light up.
        presetsButton.setToggleState (elements.presetPage != nullptr && elements.switcher.getCurrentComponent() == elements.presetPage.get(),
                                      juce::dontSendNotification);
    }
    else if (source == &auxManager.get())
    {
        auxSendButton.setToggleState (processor != nullptr && processor->getActiveAuxSend() != nullptr, juce::dontSendNotification);
        // The bar paints the name of the active send itself, so setting the button is not enough.
        repaint();
    }
}
} // namespace VxLib
