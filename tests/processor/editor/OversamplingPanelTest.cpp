/*
 * Drives the oversampling settings panel, its kernel computation and its placement in a window,
 * with real JUCE components and a running message loop. A test either writes the processor's
 * configuration and sends its change message, or acts as a user through a menu item, a slider or a
 * button. It then runs the loop, because refreshes arrive as messages, and reads back the
 * configuration, the control texts and the latency. The panel fills itself only once it is on
 * screen, so fixture tests call open() before they touch it. Kernel results come from a worker
 * thread and are posted to the message thread, so those tests wait for the thread and then run the
 * loop a little longer.
 */
#include "OversamplingTestSupport.h"
#include "gui/DiagramWithAxes.h"
#include "gui/FilterKernelDisplay.h"
#include "gui/MouseTestSupport.h"
#include "gui/PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::OversamplingConfigurationComponent;
using VxLib::OversamplingConfigurationWindow;
using Algorithm = VxLib::OverSamplingConfiguration::Algorithm;

namespace
{
/** The panel on screen inside a window of its own, as the expert window shows it. */
struct PanelFixture : EditorFixture
{
    // Options that the panel takes into account while it is built, such as the offered algorithms,
    // have to be set on the processor before this call. The default height of 570 leaves 550
    // between the two 10-pixel borders, a figure the layout checks rely on.
    void open (int width = 400, int height = 570)
    {
        panel = std::make_unique<OversamplingConfigurationComponent> (processor.config(), processor,
                                                                      juce::BorderSize<int> (10));
        panel->setBounds (50, 50, width, height);
        panel->addToDesktop (0);
        panel->setVisible (true);
        // The algorithm button's text is empty until the panel's first fill, so it serves as the
        // sign that the other controls can be read too.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->algorithmChooser.getButtonText().isNotEmpty(); }))
            << "filled once showing";
    }

    void TearDown() override
    {
        // The panel holds on to the processor's configuration and may have a timer or a
        // computation going, so it is destroyed before the base class runs the message loop a last
        // time.
        panel.reset();
        EditorFixture::TearDown();
    }

    /** Waits for the configuration's change message and the panel's refresh. */
    void settle() { runMessageLoopFor (40); }

    // A row can be taken away by hiding it or by giving it empty bounds, and either counts as not
    // shown. Only the component's own flag is read, not whether its parents are visible.
    bool shows (juce::Component& c) const { return c.isVisible() && ! c.getBounds().isEmpty(); }

    // Declared before the panel so that it is destroyed after it. The folder it needs belongs to
    // the base class and therefore already exists here.
    BroadcastingProcessor processor { folder.get() };
    std::unique_ptr<OversamplingConfigurationComponent> panel;
};

using OversamplingPanel = PanelFixture;

TEST_F (OversamplingPanel, IsFilledOnlyOnceShowing)
{
    // The panel has its size but no place on the desktop. Running the loop shows that neither
    // construction nor layout fills the controls.
    OversamplingConfigurationComponent hidden (processor.config(), processor, juce::BorderSize<int> (10));
    hidden.setSize (400, 570);
    runMessageLoopFor (30);
    EXPECT_EQ (hidden.algorithmChooser.getButtonText(), "");
    EXPECT_EQ (hidden.latencyLabel.getText(), "");

    // Becoming visible on the desktop is the only thing that changes here, so the texts that
    // follow must come from that.
    hidden.addToDesktop (0);
    hidden.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return hidden.algorithmChooser.getButtonText().isNotEmpty(); }));
    EXPECT_EQ (hidden.algorithmChooser.getButtonText(), "use linear-phase filter");
    EXPECT_EQ (hidden.onlineFactorChooser.getButtonText(), "x2");
    EXPECT_EQ (hidden.offlineFactorChooser.getButtonText(), "same as online");
    EXPECT_EQ (hidden.latencyLabel.getText(), "Current Latency: 0 samples / 0.00ms") << "an unprepared processor";
}

TEST_F (OversamplingPanel, RowsPerAlgorithmAndPhase)
{
    // The last three flags say which optional rows the panel should show for the algorithm and
    // phase before them.
    struct Case { Algorithm algorithm; bool minimumPhase; bool order, kernelSize, cutOff; };
    const Case cases[] = {
        { Algorithm::GenerationV1,    false, false, true,  true },
        { Algorithm::GenerationV1,    true,  true,  false, true },
        { Algorithm::Juce,            false, false, false, false },
        { Algorithm::Juce,            true,  false, false, false },
        { Algorithm::GenerationV2FIR, false, false, true,  true },
    };

    open();
    // One panel goes through all the cases, so rows hidden by one case must come back in a later
    // one: the kernel size and cut-off rows vanish for Juce and return for GenerationV2FIR.
    for (const auto& c : cases)
    {
        processor.config().setAlgorithm (c.algorithm);
        processor.config().minimumPhase = c.minimumPhase;
        // Writing the fields tells nobody, so the message is sent by hand. JUCE delivers it
        // asynchronously, which is why the loop has to run before the rows are checked.
        processor.config().sendChangeMessage();
        settle();

        const auto what = "algorithm " + std::to_string ((int) c.algorithm) + (c.minimumPhase ? " minimum" : " linear");
        EXPECT_EQ (shows (panel->filterOrderSlider), c.order) << what;
        EXPECT_EQ (shows (panel->filterOrderLabel), c.order) << what;
        EXPECT_EQ (shows (panel->kernelSizeChooser), c.kernelSize) << what;
        EXPECT_EQ (shows (panel->cutOffSlider), c.cutOff) << what;

        // The diagram takes what the shown rows (30 high, 6 apart) leave of the 550 inside the border.
        const int shownRows = 14 - (c.order ? 0 : 2) - (c.kernelSize ? 0 : 2) - (c.cutOff ? 0 : 2);
        // Each hidden setting takes a label row and a control row with it. Linear GenerationV1
        // shows 12 rows: 12 * 30 + 11 * 6 = 426, and 580 - 426 gives a diagram 154 high. Juce
        // shows 8 rows, 282 in all, which leaves 298.
        EXPECT_EQ (panel->getDiagram().getHeight(), 30 + 550 - (shownRows * 30 + (shownRows - 1) * 6)) << what;
    }
}

TEST_F (OversamplingPanel, AlgorithmItemsTickTheCurrentOneOrNone)
{
    open();
    // Linear phase is ticked without any setup, so this also pins the default algorithm and phase.
    EXPECT_EQ (describeMenu (panel->algorithmChooser.getMenu()),
               (std::vector<std::string> { "use linear-phase filter [ticked]", "use minimal - phase filter",
                                           "multi-stage half-band linear-phase", "multi-stage half-band minimal-phase",
                                           "Gen2 linear phase" }));

    ASSERT_TRUE (chooseMenuItem (panel->algorithmChooser.getMenu(), "Gen2 linear phase"));
    settle();
    EXPECT_EQ (processor.config().algorithm, Algorithm::GenerationV2FIR);
    EXPECT_EQ (panel->algorithmChooser.getButtonText(), "Gen2 linear phase");
    // One menu choice must reach the processor as one change, although an item stands for both an
    // algorithm and a phase.
    EXPECT_EQ (processor.processorChanges, 1);

    // Algorithm 3 with minimum phase has no item of its own.
    processor.config().minimumPhase = true;
    processor.config().sendChangeMessage();
    settle();
    EXPECT_EQ (panel->algorithmChooser.getButtonText(), "");

    // Choosing from a state that matches no item must set the algorithm and the phase together,
    // whatever they were before.
    ASSERT_TRUE (chooseMenuItem (panel->algorithmChooser.getMenu(), "use minimal - phase filter"));
    settle();
    EXPECT_EQ (processor.config().algorithm, Algorithm::GenerationV1);
    EXPECT_TRUE (processor.config().minimumPhase);
}

TEST_F (OversamplingPanel, TheFirstGenerationOnlyConfigurationOffersTwoItems)
{
    // Set before open(), so the panel is already built with the shorter list and the different
    // label.
    processor.config().offerOnlyFirstGeneration = true;
    open();
    EXPECT_EQ (panel->algorithmLabel.getText(), "Filter type used for oversampling");
    EXPECT_EQ (describeMenu (panel->algorithmChooser.getMenu()),
               (std::vector<std::string> { "use linear-phase filter [ticked]", "use minimal - phase filter" }));
}

TEST_F (OversamplingPanel, FactorOneDisablesTheFilterControlsAndClearsTheDisplay)
{
    // Without a sample rate no kernel is computed, and the display would be empty for the wrong
    // reason.
    processor.prepareToPlay (48000.0, 256);
    open();
    auto& display = panel->getKernelDisplay();
    // The curve has to be there first, otherwise the empty path at the end would not prove that
    // factor 1 cleared it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! display.getResponsePath().isEmpty(); }))
        << "factor 2 shows the kernel";

    ASSERT_TRUE (chooseMenuItem (panel->onlineFactorChooser.getMenu(), "x1 (no oversampling)"));
    settle();
    EXPECT_EQ (processor.config().factor, 1);
    EXPECT_FALSE (panel->cutOffSlider.isEnabled());
    EXPECT_FALSE (panel->filterOrderSlider.isEnabled());
    EXPECT_FALSE (panel->kernelSizeChooser.isEnabled());
    EXPECT_EQ (panel->kernelSizeChooser.getButtonText(), "");
    // The sizes are listed as multiples of the factor, and with factor 1 there is no filter to
    // size, so the menu is empty and not merely disabled.
    EXPECT_EQ (panel->kernelSizeChooser.getMenu().getNumItems(), 0);
    // A computation still running posts its result as it ends; the loop then delivers it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! display.hasPendingComputation()
                                                   && (display.getCurrentComputation() == nullptr
                                                       || ! display.getCurrentComputation()->isThreadRunning()); }));
    // A late result would be an unwanted event, so there is nothing to wait for. A fixed time
    // gives it the chance to show up.
    runMessageLoopFor (200);
    EXPECT_TRUE (display.getResponsePath().isEmpty()) << "cleared, and no late result";
    EXPECT_EQ (panel->latencyLabel.getText(), "Current Latency: 0 samples / 0.00ms");
}

TEST_F (OversamplingPanel, KernelSizeItemsAndTheLatencyLineForAFactor)
{
    // Both values are set before prepareToPlay so that the prepared filter, and with it the
    // reported latency, belongs to them.
    processor.config().factor = 4;
    processor.config().kernelSize = 16;
    processor.prepareToPlay (48000.0, 256);
    open();

    // Each item shows the stored size, the factor and their product: the stored 16 at factor 4
    // reads "16 *4 = 64 Taps" and is the ticked one.
    EXPECT_EQ (describeMenu (panel->kernelSizeChooser.getMenu()),
               (std::vector<std::string> { "4 *4 = 16 Taps", "8 *4 = 32 Taps", "16 *4 = 64 Taps [ticked]",
                                           "32 *4 = 128 Taps", "64 *4 = 256 Taps", "128 *4 = 512 Taps" }));
    const int latency = processor.getLatencySamples();
    // With a latency of zero the text would look the same as for an unprepared processor.
    ASSERT_GT (latency, 0);
    // The milliseconds are at the processor's own rate, not the raised one: 24 samples at 48000
    // would read 0.50ms.
    EXPECT_EQ (panel->latencyLabel.getText(), "Current Latency: " + juce::String (latency) + " samples / "
                                                  + juce::String (latency / 48000.0 * 1000.0, 2) + "ms");

    ASSERT_TRUE (chooseMenuItem (panel->kernelSizeChooser.getMenu(), "64 *4 = 256 Taps"));
    settle();
    // The configuration keeps the size per factor step, 64, and not the 256 taps of the item's
    // text.
    EXPECT_EQ (processor.config().kernelSize, 64);
    EXPECT_EQ (processor.getOversamplingManager<float>().kernelSize, 64) << "re-prepared";
    // A longer filter delays more, so an unchanged latency would mean that the processor still
    // runs the old one.
    EXPECT_NE (processor.getLatencySamples(), latency);
    EXPECT_TRUE (panel->latencyLabel.getText().startsWith ("Current Latency: " + juce::String (processor.getLatencySamples()) + " samples"));
    // Checks the sound as well as the numbers: the processor must still render a sine closely
    // after the switch.
    EXPECT_LT (renderedSineError (processor, 256), 2.0e-3);
}

TEST_F (OversamplingPanel, TheOfflineChooserLiftsOnlineOneAndTheRowIsAbsentWhenNotOffered)
{
    // Online x1 cannot go with an offline factor. Starting from 1 and choosing offline x2 must
    // therefore raise the online factor to 2, and x1 stays disabled while the offline factor is
    // set.
    processor.config().factor = 1;
    open();
    ASSERT_TRUE (chooseMenuItem (panel->offlineFactorChooser.getMenu(), "x2"));
    settle();
    EXPECT_EQ (processor.config().factor, 2);
    EXPECT_EQ (processor.config().offlineFactor, 2);
    EXPECT_EQ (panel->offlineFactorChooser.getButtonText(), "x2");
    EXPECT_EQ (describeMenu (panel->onlineFactorChooser.getMenu()).front(), "x1 (no oversampling) [disabled]")
        << "x1 with an offline factor";

    // A second processor is used because the option has to be off before the panel is built. This
    // panel is never shown, so the checks rest on its constructor and the layout done by setSize.
    BroadcastingProcessor plain (folder.get());
    plain.config().offerOfflineFactor = false;
    OversamplingConfigurationComponent other (plain.config(), plain, juce::BorderSize<int> (10));
    other.setSize (400, 570);
    EXPECT_EQ (other.offlineFactorChooser.getParentComponent(), nullptr);
    EXPECT_FALSE (other.offlineNoteLabel.isVisible());
    EXPECT_TRUE (other.offlineFactorLabel.getBounds().isEmpty());
}

TEST_F (OversamplingPanel, LabelTextsAndRowHeightsBySize)
{
    // The cases sit on both sides of two limits: below a width of 270 the labels use short texts,
    // and below a height of 530 the rows shrink from 30 to 24.
    struct Case { int width, height; const char* online; const char* offline; int row; };
    const Case cases[] = {
        { 269, 600, "Factor Online", "Factor Offline", 30 },
        { 270, 600, "Oversampling Factor Online", "Oversampling Factor Offline", 30 },
        { 400, 529, "Oversampling Factor Online", "Oversampling Factor Offline", 24 },
        { 400, 530, "Oversampling Factor Online", "Oversampling Factor Offline", 30 },
    };

    open();
    for (const auto& c : cases)
    {
        // JUCE lays the panel out inside setSize, so the results can be read without running the
        // loop.
        panel->setSize (c.width, c.height);
        const auto what = std::to_string (c.width) + "x" + std::to_string (c.height);
        EXPECT_EQ (panel->onlineFactorLabel.getText(), c.online) << what;
        EXPECT_EQ (panel->offlineFactorLabel.getText(), c.offline) << what;
        EXPECT_EQ (panel->algorithmLabel.getHeight(), c.row) << what;
        EXPECT_EQ (panel->algorithmLabel.getBounds().getTopLeft(), juce::Point<int> (10, 10)) << what;
        // The chooser lies one row and one gap below the border: 10 + 30 + 6 = 46 for normal rows,
        // 40 for the small ones.
        EXPECT_EQ (panel->algorithmChooser.getY(), 10 + c.row + 6) << what;
        // An odd width cannot be split evenly: 269 - 20 = 249 gives halves of 124 or 125, hence
        // the tolerance of 1.
        EXPECT_NEAR (panel->onlineFactorLabel.getWidth(), (c.width - 20) / 2, 1) << "the halves share the row, " << what;
        EXPECT_EQ (panel->resetButton.getBottom(), c.height - 10) << what;
    }
}

TEST_F (OversamplingPanel, SliderEditsAreWrittenHalfASecondAfterTheLastMoveAndOnlyTheMovedOne)
{
    processor.config().setAlgorithm (Algorithm::GenerationV1);
    processor.config().minimumPhase = true;
    processor.config().minimumPhaseOrder = 30;  // stored above the slider's range
    open();
    // The slider can only display up to 20. The stored 30 must survive this, which is checked
    // after the other slider's edit.
    EXPECT_EQ (panel->filterOrderSlider.getValue(), 20.0) << "shown at the range's end";
    processor.settle();

    // Each move (re)starts the slider's half-second timer; the write waits for it.
    for (const double value : { 60.0, 50.0 })
    {
        // The synchronous notification runs the panel's listener before setValue returns, so the
        // timer can be checked on the next lines.
        panel->cutOffSlider.setValue (value, juce::sendNotificationSync);
        EXPECT_EQ (processor.config().cutOff, 1.0) << "written before the timer, at " << value;
        EXPECT_TRUE (panel->isTimerRunning());
        EXPECT_EQ (panel->getTimerInterval(), OversamplingConfigurationComponent::sliderDelayMs);
    }

    // Waits for any change rather than for 0.5, so that a write of the first move, 60 percent or
    // 0.6, would be caught by the check that follows.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor.config().cutOff != 1.0; }, 30000));
    EXPECT_DOUBLE_EQ (processor.config().cutOff, 0.5);
    // Writing both sliders back would replace the stored 30 by the 20 on display.
    EXPECT_EQ (processor.config().minimumPhaseOrder, 30) << "the order slider was not moved";
    settle();
    // Two moves within the delay end in a single write, so the processor is told once.
    EXPECT_EQ (processor.processorChanges, 1);

    // The same rule the other way round: moving the order slider leaves the cut-off alone.
    panel->filterOrderSlider.setValue (6.0, juce::sendNotificationSync);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor.config().minimumPhaseOrder == 6; }, 30000));
    EXPECT_DOUBLE_EQ (processor.config().cutOff, 0.5);
}

TEST_F (OversamplingPanel, ALowStoredOrderWidensTheOrderRangeForGood)
{
    // An order below the slider's range widens the range, unlike one above it, which is only shown
    // at the end. The stored 2 moves the minimum to 1 and the maximum stays at 20.
    processor.config().minimumPhase = true;
    processor.config().minimumPhaseOrder = 2;
    open();
    EXPECT_EQ (panel->filterOrderSlider.getMinimum(), 1.0);
    EXPECT_EQ (panel->filterOrderSlider.getMaximum(), 20.0);
    EXPECT_EQ (panel->filterOrderSlider.getValue(), 2.0);

    processor.config().minimumPhaseOrder = 8;
    processor.config().sendChangeMessage();
    settle();
    // The order of 8 no longer needs the wider range, but an open panel does not narrow it again.
    EXPECT_EQ (panel->filterOrderSlider.getMinimum(), 1.0);
}

TEST_F (OversamplingPanel, ResetBringsBackTheDefaults)
{
    open();
    // Moves three settings away from their defaults and checks that the panel followed, so that
    // the reset has something to undo.
    processor.config().setAlgorithm (Algorithm::Juce);
    processor.config().factor = 8;
    processor.config().cutOff = 0.4;
    processor.config().sendChangeMessage();
    settle();
    EXPECT_EQ (panel->algorithmChooser.getButtonText(), "multi-stage half-band linear-phase");

    // JUCE posts this click as a message, so settle() has to deliver the click itself as well as
    // the refresh it causes.
    panel->resetButton.triggerClick();
    settle();
    EXPECT_EQ (processor.config().algorithm, Algorithm::GenerationV1);
    EXPECT_EQ (processor.config().factor, 2);
    EXPECT_EQ (processor.config().cutOff, 1.0);
    EXPECT_EQ (panel->algorithmChooser.getButtonText(), "use linear-phase filter");
    EXPECT_EQ (panel->onlineFactorChooser.getButtonText(), "x2");
}

TEST_F (OversamplingPanel, TheDisplayMenuSwitchesBetweenKernelAndSpectrum)
{
    processor.prepareToPlay (48000.0, 256);
    open();
    auto& display = panel->getKernelDisplay();
    EXPECT_EQ (describeMenu (panel->createDisplayMenu()),
               (std::vector<std::string> { "Show Filter-Kernel", "Show Spectrum [ticked]" }));

    ASSERT_TRUE (chooseMenuItem (panel->createDisplayMenu(), "Show Filter-Kernel"));
    // The choice of view switches at once; only the curve for it has to be computed.
    EXPECT_FALSE (display.isShowingSpectrum());
    // The spectrum the panel asked for on opening may still finish first.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! display.hasPendingComputation() && display.getCurrentComputation() != nullptr
                                                      && ! display.getCurrentComputation()->isFrequencyResponse()
                                                      && display.getCurrentComputation()->isFinished()
                                                      && ! display.getCurrentComputation()->isThreadRunning(); }));
    runMessageLoopFor (50);  // the display takes the result, posted as the thread ended, on the message thread
    EXPECT_EQ (describeMenu (panel->createDisplayMenu()),
               (std::vector<std::string> { "Show Filter-Kernel [ticked]", "Show Spectrum" }));
    const auto image = paintComponent ("oversampling-panel-kernel", *panel);
    // The display's bounds are relative to the diagram. Adding the diagram's position turns them
    // into the panel's coordinates, which the image uses.
    const auto displayArea = display.getBounds() + panel->getDiagram().getPosition();
    EXPECT_GT (countPixels (image, displayArea, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 80; }), 20)
        << "the negative samples in red";

    ASSERT_TRUE (chooseMenuItem (panel->createDisplayMenu(), "Show Spectrum"));
    // Checking the kind of computation matters here, because the finished kernel computation may
    // still be the current one.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display.getCurrentComputation() != nullptr
                                                      && display.getCurrentComputation()->isFrequencyResponse()
                                                      && display.getCurrentComputation()->isFinished()
                                                      && ! display.getCurrentComputation()->isThreadRunning(); }));
    runMessageLoopFor (50);
    EXPECT_EQ (display.getCurrentComputation()->getFftSize(), 32768) << "the whole block";
    paintComponent ("oversampling-panel-spectrum", *panel);
}

TEST_F (OversamplingPanel, AnUnpreparedProcessorGivesAClearedDisplayAndNoCrash)
{
    // Factor 4 would give a kernel on a prepared processor, so the empty display is down to the
    // missing sample rate alone.
    processor.config().factor = 4;
    open();
    runMessageLoopFor (300);  // a fixed window: a computation that does not start is no event to wait for
    EXPECT_TRUE (panel->getKernelDisplay().getResponsePath().isEmpty());
    EXPECT_EQ (panel->getKernelDisplay().getCurrentComputation(), nullptr);
    // The computation itself refuses a sample rate of zero by returning null, even though the
    // factor calls for a filter.
    EXPECT_EQ (OversamplingConfigurationComponent::computeKernel (processor.config(), 0.0, true), nullptr);
}

TEST_F (OversamplingPanel, ARightClickOnTheDisplayOpensItsMenuAndALeftClickNothing)
{
    open();
    auto& display = panel->getKernelDisplay();
    auto* modal = juce::ModalComponentManager::getInstance();

    // The handler is called directly, so the result does not depend on the position of the real
    // mouse.
    display.mouseDown (mouseEvent (display, { 20.0f, 20.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    runMessageLoopFor (50);
    EXPECT_EQ (modal->getNumModalComponents(), 0);

    display.mouseDown (mouseEvent (display, { 20.0f, 20.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return modal->getNumModalComponents() == 1; }));
    // An open menu counts as a modal component. It is closed, and its end awaited, so that it does
    // not outlive the display or disturb the modal count in a later test.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return modal->getNumModalComponents() == 0; }));
}

//==============================================================================
TEST (OversamplingKernel, TheKernelEndsAtItsLastPositiveSampleAndTheSpectrumKeepsTheWholeBlock)
{
    // The computation needs just a configuration and a sample rate, so there is no panel here and
    // the processor is never prepared.
    TestProcessor processor;
    auto& config = processor.getOversamplingConfiguration();
    config.factor = 4;

    // The last argument chooses between the whole block, as the spectrum needs it, and a kernel
    // cut after its last positive sample.
    const auto spectrum = OversamplingConfigurationComponent::computeKernel (config, 48000.0, true);
    ASSERT_NE (spectrum, nullptr);
    EXPECT_EQ (spectrum->getNumSamples(), 32768);

    const auto kernel = OversamplingConfigurationComponent::computeKernel (config, 48000.0, false);
    ASSERT_NE (kernel, nullptr);
    const int length = kernel->getNumSamples();
    ASSERT_GT (length, 8);
    EXPECT_GT (kernel->getSample (0, length - 1), 0.0f);
    // The tail that is cut off may hold zeros or negative values, so the test is for "not
    // positive" and not for silence.
    for (int i = length; i < 32768; ++i)
        ASSERT_FALSE (spectrum->getSample (0, i) > 0.0f) << "nothing positive after the kernel's end, at " << i;
    // Cutting must not scale or shift anything, so the samples are compared for exact equality.
    for (int i = 0; i < length; ++i)
        ASSERT_EQ (kernel->getSample (0, i), spectrum->getSample (0, i));

    // The upsampled impulse of 1/4 sums to the filter's DC gain at the raised rate: 1.
    double sum = 0.0;
    // Added up in double, so that rounding over 32768 float values does not use up the tolerance.
    for (int i = 0; i < 32768; ++i)
        sum += spectrum->getSample (0, i);
    EXPECT_NEAR (sum, 1.0, 1.0e-3);

    config.factor = 1;
    // Factor 1 has no filter, so there is no kernel even at a valid sample rate.
    EXPECT_EQ (OversamplingConfigurationComponent::computeKernel (config, 48000.0, true), nullptr);
}

//==============================================================================
TEST (OversamplingWindowPlacement, CentredOnTheAnchorAndKeptInsideTheUserArea)
{
    const juce::Rectangle<int> area (0, 30, 1600, 1170);
    // The anchor is in screen coordinates, while the expected bounds are those divided by the
    // scale.
    struct Case { juce::Rectangle<int> anchor; float scale; juce::Rectangle<int> expected; };
    // In the first case the anchor's centre is 800, 450, and half of 400 x 570 taken off gives
    // 600, 165. In the fourth the top would be 450 - 427.5 = 22.5, above the area, so it moves to
    // 30, or 20 after division by 1.5. The edges 500 and 1100 become 333.3 and 733.3, rounded to
    // 333 and 734: a width of 401. In the last the bottom stays at 1200, so the top is 1200 - 1710
    // = -510, or -170 after division by 3.
    const Case cases[] = {
        { { 600, 300, 400, 300 }, 1.0f, { 600, 165, 400, 570 } },
        { { 0, 0, 100, 100 }, 1.0f, { 0, 30, 400, 570 } },             // top left corner
        { { 1500, 1100, 100, 100 }, 1.0f, { 1200, 630, 400, 570 } },   // bottom right corner
        { { 600, 300, 400, 300 }, 1.5f, { 333, 20, 401, 570 } },      // 600 x 855 at 500, 30; edges rounded outwards
        { { 0, 0, 100, 100 }, 3.0f, { 0, -170, 400, 570 } },           // 1200 x 1710 is taller: bottoms line up
    };

    for (const auto& c : cases)
        EXPECT_EQ (OversamplingConfigurationWindow::placeWindow (c.anchor, area, c.scale), c.expected)
            << c.anchor.toString() << " at " << c.scale;
}

using OversamplingWindow = EditorFixture;

TEST_F (OversamplingWindow, OpensAsAFixedWindowNearAScreenEdgeInsideTheDisplay)
{
    BroadcastingProcessor processor (folder.get());
    // The anchor sits low and to the right, where a window centred on it could run over the edges
    // of the screen.
    juce::Component anchor;
    anchor.setBounds (1500, 1100, 100, 100);
    anchor.addToDesktop (0);
    anchor.setVisible (true);

    OversamplingConfigurationWindow window (processor.config(), processor, &anchor);
    // Taken from the real display, because the usable area depends on the machine that runs the
    // test.
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_TRUE (userArea.contains (window.getBounds())) << window.getBounds().toString();
    EXPECT_EQ (window.getWidth(), 400);
    EXPECT_EQ (window.getHeight(), 570);
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_FALSE (window.isResizable());
    EXPECT_TRUE (window.isUsingNativeTitleBar());

    auto& panel = window.getPanel();
    // Nothing here shows the window, and the panel fills only once showing, so this also proves
    // that the constructor puts it on screen.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.algorithmChooser.getButtonText().isNotEmpty(); }));
    const auto image = paintComponent ("oversampling-window", window);
    EXPECT_TRUE (coloursClose (image.getPixelAt (5, 300), juce::Colour (0xffe7e7e7))) << "the window's background";
    // The algorithm label's text is dark on that background.
    const auto labelArea = panel.algorithmLabel.getBounds() + panel.getPosition();
    // Counting dark pixels leaves room for differences in font rendering, while a label without
    // readable text would still fail.
    EXPECT_GT (countPixels (image, labelArea, [] (juce::Colour c) { return c.getBrightness() < 0.3f; }), 20);
}
} // namespace
