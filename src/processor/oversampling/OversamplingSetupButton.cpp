/*
 * Turns one popup menu into edits of the configuration. A click builds the menu from the current
 * values, and the result id comes back asynchronously to a static callback, which decodes it into
 * an online factor, an offline factor or a request for the expert window. The button text is not
 * set by the callback; it follows the configuration's change message, so edits made elsewhere show
 * up too.
 */
#include "processor/oversampling/OversamplingSetupButton.h"

#include "processor/VXAudioProcessor.h"
#include "processor/oversampling/OversamplingConfigurationWindow.h"
#include "processor/oversampling/OversamplingEdits.h"

namespace VxLib
{
OversamplingSetupButton::OversamplingSetupButton (OverSamplingConfiguration& c, VXAudioProcessor& p)
    : juce::TextButton (juce::String()), configuration (c), processor (&p)
{
    setButtonText (configuration.getFactorText());
    configuration.addChangeListener (this);
    addListener (this);
    setTooltip ("Use oversampling to increase the quality of the signal processing.");
}

OversamplingSetupButton::~OversamplingSetupButton()
{
    // The configuration outlives the button and would otherwise keep a pointer to a deleted
    // listener.
    configuration.removeChangeListener (this);
    removeListener (this);
    expertWindow.reset();
}

void OversamplingSetupButton::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &configuration)
    {
        if (const auto text = configuration.getFactorText(); text != getButtonText())
        {
            setButtonText (text);
            repaint();
        }
    }
    else if (expertWindow != nullptr && source == static_cast<juce::ChangeBroadcaster*> (expertWindow.get()))
    {
        // This also nulls the pointer, so the next "Expert Settings" builds a new window instead
        // of raising the closed one.
        expertWindow.reset();
    }
}

void OversamplingSetupButton::buttonClicked (juce::Button*)
{
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                juce::ModalCallbackFunction::forComponent (menuCallback, this));
}

juce::PopupMenu OversamplingSetupButton::createMenu() const
{
    // The lower of the two limits applies: exponents 3 and 5 give 3, so the menu offers 1, 2, 4
    // and 8.
    const int e = juce::jmin (configuration.algorithmMaxFactorExponent, configuration.maxOfferedFactorExponent);
    juce::PopupMenu menu;
    menu.addSectionHeader ("Oversampling Factor");

    for (int exponent = 0; exponent <= e; ++exponent)
    {
        const int f = 1 << exponent;
        // The factor itself is the item id, which is why counting starts at 1: JUCE reports 0 for
        // a dismissed menu. Factor 1 is greyed out while an offline factor is set.
        menu.addItem (f, getFactorMenuText (f), ! (f == 1 && configuration.offlineFactor != 0), f == configuration.factor);
    }

    // An offline factor already set keeps the submenu visible even when it is not offered, so the
    // user can still return to "same as online".
    if (configuration.offerOfflineFactor || configuration.offlineFactor != 0)
    {
        juce::PopupMenu offline;
        offline.addSectionHeader ("Offline Rendering Oversampling Factor");
        offline.addItem (offlineBase, "same as online", true, configuration.offlineFactor == 0);

        for (int exponent = 1; exponent <= e; ++exponent)
        {
            const int f = 1 << exponent;
            offline.addItem (offlineBase + f, getFactorMenuText (f), true, f == configuration.offlineFactor);
        }

        offline.addSeparator();
        offline.addItem (offlineNote, "Whether or not offline mode is supported, depends on the host.", false, false);
        menu.addSubMenu ("Offline", offline, true);
    }

    menu.addItem (expertSettings, "Expert Settings", true, false);
    menu.addSectionHeader ("Current Latency");
    menu.addItem (latencyLine, juce::String (processor->getLatencySamples()) + " samples", false, false);
    return menu;
}

void OversamplingSetupButton::menuCallback (int result, OversamplingSetupButton* button)
{
    if (button == nullptr)
        return;

    auto& configuration = button->configuration;

    if (result == expertSettings)
    {
        button->openExpertWindow();
        return;
    }

    // Id 4 means online factor 4, 10008 means offline factor 8 and 10000 means offline 0. A
    // dismissed menu gives 0 and leaves without a re-prepare.
    if (result >= 1 && result <= 999)
        OversamplingEdits::chooseFactor (configuration, result);
    else if (result >= offlineBase && result < offlineBase + 10000)
        OversamplingEdits::chooseOfflineFactor (configuration, result - offlineBase);
    else
        return;

    OversamplingEdits::applyOversamplingChange (*button->processor);
}

void OversamplingSetupButton::openExpertWindow()
{
    if (expertWindow != nullptr)
    {
        expertWindow->toFront (true);
        expertWindow->setVisible (true);
        return;
    }

    expertWindow = std::make_unique<OversamplingConfigurationWindow> (configuration, *processor, getParentComponent());
    expertWindow->addChangeListener (this);
}
} // namespace VxLib
