/*
 * Shows an oversampling configuration as menus, sliders and a filter diagram and writes the user's
 * choices back into it. An edit changes the configuration object, whose change message returns
 * through changeListenerCallback to update, while applyChange passes the edit to the processor.
 * update refills all controls without notifying, which keeps the circle from starting again.
 * Slider moves first wait for a timer, so a drag does not reconfigure the processor at every step.
 * The diagram's curve is computed from a copy of the configuration. The window at the end owns the
 * panel and works out its position and scale from an anchor component.
 */
#include "processor/oversampling/OversamplingConfigurationWindow.h"

#include "dsp/oversampling/OversamplingManager.h"
#include "gui/DiagramWithAxes.h"
#include "gui/FilterKernelDisplay.h"
#include "gui/FlexLayout.h"
#include "processor/VXAudioProcessor.h"
#include "processor/oversampling/OversamplingEdits.h"

#include <cmath>

namespace VxLib
{
namespace
{
using Algorithm = OverSamplingConfiguration::Algorithm;

// A row of fixed height, since it does not grow. Margin takes top, right, bottom, left, so only
// the gap below is set. The node keeps a plain pointer: the component has to outlive the layout.
FlexLayout::Node componentRow (juce::Component& component, int basis, int bottomMargin)
{
    FlexLayout::Node node;
    node.kind = 0;
    node.grow = 0;
    node.basis = basis;
    node.margin = juce::FlexItem::Margin (0.0f, 0.0f, (float) bottomMargin, 0.0f);
    node.control = &component;
    return node;
}

// Both halves have the same basis and the same growth, so label and chooser share the width
// equally.
FlexLayout::Node pairRow (juce::Component& left, juce::Component& right, int basis)
{
    FlexLayout::Node node;
    node.kind = 7;
    node.basis = basis;
    node.isRow = true;
    node.margin = juce::FlexItem::Margin (0.0f, 0.0f, 6.0f, 0.0f);

    for (auto* component : { &left, &right })
    {
        auto half = componentRow (*component, 32, 0);
        half.grow = 1;
        node.children.push_back (half);
    }

    return node;
}
} // namespace

//==============================================================================
OversamplingConfigurationComponent::OversamplingConfigurationComponent (OverSamplingConfiguration& c,
                                                                        VXAudioProcessor& p,
                                                                        juce::BorderSize<int> b)
    : AppearsOnScreenDetector (static_cast<juce::Component&> (*this)),
      algorithmLabel ({}, "Algorithm & Filter type"),
      onlineFactorLabel ({}, {}),
      offlineFactorLabel ({}, {}),
      offlineNoteLabel ({}, {}),
      cutOffLabel ({}, "Filter Cut Off: Percentage of Source-Nyquist-Frequency"),
      cutOffSlider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft),
      kernelSizeLabel ({}, "Filter kernel size"),
      filterOrderLabel ({}, "Filter order"),
      filterOrderSlider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft),
      spectrumLabel ({}, "Oversampled frequency spectrum"),
      latencyLabel ({}, {}),
      resetButton ("Reset"),
      configuration (c),
      processor (&p),
      border (b)
{
    if (configuration.offerOnlyFirstGeneration)
        algorithmLabel.setText ("Filter type used for oversampling", juce::dontSendNotification);

    for (auto* component : std::initializer_list<juce::Component*> { &algorithmLabel, &algorithmChooser,
                                                                     &onlineFactorLabel, &onlineFactorChooser })
        addAndMakeVisible (component);

    // A configuration that already has an offline factor shows the row even when the choice is not
    // offered, so the value in force stays visible and can be changed.
    if (configuration.offerOfflineFactor || configuration.offlineFactor != 0)
    {
        for (auto* component : std::initializer_list<juce::Component*> { &offlineFactorLabel, &offlineFactorChooser,
                                                                         &offlineNoteLabel })
            addAndMakeVisible (component);
        offlineNoteLabel.setText ("Whether or not offline mode is supported, depends on the host.",
                                  juce::dontSendNotification);
    }
    else
    {
        offlineNoteLabel.setVisible (false);
    }

    for (auto* component : std::initializer_list<juce::Component*> { &kernelSizeLabel, &kernelSizeChooser, &filterOrderLabel })
        addAndMakeVisible (component);

    // The usual range; update widens it downwards when the configuration holds an order below 4,
    // which the slider would otherwise raise to 4.
    filterOrderSlider.setRange (4.0, 20.0, 1.0);
    filterOrderSlider.addListener (this);
    addAndMakeVisible (filterOrderSlider);

    addAndMakeVisible (cutOffLabel);
    cutOffSlider.setTextValueSuffix ("%");
    cutOffSlider.setRange (1.0, 100.0, 0.1);
    cutOffSlider.addListener (this);
    addAndMakeVisible (cutOffSlider);

    addAndMakeVisible (spectrumLabel);

    auto display = std::make_unique<FilterKernelDisplay>();
    display->clear();
    // The diagram takes the display over below. This plain pointer is only for access and is valid
    // as long as the diagram lives.
    kernelDisplay = display.get();
    diagram = std::make_unique<DiagramWithAxes> (display.release(), nullptr, 30, 10, true, true, true, false);

    kernelDisplay->setDiagramColours (SkinColourReference ("__ovc_background", juce::Colour (0xffffffff)),
                                      SkinColourReference ("__ovc_background", juce::Colour (0xff000000)),
                                      SkinColourReference ("__ovc_background", juce::Colour (0xff000000)),
                                      SkinColourReference ("__ovc_background", juce::Colour (0xffff0000)),
                                      SkinColourReference ("__ovc_background", juce::Colour (0xff000000)));

    kernelDisplay->mouseDownCallback = [this] (const juce::MouseEvent& e)
    {
        // The menu is shown asynchronously, so this handler returns before the user has chosen
        // anything.
        if (e.mods.isPopupMenu())
            createDisplayMenu().showMenuAsync (juce::PopupMenu::Options());
    };

    resetButton.addListener (this);
    addAndMakeVisible (*diagram);
    addAndMakeVisible (latencyLabel);
    addAndMakeVisible (resetButton);
    resetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff555555));
    resetButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));

    // The window's background is light: dark texts, whatever the look-and-feel's scheme.
    for (auto* label : { &algorithmLabel, &onlineFactorLabel, &offlineFactorLabel, &offlineNoteLabel, &cutOffLabel,
                         &kernelSizeLabel, &filterOrderLabel, &spectrumLabel, &latencyLabel })
        label->setColour (juce::Label::textColourId, juce::Colour (0xff000000));

    for (auto* slider : { &cutOffSlider, &filterOrderSlider })
    {
        slider->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff000000));
        slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xffffffff));
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff808080));
    }

    // The panel is not on screen yet, so this returns at once; the first real fill comes from
    // appearedOnScreen.
    update();
    configuration.addChangeListener (this);
}

OversamplingConfigurationComponent::~OversamplingConfigurationComponent()
{
    stopTimer();
    configuration.removeChangeListener (this);
}

//==============================================================================
void OversamplingConfigurationComponent::update()
{
    // A hidden panel saves itself the rebuild and the filter computation. What it misses is made
    // up for in appearedOnScreen.
    if (! isShowing())
        return;

    // Both limits are powers of two given as exponents and the smaller one counts: with 4 and 3
    // the menus end at 1 << 3 = 8.
    const int e = juce::jmin (configuration.algorithmMaxFactorExponent, configuration.maxOfferedFactorExponent);
    const bool p = configuration.algorithmHasFilterSettings;
    const bool m = configuration.minimumPhase;
    const auto algorithm = configuration.algorithm;

    // Each entry stands for an algorithm together with a phase type, and the tick needs both to
    // match. The menu is rebuilt each time because ticks and offered entries depend on the
    // configuration.
    algorithmChooser.clearItems();
    algorithmChooser.addItem ("use linear-phase filter", true, algorithm == Algorithm::GenerationV1 && ! m,
                              [this] { chooseAlgorithm (Algorithm::GenerationV1, false); });
    algorithmChooser.addItem ("use minimal - phase filter", true, algorithm == Algorithm::GenerationV1 && m,
                              [this] { chooseAlgorithm (Algorithm::GenerationV1, true); });

    if (! configuration.offerOnlyFirstGeneration)
    {
        algorithmChooser.addItem ("multi-stage half-band linear-phase", true, algorithm == Algorithm::Juce && ! m,
                                  [this] { chooseAlgorithm (Algorithm::Juce, false); });
        algorithmChooser.addItem ("multi-stage half-band minimal-phase", true, algorithm == Algorithm::Juce && m,
                                  [this] { chooseAlgorithm (Algorithm::Juce, true); });
        algorithmChooser.addItem ("Gen2 linear phase", true, algorithm == Algorithm::GenerationV2FIR && ! m,
                                  [this] { chooseAlgorithm (Algorithm::GenerationV2FIR, false); });
    }

    onlineFactorChooser.clearItems();
    for (int exponent = 0; exponent <= e; ++exponent)
    {
        const int f = 1 << exponent;
        // Factor 1 stays in the list but cannot be chosen online while a separate offline factor
        // is set. The tick follows the stored factor.
        onlineFactorChooser.addItem (OverSamplingConfiguration::getFactorMenuText (f),
                                     ! (f == 1 && configuration.offlineFactor != 0), f == configuration.factor, [this, f]
                                     {
                                         OversamplingEdits::chooseFactor (configuration, f);
                                         applyChange();
                                     });
    }

    offlineFactorChooser.clearItems();
    // An offline factor of 0 stands for following the online one. The loop below therefore starts
    // at exponent 1, and a factor of 1 is not offered here.
    offlineFactorChooser.addItem ("same as online", true, configuration.offlineFactor == 0, [this]
    {
        OversamplingEdits::chooseOfflineFactor (configuration, 0);
        applyChange();
    });
    for (int exponent = 1; exponent <= e; ++exponent)
    {
        const int f = 1 << exponent;
        offlineFactorChooser.addItem (OverSamplingConfiguration::getFactorMenuText (f), true,
                                      f == configuration.offlineFactor, [this, f]
                                      {
                                          OversamplingEdits::chooseOfflineFactor (configuration, f);
                                          applyChange();
                                      });
    }

    // Minimum phase is described by a filter order, linear phase by a kernel size, so at most one
    // of the two pairs shows. The cut-off belongs to both, and nothing of this shows for an
    // algorithm without filter settings.
    filterOrderLabel.setVisible (p && m);
    filterOrderSlider.setVisible (p && m);
    kernelSizeLabel.setVisible (p && ! m);
    kernelSizeChooser.setVisible (p && ! m);
    cutOffLabel.setVisible (p);
    cutOffSlider.setVisible (p);

    const int factor = configuration.factor;
    kernelSizeChooser.clearItems();

    // Without oversampling there is no filter: the controls are disabled, the kernel menu stays
    // empty and the old curve goes.
    if (factor == 1)
    {
        for (auto* component : std::initializer_list<juce::Component*> { &cutOffSlider, &filterOrderSlider, &kernelSizeChooser })
            component->setEnabled (false);
        kernelDisplay->clear();
    }
    else
    {
        for (auto* component : std::initializer_list<juce::Component*> { &cutOffSlider, &filterOrderSlider, &kernelSizeChooser })
            component->setEnabled (true);

        // Offers 4, 8, 16, 32, 64 and 128. The size counts per unit of the factor: size 16 at
        // factor 4 reads "16 *4 = 64 Taps".
        for (int k = 4; k <= 128; k *= 2)
            kernelSizeChooser.addItem (juce::String (k) + " *" + juce::String (factor) + " = " + juce::String (k * factor) + " Taps",
                                       true, k == configuration.kernelSize, [this, k]
                                       {
                                           // Choosing the ticked size again sends no change
                                           // message, but the processor is still told.
                                           if (k != configuration.kernelSize)
                                           {
                                               configuration.kernelSize = k;
                                               configuration.sendChangeMessage();
                                           }
                                           applyChange();
                                       });

        // Keeps the view the user picked, kernel or spectrum, and recomputes it for the new
        // settings.
        updateFilterKernelDisplay (kernelDisplay->isShowingSpectrum());
    }

    // The configuration holds a fraction and the slider a percentage, so 0.9 shows as 90%. A
    // notification here would start the timer as if the user had moved the slider.
    cutOffSlider.setValue (configuration.cutOff * 100.0, juce::dontSendNotification);

    // Has to come before setValue: with the range from 4 to 20, a stored order of 2 would be shown
    // as 4. The wider range then stays for the life of the panel.
    if (configuration.minimumPhaseOrder <= 3)
        filterOrderSlider.setRange (1.0, 20.0, 1.0);
    filterOrderSlider.setValue (configuration.minimumPhaseOrder, juce::dontSendNotification);

    const int latency = processor->getLatencySamples();
    // 64 samples at 48000 Hz read as 1.33 ms. The lower limit of 1.0 keeps the division defined
    // while the sample rate is still 0.
    latencyLabel.setText ("Current Latency: " + juce::String (latency) + " samples / "
                              + juce::String (latency / juce::jmax (processor->getSampleRate(), 1.0) * 1000.0, 2) + "ms",
                          juce::dontSendNotification);

    // The rows shown may have changed although the panel's size has not, so the layout is redone
    // by hand.
    resized();
}

// Algorithm and phase are both stored before applyChange, so the processor is asked only once for
// the combined choice.
void OversamplingConfigurationComponent::chooseAlgorithm (Algorithm algorithm, bool minimumPhase)
{
    configuration.setAlgorithm (algorithm);

    if (configuration.minimumPhase != minimumPhase)
    {
        configuration.minimumPhase = minimumPhase;
        configuration.sendChangeMessage();
    }

    applyChange();
}

void OversamplingConfigurationComponent::applyChange()
{
    OversamplingEdits::applyOversamplingChange (*processor);
}

//==============================================================================
std::unique_ptr<juce::AudioBuffer<float>> OversamplingConfigurationComponent::computeKernel (const OverSamplingConfiguration& copy,
                                                                                             double sampleRate, bool showSpectrum)
{
    // An oversampler that was never prepared has no filter to show.
    if (sampleRate <= 0.0 || copy.factor < 2 || copy.factor > OversamplingManager<float>::maxFactor)
        return nullptr;

    // The filter is found by sending a single impulse through a fresh oversampler: what comes out
    // is its impulse response. The height is divided by the factor, 0.25 at factor 4.
    juce::AudioBuffer<float> impulse (1, kernelLength);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f / (float) copy.factor);

    auto oversampler = OversamplingManager<float>::create (copy);
    oversampler->updateConfiguration (copy, false, 1, kernelLength, sampleRate);
    oversampler->prepare (1, kernelLength, sampleRate);
    // kernelLength / factor input samples become about kernelLength output samples; at factor 4 a
    // quarter of the buffer goes in.
    const auto block = oversampler->upsample (impulse, 1, kernelLength / copy.factor);

    int length = (int) block.getNumSamples();
    const auto* samples = block.getChannelPointer (0);

    // The kernel view ends at the last sample above 0: from 0.2, -0.1, 0.3, -0.05, 0 the first
    // three remain. With no such sample the length becomes 0. The spectrum keeps the full length.
    if (! showSpectrum)
    {
        while (length > 0 && ! (samples[length - 1] > 0.0f))
            --length;
    }

    // The block only refers to memory of the oversampler, which is destroyed on return, so the
    // samples are copied. A length of 0 gives an empty buffer, not null.
    auto kernel = std::make_unique<juce::AudioBuffer<float>> (1, length);
    if (length > 0)
        kernel->copyFrom (0, 0, samples, length);
    return kernel;
}

void OversamplingConfigurationComponent::updateFilterKernelDisplay (bool showSpectrum)
{
    const double rate = processor->getSampleRate();

    // Before the processor has a sample rate, or at factor 1, there is nothing to compute;
    // clearing removes the curve of the previous settings.
    if (rate <= 0.0 || configuration.factor < 2)
    {
        kernelDisplay->clear();
        return;
    }

    // The computation works on this snapshot and captures nothing of the panel, so later edits, or
    // the panel's end, do not reach into it.
    auto copy = std::make_shared<OverSamplingConfiguration> (configuration);
    auto provider = [copy, rate, showSpectrum] { return computeKernel (*copy, rate, showSpectrum); };
    // The kernel's samples lie at the oversampled rate: at 48000 Hz and factor 4 these are 192000
    // Hz, with the source's Nyquist frequency of 24000 Hz as the second value.
    kernelDisplay->startComputation (copy->factor * rate, rate / 2.0, showSpectrum, std::move (provider));
}

juce::PopupMenu OversamplingConfigurationComponent::createDisplayMenu()
{
    const bool spectrum = kernelDisplay->isShowingSpectrum();
    juce::PopupMenu menu;
    // The panel can be deleted while the menu is open, so the entries hold it weakly and then do
    // nothing.
    menu.addItem ("Show Filter-Kernel", true, ! spectrum, [safe = juce::Component::SafePointer<OversamplingConfigurationComponent> (this)]
    {
        if (safe != nullptr)
            safe->updateFilterKernelDisplay (false);
    });
    menu.addItem ("Show Spectrum", true, spectrum, [safe = juce::Component::SafePointer<OversamplingConfigurationComponent> (this)]
    {
        if (safe != nullptr)
            safe->updateFilterKernelDisplay (true);
    });
    return menu;
}

//==============================================================================
void OversamplingConfigurationComponent::resized()
{
    // The labels get only half of the row, so a panel up to 269 wide uses the short texts.
    const bool wide = getWidth() > 269;
    onlineFactorLabel.setText (wide ? "Oversampling Factor Online" : "Factor Online", juce::dontSendNotification);
    offlineFactorLabel.setText (wide ? "Oversampling Factor Offline" : "Factor Offline", juce::dontSendNotification);

    // Below a height of 530 the rows shrink from 30 to 24, which leaves more room for the diagram.
    const int h = getHeight() < 530 ? 24 : 30;

    FlexLayout::Node root;
    root.kind = 7;
    root.grow = 1;
    root.basis = 32;
    root.isRow = false;

    root.children.push_back (componentRow (algorithmLabel, h, 6));
    root.children.push_back (componentRow (algorithmChooser, h, 6));
    // Rows 3 and 4 are containers: they take part only while one of their halves is visible
    // (the offline row's halves are never shown when the offline factor is not offered).
    root.children.push_back (pairRow (onlineFactorLabel, onlineFactorChooser, h));
    root.children.push_back (pairRow (offlineFactorLabel, offlineFactorChooser, h));
    root.children.push_back (componentRow (kernelSizeLabel, h, 6));
    root.children.push_back (componentRow (kernelSizeChooser, h, 6));
    root.children.push_back (componentRow (filterOrderLabel, h, 6));
    root.children.push_back (componentRow (filterOrderSlider, h, 6));
    root.children.push_back (componentRow (cutOffLabel, h, 6));
    root.children.push_back (componentRow (cutOffSlider, h, 6));
    root.children.push_back (componentRow (spectrumLabel, h, 6));
    auto diagramRow = componentRow (*diagram, h, 6);
    // The only row that grows: it takes the height the fixed rows leave over.
    diagramRow.grow = 1;
    root.children.push_back (diagramRow);
    root.children.push_back (componentRow (latencyLabel, h, 6));
    root.children.push_back (componentRow (resetButton, h, 0));

    const auto area = border.subtractedFrom (getLocalBounds());

    if (root.hasVisibleContent())
    {
        FlexLayout layout;
        juce::FlexBox box;
        box.flexDirection = juce::FlexBox::Direction::column;
        box.items.add (layout.makeFlexItem (root));
        box.performLayout (area);
    }
}

void OversamplingConfigurationComponent::timerCallback()
{
    // JUCE timers repeat until they are stopped, and this one should fire once after the last
    // slider move.
    stopTimer();

    // Only a slider the user moved is written back, because a shown value can differ from the
    // stored one: a cut-off of 0.9123 shows as 91.2%, and an order of 30 as 20. Moving one slider
    // must not alter the other setting.
    if (cutOffMoved)
    {
        const double x = cutOffSlider.getValue() / 100.0;
        if (! (x == configuration.cutOff))
        {
            configuration.cutOff = x;
            configuration.sendChangeMessage();
        }
    }

    if (orderMoved)
    {
        const int o = juce::jlimit (1, 50, (int) filterOrderSlider.getValue());
        if (o != configuration.minimumPhaseOrder)
        {
            configuration.minimumPhaseOrder = o;
            configuration.sendChangeMessage();
        }
    }

    // Cleared before the next move can set them again; a single applyChange then covers both
    // sliders.
    cutOffMoved = orderMoved = false;
    applyChange();
}

void OversamplingConfigurationComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (isShowing())
        update();
}

void OversamplingConfigurationComponent::appearedOnScreen()
{
    // Takes the same path as a change message, since changes made while the panel was hidden were
    // skipped.
    changeListenerCallback (&configuration);
}

void OversamplingConfigurationComponent::sliderValueChanged (juce::Slider* slider)
{
    // The flags add up until the timer fires, so moving both sliders in quick succession loses
    // neither. Every move restarts the countdown, and the change waits for a pause.
    cutOffMoved = cutOffMoved || slider == &cutOffSlider;
    orderMoved = orderMoved || slider == &filterOrderSlider;
    startTimer (sliderDelayMs);
}

void OversamplingConfigurationComponent::buttonClicked (juce::Button* button)
{
    if (button != &resetButton)
        return;

    configuration.restoreFromValueTree (configuration.defaultValues);
    applyChange();
}

//==============================================================================
OversamplingConfigurationWindow::OversamplingConfigurationWindow (OverSamplingConfiguration& configuration,
                                                                  VXAudioProcessor& processor, juce::Component* anchor)
    : juce::DocumentWindow ("Oversampling Configuration", juce::Colour (0xffe7e7e7), juce::DocumentWindow::closeButton, true)
{
    // The window owns the panel, but the panel only refers to the configuration and the processor,
    // which have to outlive it. The false keeps the window from taking its size from the content;
    // setBounds below decides.
    setContentOwned (new OversamplingConfigurationComponent (configuration, processor, juce::BorderSize<int> (10)), false);

    // Set before the window is placed, because getDesktopScaleFactor multiplies by it.
    scaleFactor = anchor != nullptr ? (float) juce::Component::getApproximateScaleFactorForComponent (anchor) : 1.0f;

    auto& displays = juce::Desktop::getInstance().getDisplays();
    // Without an anchor the window is centred on the primary display's usable area at scale 1.
    const auto anchorOnScreen = anchor != nullptr ? anchor->getScreenBounds()
                                                  : displays.getPrimaryDisplay()->userArea;
    const auto* display = displays.getDisplayForRect (anchorOnScreen);
    // If no display is found for the anchor, its own rectangle serves as the limit.
    const auto userArea = display != nullptr ? display->userArea : anchorOnScreen;
    setBounds (placeWindow (anchorOnScreen, userArea, scaleFactor));

    setUsingNativeTitleBar (true);
    setVisible (true);
    setAlwaysOnTop (true);
}

OversamplingConfigurationWindow::~OversamplingConfigurationWindow() = default;

// Centres the scaled window on the anchor, moves it into the area, then divides by the scale. With
// s = 2, w = 600 and h = 1000, an anchor at (1500, 100) of 400 x 600 and an area of 1920 x 1080, x
// is 1400 and moves to 1320, y is -100 and moves to 0; the result spans 660 to 960 and 0 to 500.
juce::Rectangle<int> OversamplingConfigurationWindow::placeWindow (juce::Rectangle<int> anchor, juce::Rectangle<int> area, float s)
{
    const int w = (int) ((float) baseWidth * s), h = (int) ((float) baseHeight * s);
    int x = anchor.getX() + anchor.getWidth() / 2 - w / 2;
    int y = anchor.getY() + anchor.getHeight() / 2 - h / 2;

    // Left and top are corrected first, right and bottom last, so the latter decide when the
    // window is larger than the area.
    x = juce::jmax (x, area.getX());
    x -= juce::jmax (0, x + w - area.getRight());
    y = juce::jmax (y, area.getY());
    y -= juce::jmax (0, y + h - area.getBottom());

    // Rounds outwards so the result covers the whole scaled rectangle: x = 101, w = 601 and s = 2
    // give 50.5 to 351, stored as 50 to 351.
    const auto left = (int) std::floor ((float) x / s), top = (int) std::floor ((float) y / s);
    const auto right = (int) std::ceil ((float) x / s + (float) w / s);
    const auto bottom = (int) std::ceil ((float) y / s + (float) h / s);
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

float OversamplingConfigurationWindow::getDesktopScaleFactor() const
{
    // JUCE's own version returns the global factor alone; the anchor's scale comes on top, so the
    // window matches the size of the editor it was opened from.
    return scaleFactor * juce::Desktop::getInstance().getGlobalScaleFactor();
}

void OversamplingConfigurationWindow::closeButtonPressed()
{
    // The window neither hides nor deletes itself. It only tells its listeners, and closing it is
    // up to them.
    sendChangeMessage();
}

OversamplingConfigurationComponent& OversamplingConfigurationWindow::getPanel() const
{
    // Relies on the content set in the constructor: replacing it by another component type would
    // make the cast null.
    return *dynamic_cast<OversamplingConfigurationComponent*> (getContentComponent());
}
} // namespace VxLib
