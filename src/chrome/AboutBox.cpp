/*
 * Builds, lays out and paints the about page and passes its clicks on. The processor pointer is
 * checked before each use: without one the page paints nothing and the update button does nothing,
 * while the web-site button does not depend on it. The painting itself is in drawAboutPanel, which
 * takes all it needs as arguments. The acknowledgements text goes to the editor as a posted
 * message, and a click on the bare page goes to the switcher.
 */
#include "chrome/AboutBox.h"

#include "chrome/MakerAddresses.h"
#include "foundation/SystemOpener.h"
#include "gui/ComponentSwitcher.h"
#include "processor/VXAudioProcessor.h"
#include "processor/VersionCheckerNonModal.h"

namespace VxLib
{
void AboutBox::AcknowledgementsButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (juce::Colours::white);
    g.drawFittedText ("Acknowledgments", 0, 0, w, h, juce::Justification::centred, 1);
    g.drawRect (0, 0, w, h, 1);
}

AboutBox::AboutBox (ComponentSwitcher& pager, juce::Drawable& productLogo, VXAudioProcessor* processorToShow,
                    StandardBasicGuiElements& owner)
    : checkForUpdatesButton ("Check For Updates"),
      webSiteButton (MakerAddresses::webAddress),
      switcher (pager),
      logo (productLogo),
      processor (processorToShow),
      frame (owner)
{
    if (processor != nullptr && processor->getAboutBoxText().isNotEmpty())
    {
        addAndMakeVisible (acknowledgementsButton);
        acknowledgementsButton.onClick = [this] { showAcknowledgements(); };
    }

    checkForUpdatesButton.addListener (this);
    webSiteButton.addListener (this);

    // Reaches only the children added so far, which is the acknowledgements button if it was added
    // above. A button added later needs the same two calls to stay out of the keyboard focus.
    for (auto* child : getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }
}

AboutBox::~AboutBox()
{
    checkForUpdatesButton.removeListener (this);
    webSiteButton.removeListener (this);
}

juce::String AboutBox::getText() const
{
    if (processor == nullptr)
        return {};

    return processor->getVersionDescription() + "\n\n" + processor->getAdditionalInfoText();
}

void AboutBox::drawAboutPanel (juce::Graphics& g, int w, int h, juce::Drawable& logo, const juce::String& text)
{
    const juce::ColourGradient gradient (juce::Colour (gradientTop), 0.0f, 0.0f, juce::Colour (gradientBottom), 0.0f, (float) h, false);
    g.setGradientFill (gradient);
    g.fillRect (0, 0, w, h);
    // The gradient is still the current fill, so the outline is drawn with it and its translucent
    // colours lie twice on the edge.
    g.drawRect (0, 0, w, h, 1);

    logo.drawWithin (g, { 0.125f * (float) w, 0.0f, 0.75f * (float) w, (float) h / 3.0f }, juce::RectanglePlacement::centred, 1.0f);

    // With h = 480 the text area starts at 120 and is 480 - 120 - 160 = 200 high, which gives a
    // font height of 20.
    const auto d = h - h / 4 - h / 3;
    g.setFont ((float) d / 10.0f);
    g.setColour (juce::Colours::white);
    g.drawFittedText (text, 0, h / 4, w, d, juce::Justification::centred, 0, 0.0f);
}

void AboutBox::paint (juce::Graphics& g)
{
    if (processor == nullptr)
        return;

    drawAboutPanel (g, getWidth(), getHeight(), logo, getText());
}

void AboutBox::resized()
{
    const auto w = getWidth(), h = getHeight();
    // With h = 480 the buttons start at y = 285, 345 and 405 and are 30, 45 and 45 high. The
    // heights divide by 32 first, so they change only in whole steps.
    acknowledgementsButton.setBounds (3 * w / 8, 19 * h / 32, w / 4, (h / 32) * 2);
    checkForUpdatesButton.setBounds (w / 4, 23 * h / 32, w / 2, (h / 32) * 3);
    webSiteButton.setBounds (w / 4, 27 * h / 32, w / 2, (h / 32) * 3);
}

void AboutBox::mouseDown (const juce::MouseEvent&)
{
    switcher.showComponent (this);
}

void AboutBox::showAcknowledgements()
{
    if (processor != nullptr)
        processor->postEditorMessage (processor->getAboutBoxText());
}

void AboutBox::buttonClicked (juce::Button* button)
{
    if (button == &checkForUpdatesButton && processor != nullptr)
        processor->getVersionChecker().launch (true, true, this);
    else if (button == &webSiteButton)
        openWithSystemHandler (juce::String (MakerAddresses::homePage));
}
} // namespace VxLib
