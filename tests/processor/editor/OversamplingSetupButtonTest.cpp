/*
 * Checks the oversampling button: the menu it builds from a configuration, the effect of a menu
 * result on that configuration and on the audio, and the lifetimes of its expert window and of a
 * pending result. Menus are compared as text through describeMenu, and results go straight to the
 * static menuCallback, so only the last test opens a real menu. Change messages arrive through the
 * message loop, so tests that count them call settle() after the setup and run the loop again
 * before checking.
 */
#include "OversamplingTestSupport.h"

using namespace plakoris::test;
using VxLib::OversamplingSetupButton;
using Algorithm = VxLib::OverSamplingConfiguration::Algorithm;
using Lines = std::vector<std::string>;

namespace
{
struct MenuCase
{
    // An exponent of two: 3 offers factors up to 2^3 = x8. The menu ends at this or at the
    // algorithm's own limit, whichever is lower.
    int maxOfferedExponent;
    Algorithm algorithm;
    // An offlineFactor of 0 stands for the same factor as online, which is why the first case
    // ticks item 10000.
    int factor, offlineFactor;
    bool offerOffline;
    Lines expected;
};

using SetupButtonMenu = EditorFixture;

TEST_F (SetupButtonMenu, MenusPerConfiguration)
{
    // The item ids carry the choice: an online factor is its own id, an offline factor is 10000
    // plus the factor, so 10004 is offline x4 and 10000 is offline 0. These processors are not
    // prepared, hence the 0 samples of latency in each case.
    const MenuCase cases[] = {
        // The first generation goes to x256, the offer stops at x8.
        { 3, Algorithm::GenerationV1, 2, 0, true,
          { "== Oversampling Factor", "1 x1 (no oversampling)", "2 x2 [ticked]", "4 x4", "8 x8",
            "> Offline", "  == Offline Rendering Oversampling Factor", "  10000 same as online [ticked]",
            "  10002 x2", "  10004 x4", "  10008 x8", "  --",
            "  999998 Whether or not offline mode is supported, depends on the host. [disabled]",
            "50000 Expert Settings", "== Current Latency", "999999 0 samples [disabled]" } },
        // An offline factor disables x1 and keeps the sub-menu although it is not offered.
        { 2, Algorithm::GenerationV1, 2, 4, false,
          { "== Oversampling Factor", "1 x1 (no oversampling) [disabled]", "2 x2 [ticked]", "4 x4",
            "> Offline", "  == Offline Rendering Oversampling Factor", "  10000 same as online",
            "  10002 x2", "  10004 x4 [ticked]", "  --",
            "  999998 Whether or not offline mode is supported, depends on the host. [disabled]",
            "50000 Expert Settings", "== Current Latency", "999999 0 samples [disabled]" } },
        // Not offered and not set: no sub-menu; x64 carries its warning.
        { 6, Algorithm::GenerationV1, 64, 0, false,
          { "== Oversampling Factor", "1 x1 (no oversampling)", "2 x2", "4 x4", "8 x8", "16 x16", "32 x32",
            "64 x64 (high CPU usage) [ticked]",
            "50000 Expert Settings", "== Current Latency", "999999 0 samples [disabled]" } },
        // The JUCE-based family's own limit is below the offer.
        { 8, Algorithm::Juce, 1, 0, false,
          { "== Oversampling Factor", "1 x1 (no oversampling) [ticked]", "2 x2", "4 x4", "8 x8", "16 x16",
            "50000 Expert Settings", "== Current Latency", "999999 0 samples [disabled]" } },
    };

    for (const auto& c : cases)
    {
        BroadcastingProcessor processor (folder.get());
        auto& config = processor.config();
        config.maxOfferedFactorExponent = c.maxOfferedExponent;
        config.setAlgorithm (c.algorithm);
        config.factor = c.factor;
        config.offlineFactor = c.offlineFactor;
        config.offerOfflineFactor = c.offerOffline;

        OversamplingSetupButton button (config, processor);
        EXPECT_EQ (describeMenu (button.createMenu()), c.expected)
            << "offered 2^" << c.maxOfferedExponent << ", family limit 2^" << config.algorithmMaxFactorExponent;
        EXPECT_EQ (button.getButtonText(), config.getFactorText());
    }
}

TEST_F (SetupButtonMenu, TheLatencyLineShowsThePreparedProcessorsLatency)
{
    BroadcastingProcessor processor (folder.get());
    processor.prepareToPlay (48000.0, 256);
    // An assertion, since a latency of 0 would give the same line as an unprepared processor and
    // prove nothing.
    ASSERT_GT (processor.getLatencySamples(), 0);
    OversamplingSetupButton button (processor.config(), processor);

    const auto lines = describeMenu (button.createMenu());
    EXPECT_EQ (lines.back(), "999999 " + std::to_string (processor.getLatencySamples()) + " samples [disabled]");
    EXPECT_EQ (button.getTooltip(), "Use oversampling to increase the quality of the signal processing.");
    EXPECT_EQ (OversamplingSetupButton::getFactorMenuText (32), "x32");
}

//==============================================================================
struct ResultCase
{
    int factor, offlineFactor, result;
    int expectedFactor, expectedOffline;
    bool configurationChanges;
    bool tailRuns; // re-prepare and the processor's change message
};

using SetupButtonResults = EditorFixture;

TEST_F (SetupButtonResults, ResultsWriteTheConfigurationAndAlwaysRePrepare)
{
    // The results fall into two groups: a valid factor re-prepares even when it equals the current
    // one, while 0 and ids that name no factor send no message at all.
    const ResultCase cases[] = {
        { 2, 0, 4,     4, 0, true,  true },   // online factor
        { 2, 0, 2,     2, 0, false, true },   // the ticked one: nothing written, still re-prepared
        { 1, 0, 10004, 2, 4, true,  true },   // offline 4 lifts online 1 to 2
        { 2, 4, 10000, 2, 0, true,  true },   // "same as online"
        { 4, 8, 10008, 4, 8, false, true },   // the ticked offline factor
        { 2, 4, 1,     1, 4, true,  true },   // online 1 (disabled in the menu) leaves offline alone
        { 2, 0, 0,     2, 0, false, false },  // dismissed
        { 2, 0, 999999, 2, 0, false, false }, // disabled latency line
        { 2, 0, 20000, 2, 0, false, false },  // unknown id
    };

    for (const auto& c : cases)
    {
        BroadcastingProcessor processor (folder.get());
        processor.config().factor = c.factor;
        processor.config().offlineFactor = c.offlineFactor;
        OversamplingSetupButton button (processor.config(), processor);
        // Drops whatever messages the setup left pending, so the counts below come from the
        // callback alone.
        processor.settle();

        OversamplingSetupButton::menuCallback (c.result, &button);
        runMessageLoopFor (30);

        const auto what = "result " + std::to_string (c.result);
        EXPECT_EQ (processor.config().factor, c.expectedFactor) << what;
        EXPECT_EQ (processor.config().offlineFactor, c.expectedOffline) << what;
        EXPECT_EQ (processor.configurationChanges > 0, c.configurationChanges) << what;
        // One message at most: a ChangeBroadcaster merges the calls made before the loop runs, so
        // several changes in one callback still count once.
        EXPECT_EQ (processor.processorChanges, c.tailRuns ? 1 : 0) << what;
        EXPECT_EQ (button.getButtonText(), processor.config().getFactorText()) << what;
    }
}

TEST_F (SetupButtonResults, AChosenFactorReachesThePreparedProcessorsAudio)
{
    BroadcastingProcessor processor (folder.get());
    processor.prepareToPlay (48000.0, 256);
    OversamplingSetupButton button (processor.config(), processor);

    // No message loop runs between this call and the checks, so the callback itself must have
    // prepared the processor again.
    OversamplingSetupButton::menuCallback (8, &button);
    EXPECT_EQ (processor.getOversamplingManager<float>().factor, 8) << "re-prepared at once";
    EXPECT_GT (processor.getLatencySamples(), 0);
    // The sine is compared from sample 14000 on, while the 0.2 s fade-in after a re-prepare ends
    // at 0.2 * 48000 = 9600. The limit is looser than for x1 because the signal is oversampled
    // here.
    EXPECT_LT (renderedSineError (processor, 256), 2.0e-3) << "the input, delayed by the new latency";

    OversamplingSetupButton::menuCallback (1, &button);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_LT (renderedSineError (processor, 256), 1.0e-6) << "x1 passes the signal through";
}

TEST_F (SetupButtonResults, ExpertSettingsOpensOneWindowWhichItsCloseButtonDeletes)
{
    BroadcastingProcessor processor (folder.get());
    juce::Component editor;
    editor.setBounds (100, 100, 600, 400);
    OversamplingSetupButton button (processor.config(), processor);
    editor.addAndMakeVisible (button);
    processor.settle();

    OversamplingSetupButton::menuCallback (OversamplingSetupButton::expertSettings, &button);
    auto* window = button.getExpertWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Oversampling Configuration");

    // Hidden but not closed, so the next call has to show the existing window again.
    window->setVisible (false);
    OversamplingSetupButton::menuCallback (OversamplingSetupButton::expertSettings, &button);
    EXPECT_EQ (button.getExpertWindow(), window) << "the same window, brought forward";
    EXPECT_TRUE (window->isVisible());
    runMessageLoopFor (30);
    EXPECT_EQ (processor.processorChanges, 0) << "opening the window re-prepares nothing";

    // A SafePointer turns null when its component is deleted, so the deletion can be checked
    // without touching the raw pointer, which dangles from then on.
    juce::Component::SafePointer<juce::Component> watch (window);
    window->closeButtonPressed();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return button.getExpertWindow() == nullptr; }));
    EXPECT_EQ (watch.getComponent(), nullptr) << "deleted";

    OversamplingSetupButton::menuCallback (OversamplingSetupButton::expertSettings, &button);
    EXPECT_NE (button.getExpertWindow(), nullptr) << "a fresh window";
}

TEST_F (SetupButtonResults, AResultArrivingAfterTheButtonIsGoneIsIgnored)
{
    BroadcastingProcessor processor (folder.get());
    auto button = std::make_unique<OversamplingSetupButton> (processor.config(), processor);
    // Without a parent the button needs its own desktop window to be on screen when its menu
    // opens.
    button->setBounds (100, 100, 60, 24);
    button->addToDesktop (0);
    button->setVisible (true);
    processor.settle();

    button->buttonClicked (button.get());  // what a click does: the menu opens at once, modal
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));
    // The order matters: the button goes while its menu is still open, and only then is the menu
    // dismissed, so the result arrives for a button that no longer exists.
    button.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (50);

    EXPECT_EQ (processor.processorChanges, 0);
    EXPECT_EQ (processor.config().factor, 2);
    // A dismissed menu returns 0, which would change nothing even with a live button. A 4 would be
    // written as the factor, so this call shows that the null button itself stops it.
    OversamplingSetupButton::menuCallback (4, nullptr);
    EXPECT_EQ (processor.config().factor, 2);
}
} // namespace
