#include "EqualizerEditorFixture.h"

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "chrome/AboutBox.h"
#include "chrome/MakerAddresses.h"
#include "chrome/StandardBasicGuiElements.h"
#include "chrome/StandardTopComponent.h"
#include "equalizer/editor/EqualizerSpectrumAnalyzerConfigurationBox.h"
#include "foundation/SystemOpener.h"
#include "gui/ComponentSwitcher.h"
#include "gui/MessageBox.h"

#include <cmath>
#include <cstdlib>

using namespace plakoris::test;
using VxLib::EqualizerPlugin;
using GUI = VxLib::EqualizerPluginGUI;
namespace Slot = VxLib::BandSlot;
namespace Keys = VxLib::Keys;

namespace
{
/** One line per menu entry, sub-menu entries under their sub-menu's name:
    "Display Range/8048 48 dB [x]", "-- GUI", "----", "Appearance/...". */
std::vector<std::string> describe (const juce::PopupMenu& menu, const juce::String& path = {})
{
    std::vector<std::string> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back ((path + "----").toStdString());
        else if (item.isSectionHeader)
            lines.push_back ((path + "-- " + item.text).toStdString());
        else if (item.subMenu != nullptr)
        {
            lines.push_back ((path + item.text + "/").toStdString());
            const auto inner = describe (*item.subMenu, path + item.text + "/");
            lines.insert (lines.end(), inner.begin(), inner.end());
        }
        else
            lines.push_back ((path + juce::String (item.itemID) + " " + item.text + (item.isTicked ? " [x]" : "")
                              + (item.isEnabled ? "" : " (disabled)"))
                                 .toStdString());
    }
    return lines;
}

/** The lines of describe() that start with the prefix. */
std::vector<std::string> linesUnder (const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind (prefix, 0) == 0 && line != prefix)
            found.push_back (line.substr (prefix.size()));
    return found;
}

std::vector<std::string> skinMenuLines (EqualizerPlugin& eq, GUI& editor)
{
    auto& topBar = *editor.getChrome().topBar;
    return describe (topBar.skinStore->createPopup (eq.getSkinClientDescription(), &editor));
}

void setDisplayRange (EqualizerPlugin& eq, float minDb, float maxDb)
{
    auto& configuration = eq.getAnalyzerConfiguration();
    configuration.setProperty (Keys::DisplayMinDb, (double) minDb);
    configuration.setProperty (Keys::DisplayMaxDb, (double) maxDb);
}

std::pair<float, float> displayRange (EqualizerPlugin& eq)
{
    auto& configuration = eq.getAnalyzerConfiguration();
    const juce::ScopedLock sl (configuration.lock);
    return { configuration.getDisplayMinDb(), configuration.getDisplayMaxDb() };
}

/** A 1 kHz sine on both channels through the processor in blocks of 512, as a host plays
    it; channel 0 of the output. The caller holds the callback lock. */
std::vector<float> renderSine (EqualizerPlugin& eq, double rate, int numSamples, int startSample = 0)
{
    std::vector<float> output;
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int done = 0; done < numSamples; done += block.getNumSamples())
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (startSample + done + i) / rate));
        eq.processBlock (block, midi);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
    }
    return output;
}

/** A +12 dB bell at 1 kHz on band 10. */
void addBoostAt1kHz (EditorFixture& f)
{
    f.setType (10, 10);
    f.setPlain (10, Slot::frequency, 1000.0f);
    f.setPlain (10, Slot::gain, 12.0f);
}

float peakOver (const std::vector<float>& samples, int start, int end)
{
    float peak = 0.0f;
    for (int i = start; i < end; ++i)
        peak = juce::jmax (peak, std::abs (samples[(size_t) i]));
    return peak;
}

/** A stand-in for the desktop's opener on the PATH, recording its arguments one a line. */
struct RecordingOpener
{
    RecordingOpener() : previousPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        auto script = folder.getChildFile (VxLib::systemHandlerProgram);
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + record.getFullPathName()
                                + "\"; done\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        setenv ("PATH", (folder.get().getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~RecordingOpener() { setenv ("PATH", previousPath.toRawUTF8(), 1); }

    TemporaryFolder folder;
    juce::File record { folder.getChildFile ("opened.txt") };
    juce::String previousPath;
};
} // namespace

//==============================================================================
// The whole menu over a table of display ranges and view flags: the same items and ids every
// time; the range item ticked only for an exact width, the view items after their flags
// (absent flags read as their defaults: no phase, rotary knobs shown).
TEST (EqualizerSettingsMenu, ItemsIdsAndTicksOverRangesAndViewFlags)
{
    EditorFixture f;
    auto& editor = f.open();

    enum Flag { absent, off, on };
    const struct
    {
        float minDb, maxDb;
        Flag showPhase, showSlider;
        int tickedRange; // 0: none
        bool phaseTicked, sliderTicked;
    } rows[] = {
        { -48.0f, 0.0f, absent, absent, 48, false, true },
        { -36.0f, -12.0f, on, off, 24, true, false },
        { -84.0f, 0.0f, off, on, 84, false, true },
        { -60.0f, 12.0f, on, on, 72, true, true },
        { -50.0f, 0.0f, absent, off, 0, false, false },     // 50 dB is none of the offered widths
        { -12.0f, -60.0f, on, absent, 0, true, true },      // inverted: counts as no range, not as 48
        { -48.0f, -11.5f, off, off, 0, false, false },      // 36.5 dB is not 36
        { 0.0f, 60.0f, absent, absent, 60, false, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.minDb) + ".." + juce::String (row.maxDb));
        setDisplayRange (f.eq, row.minDb, row.maxDb);
        {
            auto& configuration = f.configuration();
            const juce::ScopedLock sl (configuration.settingsLock);
            for (const auto& [key, flag] : { std::pair { Keys::ShowPhase, row.showPhase }, std::pair { Keys::ShowSlider, row.showSlider } })
                if (flag == absent)
                    configuration.state.removeProperty (key, nullptr);
                else
                    configuration.state.setProperty (key, flag == on, nullptr);
        }

        const auto tick = [] (bool ticked) { return std::string (ticked ? " [x]" : ""); };
        const auto rangeLine = [&] (int width)
        { return "Display Range/" + std::to_string (8000 + width) + " " + std::to_string (width) + " dB" + tick (width == row.tickedRange); };

        std::vector<std::string> expected = { "Reset/", "Reset/1 Default", "Reset/2 No Filters", "Display Range/" };
        for (const auto width : { 24, 36, 48, 60, 72, 84 })
            expected.push_back (rangeLine (width));
        expected.insert (expected.end(), { "Display Range/9000 Save current state as default", "View/",
                                           "View/40 Phase Shift" + tick (row.phaseTicked),
                                           "View/41 Rotary Slider" + tick (row.sliderTicked), "50 Analyzer Settings", "Special/",
                                           "Special/5001 decrease gain 50%", "Special/5002 increase gain 200%", "-- GUI", "Appearance/" });
        for (const auto& line : skinMenuLines (f.eq, editor))
            expected.push_back ("Appearance/" + line);
        expected.insert (expected.end(), { "----", "31 Manual (Web)", "30 about TovennaEQ" });

        EXPECT_EQ (describe (GUI::createSettingsMenu (editor)), expected);
    }

    // The skin items are the store's own menu for the equalizer: "Default" first, "Custom" last,
    // every one acting by itself (id -1).
    const auto skins = linesUnder (describe (GUI::createSettingsMenu (editor)), "Appearance/");
    ASSERT_GE (skins.size(), 2u);
    EXPECT_EQ (skins.front().rfind ("-1 Default", 0), 0u) << skins.front();
    EXPECT_EQ (skins.back(), "-1 Custom");
}

// The menu opens from the top bar's options button and from a right-click on the curve;
// a result that arrives after the editor was deleted is dropped.
TEST (EqualizerSettingsMenu, OpensFromBothPlacesAndDropsResultsForADeletedEditor)
{
    EditorFixture f;
    auto& editor = f.open();
    // Asked at once: the toolkit closes the menus of an application without an active window
    // at its next menu tick.
    editor.buttonClicked (&editor.getChrome().topBar->optionsButton);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    runMessageLoopFor (20);

    editor.showSettingsMenu();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    runMessageLoopFor (20);

    GUI::settingsMenuItemChosen (GUI::showPhaseId, nullptr);
    EXPECT_FALSE (f.configuration().getShowPhase());
}

//==============================================================================
// "Default" and "No Filters": a fade-out and the reset after 0.05 s worth of samples are
// queued in this order, and the fade-in only once the message thread has run the reset;
// played through the job queue, the reset happens while the output is silent, the output
// stays silent until it has run, and the bands end as the reset leaves them.
TEST (EqualizerSettingsMenu, ResetsQueueFadeResetAndFadeInOnlyOnceTheResetRan)
{
    const struct
    {
        int result;
        double rate;
        int delaySamples;
    } rows[] = { { GUI::resetToDefaultId, 48000.0, 2400 }, { GUI::resetToNoFiltersId, 48000.0, 2400 },
                 { GUI::resetToNoFiltersId, 44100.0, 2205 }, { GUI::resetToDefaultId, 96000.0, 4800 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.result) + " at " + juce::String (row.rate));
        EditorFixture f;
        f.eq.prepareToPlay (row.rate, 512);
        auto& editor = f.open();

        // A bell that either reset removes.
        addBoostAt1kHz (f);

        // No audio flows, so the processor's control thread would run the queue after about a
        // second; holding the callback lock keeps the jobs for this test.
        const juce::ScopedLock holdJobs (f.eq.getCallbackLock());
        f.eq.runPendingJobs();
        const auto before = renderSine (f.eq, row.rate, (int) row.rate / 2);
        ASSERT_GT (peakOver (before, (int) before.size() - 2048, (int) before.size()), 3.5f) << "the bell lifts 1 kHz by 12 dB";

        GUI::settingsMenuItemChosen (row.result, &editor);
        ASSERT_EQ (f.eq.getJobFifo().getNumUsed(), 2);

        std::vector<VxLib::VXAudioProcessor::Job*> jobs;
        while (! f.eq.getJobFifo().isEmpty())
            jobs.push_back (f.eq.getJobFifo().pop());

        auto* fadeOut = dynamic_cast<VxLib::VXAudioProcessor::FadeLevelJob*> (jobs[0]);
        auto* reset = dynamic_cast<EqualizerPlugin::ResetJob*> (jobs[1]);
        ASSERT_TRUE (fadeOut != nullptr && reset != nullptr);
        EXPECT_EQ (fadeOut->target, 0.0f);
        EXPECT_EQ (fadeOut->seconds, 0.05f);
        EXPECT_EQ (fadeOut->countdown, 0);
        EXPECT_EQ (reset->countdown, row.delaySamples);

        for (auto* job : jobs)
            ASSERT_TRUE (f.eq.getJobFifo().push (job));

        // The audio thread reaches the reset job in the block that holds its countdown and
        // hands the reset over; the bands change only when the message thread runs it. A
        // late message thread: for longer than the fade-in the old bands stay, and so does
        // the silence.
        const auto at = row.delaySamples;
        const auto reached = (at / 512 + 1) * 512;
        const auto late = reached + (int) (row.rate * 0.3) / 512 * 512;
        auto after = renderSine (f.eq, row.rate, late);
        EXPECT_EQ (f.eq.getBand (10).getParameters().type, 10) << "not reset on the audio thread";
        EXPECT_LT (peakOver (after, reached, late), 0.01f) << "faded back in before the reset ran";
        EXPECT_TRUE (f.eq.getJobFifo().isEmpty());

        // Then the reset runs, and after it the fade back in is queued, to start with the
        // new kernels.
        ASSERT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return f.eq.getBand (10).getParameters().type == 0; }));
        ASSERT_EQ (f.eq.getJobFifo().getNumUsed(), 1);
        auto* fadeIn = dynamic_cast<EqualizerPlugin::FadeInWithNewKernelsJob*> (f.eq.getJobFifo().pop());
        ASSERT_NE (fadeIn, nullptr);
        EXPECT_EQ (fadeIn->seconds, 0.15f);
        EXPECT_EQ (fadeIn->countdown, 0);
        ASSERT_TRUE (f.eq.getJobFifo().push (fadeIn));

        const auto rest = renderSine (f.eq, row.rate, (int) row.rate, late);
        after.insert (after.end(), rest.begin(), rest.end());

        // The linear fade-out reaches silence at the reset; the fade-in and the band's
        // cross-fade are over well within half a second.
        EXPECT_GT (peakOver (after, 0, 64), 3.0f);
        EXPECT_LT (peakOver (after, at - 24, at + 24), 0.1f);
        EXPECT_NEAR (peakOver (after, late + (int) row.rate - 4096, late + (int) row.rate), 1.0f, 0.05f) << "1 kHz back at unity gain";
        EXPECT_TRUE (f.eq.getJobFifo().isEmpty());

        if (row.result == GUI::resetToDefaultId)
            for (int index = 1; index < EqualizerPlugin::outputGainParameterIndex; ++index)
                ASSERT_EQ (f.hostValue (index), f.eq.getDefaultParameterValue (index)) << index;
        else
            for (int band = 0; band < EqualizerPlugin::numBands; ++band)
                ASSERT_EQ (f.eq.getBand (band).getParameters().type, 0) << band;
    }
}

// A +12 dB bell at 1 kHz, then a reset from the menu, heard as a 1 kHz sine through the
// processor and measured as the level of every 10 ms (ten periods). The level goes from the
// old setting to the new one without passing the old one again: nowhere more than 0.5 dB
// above the larger of the two steady levels, and once the fade-out has taken it below the
// new level, never more than 0.5 dB above that. The output gain lowered by the bell's
// 12 dB makes both levels the same; the Default reset brings it back to 0 dB.
TEST (EqualizerSettingsMenu, ResetBringsTheNewBandsBackWithoutTheOldOnes)
{
    const struct
    {
        int result;
        double rate;
        double outputGainDb;
        float oldLevel; // RMS of the unit sine before the reset
    } rows[] = { { GUI::resetToDefaultId, 48000.0, 0.0, 2.83f },
                 { GUI::resetToNoFiltersId, 48000.0, 0.0, 2.83f },
                 { GUI::resetToDefaultId, 44100.0, -12.0, 0.707f } };

    const auto halfDecibel = std::pow (10.0f, 0.5f / 20.0f);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.result) + " at " + juce::String (row.rate) + " Hz, output gain "
                      + juce::String (row.outputGainDb) + " dB");
        EditorFixture f;
        f.eq.prepareToPlay (row.rate, 512);
        auto& editor = f.open();

        addBoostAt1kHz (f);
        f.eq.getOutputGainParameter().setDecibels (false, row.outputGainDb);

        // Keeps the processor's control thread from running the jobs while no audio flows.
        const juce::ScopedLock holdJobs (f.eq.getCallbackLock());
        f.eq.runPendingJobs();
        auto output = renderSine (f.eq, row.rate, (int) row.rate / 2);
        const auto resetAt = (int) output.size();

        GUI::settingsMenuItemChosen (row.result, &editor);

        // Past the reset job's countdown: the audio thread has handed the reset over, and the
        // message thread's timer runs it.
        auto more = renderSine (f.eq, row.rate, (int) row.rate / 10, resetAt);
        output.insert (output.end(), more.begin(), more.end());
        ASSERT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return f.eq.getBand (10).getParameters().type == 0; }));
        more = renderSine (f.eq, row.rate, (int) row.rate, (int) output.size());
        output.insert (output.end(), more.begin(), more.end());

        const auto window = (int) row.rate / 100;
        std::vector<float> levels;

        for (int start = 0; start + window <= (int) output.size(); start += window)
        {
            double sum = 0.0;
            for (int i = start; i < start + window; ++i)
                sum += (double) output[(size_t) i] * (double) output[(size_t) i];
            levels.push_back ((float) std::sqrt (sum / window));
        }

        const auto firstOfReset = (size_t) (resetAt / window);
        const auto oldLevel = levels[firstOfReset - 1];
        const auto newLevel = levels.back();
        ASSERT_NEAR (oldLevel, row.oldLevel, row.oldLevel * 0.03f);
        ASSERT_NEAR (newLevel, 0.707f, 0.02f) << "1 kHz back at unity gain";

        const auto ceiling = juce::jmax (oldLevel, newLevel) * halfDecibel;
        bool belowNew = false;
        float highest = 0.0f, highestAfterDip = 0.0f;

        for (auto i = firstOfReset; i < levels.size(); ++i)
        {
            highest = juce::jmax (highest, levels[i]);
            belowNew = belowNew || levels[i] < newLevel;
            if (belowNew)
                highestAfterDip = juce::jmax (highestAfterDip, levels[i]);
        }

        EXPECT_LE (highest, ceiling) << "old " << oldLevel << ", new " << newLevel;
        EXPECT_LE (highestAfterDip, newLevel * halfDecibel) << "the old bands came back: " << highestAfterDip / newLevel
                                                            << " times the new level";
    }
}

// With the job ring nearly full, the menu first runs what is queued, so its jobs fit.
TEST (EqualizerSettingsMenu, ResetRunsPendingJobsWhenTheRingIsFull)
{
    EditorFixture f;
    auto& editor = f.open();
    const juce::ScopedLock holdJobs (f.eq.getCallbackLock());
    f.eq.runPendingJobs();

    int executed = 0;
    struct CountingJob : VxLib::VXAudioProcessor::Job
    {
        explicit CountingJob (int& c) : count (c) {}
        void execute() override { ++count; }
        int& count;
    };
    while (f.eq.getJobFifo().getFreeSpace() > 2)
        ASSERT_TRUE (f.eq.getJobFifo().push (new CountingJob (executed)));
    const auto queued = f.eq.getJobFifo().getNumUsed();

    GUI::settingsMenuItemChosen (GUI::resetToNoFiltersId, &editor);
    EXPECT_EQ (executed, queued) << "the full ring was run before the reset was queued";
    EXPECT_EQ (f.eq.getLevelFade().getTarget(), 0.0f) << "the fade-out ran with them";
    EXPECT_EQ (f.eq.getJobFifo().getNumUsed(), 1);
    EXPECT_EQ (f.eq.getBand (1).getParameters().type, 10);
    f.eq.runPendingJobs();
    EXPECT_EQ (f.eq.getBand (1).getParameters().type, 10) << "reached, and handed to the message thread";
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return f.eq.getBand (1).getParameters().type == 0; }));
    f.eq.runPendingJobs();
    EXPECT_EQ (f.eq.getLevelFade().getTarget(), 0.0f) << "the new kernels have not taken over yet";
    renderSine (f.eq, 48000.0, 24000);
    EXPECT_EQ (f.eq.getLevelFade().getTarget(), 1.0f);
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return ! f.eq.isWaitingForResets(); }));
}

// A reset job deleted without having run (dropped from the queue, or with the processor)
// stops the polling for reached resets; one that ran stops it once its reset has run.
TEST (EqualizerSettingsMenu, ResetJobsThatNeverRunStopThePolling)
{
    EqualizerPlugin eq;
    eq.prepareToPlay (48000.0, 512);

    {
        const juce::ScopedLock holdJobs (eq.getCallbackLock());
        auto dropped = std::make_unique<EqualizerPlugin::ResetJob> (eq, true, 0, 0.15f);
        EXPECT_TRUE (eq.isWaitingForResets());
    }

    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return ! eq.isWaitingForResets(); }));
    EXPECT_TRUE (eq.getJobFifo().isEmpty()) << "nothing to fade back in after a reset that never ran";

    ASSERT_TRUE (eq.addJob (std::make_unique<EqualizerPlugin::ResetJob> (eq, false, 0)));
    EXPECT_TRUE (eq.isWaitingForResets());
    eq.runPendingJobs();
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return ! eq.isWaitingForResets(); }));
}

//==============================================================================
// The display range takes the chosen width around its old centre (an inverted range is
// centred on its minimum); the curve follows, and the next menu ticks the new width.
TEST (EqualizerSettingsMenu, DisplayRangeKeepsItsCentre)
{
    EditorFixture f;
    auto& editor = f.open();

    const struct
    {
        float minDb, maxDb;
        int width;
        float expectedMin, expectedMax;
    } rows[] = {
        { -48.0f, 0.0f, 24, -36.0f, -12.0f }, { -48.0f, 0.0f, 84, -66.0f, 18.0f }, { -60.0f, -10.0f, 48, -59.0f, -11.0f },
        { -10.0f, -40.0f, 36, -28.0f, 8.0f }, { -36.0f, -12.0f, 72, -60.0f, 12.0f }, { -30.0f, -30.0f, 60, -60.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.minDb) + ".." + juce::String (row.maxDb) + " to " + juce::String (row.width));
        setDisplayRange (f.eq, row.minDb, row.maxDb);
        GUI::settingsMenuItemChosen (GUI::displayRangeBaseId + row.width, &editor);
        EXPECT_EQ (displayRange (f.eq), std::make_pair (row.expectedMin, row.expectedMax));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.getCurve().getHalfRangeDb() == row.width / 2.0; }))
            << editor.getCurve().getHalfRangeDb();

        const auto ticked = linesUnder (describe (GUI::createSettingsMenu (editor)), "Display Range/");
        EXPECT_EQ (std::count_if (ticked.begin(), ticked.end(), [] (const auto& l) { return l.find ("[x]") != std::string::npos; }), 1);
        EXPECT_NE (std::find (ticked.begin(), ticked.end(), std::to_string (8000 + row.width) + " " + std::to_string (row.width) + " dB [x]"),
                   ticked.end());
    }
}

// Halving and doubling reach every one of the 50 bands, with a filter or without; doubling
// stops at the gain's range of -48..48 dB, and 0 dB stays 0 dB.
TEST (EqualizerSettingsMenu, GainScalingHalvesAndDoublesEveryBandWithinTheRange)
{
    EditorFixture f;
    auto& editor = f.open();

    const struct
    {
        int band, type;
        float gain, doubled, halved;
    } rows[] = { { 0, 10, 30.0f, 48.0f, 15.0f }, { 1, 10, -30.0f, -48.0f, -15.0f }, { 2, 7, 10.0f, 20.0f, 5.0f },
                 { 3, 10, 0.0f, 0.0f, 0.0f },    { 20, 0, 6.0f, 12.0f, 3.0f },      { 49, 0, -20.0f, -40.0f, -10.0f } };

    const auto gainOf = [&] (int band) { return f.eq.getBandParameter (Slot::parameterIndex (band, Slot::gain)); };

    for (const auto result : { GUI::doubleGainsId, GUI::halveGainsId })
    {
        for (int band = 0; band < EqualizerPlugin::numBands; ++band)
            f.setPlain (band, Slot::gain, 0.0f);
        for (const auto& row : rows)
        {
            f.setType (row.band, row.type);
            f.setPlain (row.band, Slot::gain, row.gain);
            ASSERT_NEAR (gainOf (row.band), row.gain, 1.0e-3f);
        }

        GUI::settingsMenuItemChosen (result, &editor);

        for (const auto& row : rows)
            EXPECT_NEAR (gainOf (row.band), result == GUI::doubleGainsId ? row.doubled : row.halved, 1.0e-3f)
                << "band " << row.band << " result " << result;
        for (int band = 4; band < 20; ++band)
            EXPECT_EQ (gainOf (band), 0.0f) << band;
    }
}

//==============================================================================
// "Phase Shift" draws the phase in the curve and takes it away again; "Rotary Slider" hides
// and shows the band sliders' knobs once the processor's change message arrives.
TEST (EqualizerSettingsMenu, ViewTogglesFlipTheirFlagsAndTheViewsFollow)
{
    EditorFixture f;
    auto& editor = f.open();
    f.setType (1, 10);
    f.setPlain (1, Slot::gain, 12.0f);
    editor.updateCurveAndKnobs();

    const auto bluePixels = [&]
    {
        auto& curve = editor.getCurve();
        const auto image = curve.createComponentSnapshot (curve.getLocalBounds());
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += (c.getBlue() > 200 && c.getRed() < 60 && c.getGreen() < 60) ? 1 : 0;
            }
        return count;
    };

    const auto withoutPhase = bluePixels();
    GUI::settingsMenuItemChosen (GUI::showPhaseId, &editor);
    EXPECT_TRUE (f.configuration().getShowPhase());
    EXPECT_GT (bluePixels(), withoutPhase + 50) << "the phase is drawn in blue";
    keepImage (editor.getCurve().createComponentSnapshot (editor.getCurve().getLocalBounds()), "equalizer-curve-with-phase");
    GUI::settingsMenuItemChosen (GUI::showPhaseId, &editor);
    EXPECT_FALSE (f.configuration().getShowPhase());
    EXPECT_EQ (bluePixels(), withoutPhase);

    auto& gain = *f.panel (1).getSlider (Slot::gain);
    gain.setSize (80, 80);
    f.deliverChanges();
    ASSERT_TRUE (gain.rotarySlider.isVisible()) << "knobs are shown while the flag is absent";

    GUI::settingsMenuItemChosen (GUI::showSliderId, &editor);
    EXPECT_FALSE (f.configuration().getShowSlider());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! gain.rotarySlider.isVisible(); }));
    GUI::settingsMenuItemChosen (GUI::showSliderId, &editor);
    EXPECT_TRUE (f.configuration().getShowSlider());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return gain.rotarySlider.isVisible(); }));
}

// "Analyzer Settings" switches the spectrum display on when it is off and shows the page;
// chosen again it hides the page and leaves the display on. "about" shows and hides the about
// page the same way.
TEST (EqualizerSettingsMenu, AnalyserAndAboutPagesShowAndHide)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& switcher = editor.getChrome().switcher;
    auto* page = &editor.getAnalyzerSettingsPage();
    ASSERT_FALSE (editor.getSpectrumDisplay()->isVisible());

    GUI::settingsMenuItemChosen (GUI::analyserSettingsId, &editor);
    EXPECT_EQ (switcher.getCurrentComponent(), page);
    EXPECT_TRUE (editor.getSpectrumDisplay()->isVisible());
    EXPECT_TRUE (f.configuration().getBool (Keys::AnalyzerInOnInGUI, false));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return page->isVisible(); }));

    GUI::settingsMenuItemChosen (GUI::analyserSettingsId, &editor);
    EXPECT_NE (switcher.getCurrentComponent(), page);
    EXPECT_TRUE (editor.getSpectrumDisplay()->isVisible());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! page->isVisible(); }));

    // With the display already on, the page alone opens.
    GUI::settingsMenuItemChosen (GUI::analyserSettingsId, &editor);
    EXPECT_EQ (switcher.getCurrentComponent(), page);
    EXPECT_TRUE (editor.getSpectrumDisplay()->isVisible());

    auto* about = editor.getChrome().aboutBox.get();
    GUI::settingsMenuItemChosen (GUI::aboutId, &editor);
    EXPECT_EQ (switcher.getCurrentComponent(), about);
    GUI::settingsMenuItemChosen (GUI::aboutId, &editor);
    EXPECT_NE (switcher.getCurrentComponent(), about);
}

// "Manual (Web)" hands the manual's address to the desktop's opener as one argument.
TEST (EqualizerSettingsMenu, ManualOpensTheManualPageThroughTheDesktopOpener)
{
    RecordingOpener opener;
    EditorFixture f;
    auto& editor = f.open();

    GUI::settingsMenuItemChosen (GUI::manualId, &editor);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return opener.record.existsAsFile(); }));
    EXPECT_EQ (opener.record.loadFileAsString(), juce::String (VxLib::MakerAddresses::equalizerManualPage) + "\n");
}

// Results the menu does not have, a dismissed menu (0) and the skin items (-1, which act
// themselves) change nothing at all.
TEST (EqualizerSettingsMenu, OtherResultsChangeNothing)
{
    EditorFixture f;
    auto& editor = f.open();
    setDisplayRange (f.eq, -50.0f, -10.0f);
    f.eq.runPendingJobs();

    const auto snapshot = [&]
    {
        juce::MemoryBlock state;
        f.eq.writeState (state);
        return std::make_tuple (state, f.eq.getAnalyzerConfiguration().copyState().toXmlString(),
                                f.eq.getJobFifo().getNumUsed(), editor.getChrome().switcher.getCurrentComponent());
    };

    const auto before = snapshot();
    for (const auto result : { 0, -1, 3, 29, 42, 51, 5000, 5003, 8000, 9001, 12345 })
    {
        GUI::settingsMenuItemChosen (result, &editor);
        EXPECT_TRUE (snapshot() == before) << result;
    }
}

// A skin chosen from "Appearance" is in force afterwards; the equalizer's state stays as it was.
TEST (EqualizerSettingsMenu, SkinItemsChangeTheSkinAndNothingElse)
{
    EditorFixture f;
    auto& editor = f.open();
    f.eq.runPendingJobs();
    auto& store = *editor.getChrome().topBar->skinStore;
    const auto description = f.eq.getSkinClientDescription();

    const juce::PopupMenu* appearance = nullptr;
    const auto menu = GUI::createSettingsMenu (editor);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Appearance")
            appearance = it.getItem().subMenu.get();
    ASSERT_NE (appearance, nullptr);

    juce::MemoryBlock before;
    f.eq.writeState (before);

    int presetsTried = 0;
    for (juce::PopupMenu::MenuItemIterator it (*appearance); it.next();)
    {
        const auto& item = it.getItem();
        if (item.text.startsWith ("Default") || item.text == "Custom")
            continue;

        SCOPED_TRACE (item.text);
        ASSERT_TRUE (item.action != nullptr);
        item.action();
        GUI::settingsMenuItemChosen (item.itemID, &editor);
        EXPECT_EQ (store.findOrCreateClient (description).getLastPresetSelected(), item.text.upToLastOccurrenceOf ("*", false, false));
        ++presetsTried;
    }
    EXPECT_GT (presetsTried, 0) << "the equalizer brings skins of its own";

    juce::MemoryBlock after;
    f.eq.writeState (after);
    EXPECT_TRUE (before == after);
}

//==============================================================================
// "Save current state as default" writes the display range into the product settings file;
// the running equalizer keeps its range, and an equalizer made afterwards (also in a later
// run, reading the file) starts with the stored one.
TEST (EqualizerSettingsMenu, StoredDisplayRangeIsWhereNewInstancesStart)
{
    TemporaryHome home;
    juce::File settingsFile;
    {
        EditorFixture f;
        auto& editor = f.open();
        EXPECT_EQ (displayRange (f.eq), std::make_pair (-48.0f, 0.0f)) << "the built-in range";
        settingsFile = f.eq.getAppProperties().propertiesFile->getFile();
        EXPECT_TRUE (settingsFile.isAChildOf (home.get())) << settingsFile.getFullPathName();

        GUI::settingsMenuItemChosen (GUI::displayRangeBaseId + 24, &editor);
        GUI::settingsMenuItemChosen (GUI::storeDisplayRangeId, &editor);
        GUI::settingsMenuItemChosen (GUI::displayRangeBaseId + 72, &editor);
        EXPECT_EQ (displayRange (f.eq), std::make_pair (-60.0f, 12.0f)) << "storing changes nothing in the running one";
        EXPECT_EQ (editor.getChrome().messageBox->getCurrentMessage().text, juce::String()) << "no restart note here";

        // The file saves itself a moment later.
        const auto fileSays = [&] (const char* key)
        {
            juce::PropertiesFile::Options options;
            return juce::PropertiesFile (settingsFile, options).getValue (key);
        };
        ASSERT_TRUE (runMessageLoopUntil ([&] { return fileSays ("DisplayMaxDbDefault").isNotEmpty(); }));
        EXPECT_EQ (fileSays ("DisplayMinDbDefault").getDoubleValue(), -36.0);
        EXPECT_EQ (fileSays ("DisplayMaxDbDefault").getDoubleValue(), -12.0);

        EqualizerPlugin second;
        EXPECT_EQ (displayRange (second), std::make_pair (-36.0f, -12.0f));
    }

    // Every equalizer is gone, so the next one reads the settings file anew.
    EqualizerPlugin later;
    EXPECT_EQ (later.getAppProperties().propertiesFile->getFile(), settingsFile);
    EXPECT_EQ (displayRange (later), std::make_pair (-36.0f, -12.0f));
}

// Stored defaults come from a file anyone can edit: numbers are taken (at single precision),
// anything else gives the built-in -48..0 dB for that end.
TEST (EqualizerSettingsMenu, DamagedStoredDisplayRangeGivesTheBuiltInOne)
{
    const struct
    {
        const char* minText;
        const char* maxText;
        float expectedMin, expectedMax;
    } rows[] = {
        { "-60", "-6", -60.0f, -6.0f },       { "garbage", "", -48.0f, 0.0f }, { "nan", "inf", -48.0f, 0.0f },
        { "1e999", "-1e40", -48.0f, 0.0f },   { "-30.5", "12 dB", -30.5f, 0.0f }, { "x12", "-12", -48.0f, -12.0f }, { nullptr, "-24", -48.0f, -24.0f },
        { "-0.1", "1e-60", -0.1f, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.minText) + " / " + juce::String (row.maxText));
        TemporaryHome home;
        {
            EqualizerPlugin writer;
            auto& file = *writer.getAppProperties().propertiesFile;
            if (row.minText != nullptr)
                file.setValue (Keys::DisplayMinDbDefault.toString(), row.minText);
            file.setValue (Keys::DisplayMaxDbDefault.toString(), row.maxText);
        }

        EqualizerPlugin reader;
        EXPECT_EQ (displayRange (reader), std::make_pair (row.expectedMin, row.expectedMax));
        EXPECT_EQ (reader.getBand (1).getParameters().type, 10) << "nothing else changes";
    }
}

// The note about restarting the host follows the stored defaults only in an AAX host.
TEST (EqualizerSettingsMenu, RestartNoteOnlyUnderTheAaxWrapper)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    for (const auto type : { Wrapper::wrapperType_Undefined, Wrapper::wrapperType_VST3, Wrapper::wrapperType_AudioUnit,
                             Wrapper::wrapperType_Standalone, Wrapper::wrapperType_AAX })
    {
        SCOPED_TRACE ((int) type);
        TemporaryHome home;
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto eq = std::make_unique<EqualizerPlugin>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (Wrapper::wrapperType_Undefined);
        ASSERT_EQ (eq->wrapperType, type);

        {
            GUI editor (*eq);
            GUI::settingsMenuItemChosen (GUI::storeDisplayRangeId, &editor);
            EXPECT_EQ (eq->getAppProperties().propertiesFile->getValue (Keys::DisplayMinDbDefault.toString()).getDoubleValue(), -48.0);

            const auto message = editor.getChrome().messageBox->getCurrentMessage();
            if (type == Wrapper::wrapperType_AAX)
            {
                EXPECT_EQ (message.text, GUI::restartHostMessage);
                EXPECT_EQ (message.firstButtonText, "Continue");
                EXPECT_FALSE (message.firstButtonCallback);
                EXPECT_EQ (message.secondButtonText, juce::String());
                EXPECT_FALSE (message.secondButtonCallback);
                EXPECT_EQ (editor.getChrome().switcher.getCurrentComponent(), editor.getChrome().messageBox.get());
            }
            else
            {
                EXPECT_EQ (message.text, juce::String());
                EXPECT_NE (editor.getChrome().switcher.getCurrentComponent(), editor.getChrome().messageBox.get());
            }
        }
        eq.reset();
    }
}
