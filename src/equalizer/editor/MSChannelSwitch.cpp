/*
 * Shows and edits which channel pairs of one band have their M/S flag set. A click on a toggle
 * runs buttonClicked, which writes the toggles to the band; a change message from the band runs
 * showBandFlags, which copies the flags back without notifying, so the two directions don't feed
 * each other. The band may be null, and the page then shows cleared toggles and writes nothing. A
 * band that is given must outlive the page, whose destructor still uses it.
 */
#include "equalizer/editor/MSChannelSwitch.h"

#include "equalizer/EqualizerFilter.h"
#include "foundation/IdentifierKeys.h"
#include "gui/ComponentSwitcher.h"

namespace VxLib
{
MSChannelSwitch::MSChannelSwitch (EqualizerPlugin::Filter* bandFilter, int bandIndex, ComponentSwitcher& pageSwitcher)
    : switcher (pageSwitcher), band (bandFilter)
{
    // Dark texts: the page is nearly white under any look-and-feel.
    titleLabel.setText ("M/S Processing for Filter Band " + juce::String (bandIndex + 1), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    addAndMakeVisible (titleLabel);

    for (int pair = 0; pair < numPairs; ++pair)
    {
        // Pairs count from 0 but are named by channels from 1, so pair 1 reads "Channel 3/4".
        auto* toggle = pairToggles.add (new juce::ToggleButton ("Channel " + juce::String (2 * pair + 1) + "/"
                                                                + juce::String (2 * pair + 2)));
        toggle->setColour (juce::ToggleButton::textColourId, juce::Colours::black);
        toggle->setColour (juce::ToggleButton::tickColourId, juce::Colours::black);
        toggle->setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::darkgrey);
        toggle->addListener (this);
        addAndMakeVisible (toggle);
    }

    showBandFlags();

    doneButton.addListener (this);
    addAndMakeVisible (doneButton);

    if (band != nullptr)
        band->addChangeListener (this);
}

MSChannelSwitch::~MSChannelSwitch()
{
    // The band keeps a plain pointer to its listeners; a later change message would otherwise
    // reach a deleted page.
    if (band != nullptr)
        band->removeChangeListener (this);

    doneButton.removeListener (this);

    // Runs from the last to the first, so the indices still to come stay valid.
    for (int pair = pairToggles.size(); --pair >= 0;)
        pairToggles.remove (pair);
}

void MSChannelSwitch::showBandFlags()
{
    for (int pair = 0; pair < numPairs; ++pair)
        pairToggles.getUnchecked (pair)->setToggleState (band != nullptr && band->isMsChannelActive (pair),
                                                         juce::dontSendNotification);
}

void MSChannelSwitch::paint (juce::Graphics& g)
{
    // The fill keeps the context's colour, in which the outline is drawn.
    g.fillAll (juce::Colour (0xccffffff));
    g.drawRect (getLocalBounds(), 1);
}

void MSChannelSwitch::resized()
{
    layout.border = { 5, 10, 5, 10 };
    layout.defaultWidth = getWidth() - 20;
    layout.defaultHeight = 20;
    layout.defaultShrinkable = 1;
    layout.shrinkToFit = true;
    layout.shrinkHorizontally = true;
    layout.centreHorizontally = false;
    layout.shrinkByBounds = false;

    QLayout::setBorder (titleLabel, 10, 10, 10, 30);
    QLayout::setBorder (doneButton, 30, 10, 10, 10);
    // The button's own size, set before performLayout runs, in place of the default width and
    // height above.
    doneButton.getProperties().set (Keys::QLayout_Width, 150);
    doneButton.getProperties().set (Keys::QLayout_Height, 30);

    layout.performLayout (this);
}

// Reached by clicks on the page's bare background, since the child components receive their own.
// It makes the same call as the Done button.
void MSChannelSwitch::mouseDown (const juce::MouseEvent&)
{
    switcher.showComponent (this);
}

void MSChannelSwitch::buttonClicked (juce::Button* button)
{
    if (button == &doneButton)
    {
        switcher.showComponent (this);
        return;
    }

    if (band == nullptr)
        return;

    // Writes every pair, not just the one clicked. The others get the state they display, so the
    // toggles must already match the band, which showBandFlags sees to.
    for (int pair = 0; pair < numPairs; ++pair)
        band->setMsChannelActive (pair, pairToggles.getUnchecked (pair)->getToggleState());
}

void MSChannelSwitch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The sender needs no check, as the band is the only broadcaster this page registers with.
    showBandFlags();
}
} // namespace VxLib
