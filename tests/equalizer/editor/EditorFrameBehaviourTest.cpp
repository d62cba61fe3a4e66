/*
 * Drives the equalizer's editor without a window: each test changes the processor, the
 * configuration or a child component, calls the editor's own handler directly and reads the result
 * back. No message loop runs here, so a test that needs the editor to notice a change calls
 * changeListenerCallback itself. Settings outlive an editor within one fixture, which lets the
 * split test close one editor and check what the next one restores.
 */
#include "EqualizerEditorFixture.h"

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "chrome/StandardBasicGuiElements.h"
#include "chrome/StandardTopComponent.h"
#include "gui/DiagramWithAxes.h"
#include "foundation/ValueTreeStream.h"

using namespace plakoris::test;
using VxLib::BandSlot::parameterIndex;
namespace Slot = VxLib::BandSlot;

TEST (EqualizerEditorFrame, OutputGainButtonShowsTheGainAfterEveryProcessorUpdate)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& gain = f.eq.getOutputGainParameter();

    // The silent flag wins over the number, so 0.0 with silent set shows -oo. A value that rounds
    // to zero loses its sign: -0.001 shows 0.00, not -0.00.
    const struct
    {
        bool silent;
        double db;
        const char* text;
    } cases[] = { { false, 0.0, "Output Gain 0.00dB" }, { false, -3.5, "Output Gain -3.50dB" }, { false, -0.001, "Output Gain 0.00dB" },
                  { true, 0.0, "Output Gain -oo dB" }, { false, 12.25, "Output Gain 12.25dB" } };

    for (const auto& c : cases)
    {
        gain.setDecibels (c.silent, c.db);
        editor.changeListenerCallback (&f.eq.changeBroadcaster);
        EXPECT_EQ (editor.getOutputGainButton().getButtonText(), juce::String (c.text));
    }
}

TEST (EqualizerEditorFrame, ShownPanelsFollowTheHighestBandInUse)
{
    EditorFixture f;
    // Band 0 keeps its type, so the highest band in use is index 0. Six panels are still shown,
    // the minimum, and the next free band is 1.
    for (int band = 1; band < VxLib::EqualizerPlugin::numBands; ++band)
        f.setType (band, 0);
    auto& editor = f.open();
    EXPECT_EQ (editor.getBandsPanel().shownPanels, 6);
    EXPECT_EQ (editor.getNextFreeBand(), 1);

    // Copied before the change, since the same member is read again after the relayout.
    const auto widthBefore = editor.getBandsPanel().panelWidth;
    f.setType (11, 10);
    editor.changeListenerCallback (&f.eq.changeBroadcaster);
    EXPECT_EQ (editor.getBandsPanel().shownPanels, 12);
    EXPECT_LT (editor.getBandsPanel().panelWidth, widthBefore) << "the relayout divides the width anew";
    // The next free band is the one after the highest in use; the empty bands 1 to 10 below band
    // 11 are not offered.
    EXPECT_EQ (editor.getNextFreeBand(), 12);

    f.setType (0, 0);
    f.setType (11, 0);
    // No callback is needed before this check: the answer follows the processor's bands at once,
    // while shownPanels changes with the update.
    EXPECT_EQ (editor.getNextFreeBand(), 0);

    // Type indices count from 0, so 49 is the last band and nothing can follow it, although all
    // lower bands are empty.
    f.setType (49, 3);
    EXPECT_EQ (editor.getNextFreeBand(), -1) << "band 50 in use: no free band";
    editor.changeListenerCallback (&f.eq.changeBroadcaster);
    EXPECT_EQ (editor.getBandsPanel().shownPanels, 50);
}

// The typed value arrives as command 1000 after the input box was answered with "Done".
TEST (EqualizerEditorFrame, TypedValuesTakeBothKiloSigns)
{
    EditorFixture f;
    auto& editor = f.open();
    const auto frequency = parameterIndex (1, Slot::frequency);
    const auto gain = parameterIndex (1, Slot::gain);

    // A k in either case multiplies by 1000, so 1.5 kHz gives 1500. Text without a number counts
    // as 0.
    const struct
    {
        int index;
        const char* text;
        float plain;
    } cases[] = { { frequency, "2k", 2000.0f }, { frequency, "2K", 2000.0f }, { frequency, "1.5 kHz", 1500.0f },
                  { frequency, "440 Hz", 440.0f }, { gain, "-6 dB", -6.0f }, { gain, "dB", 0.0f }, { gain, "", 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Starts away from the expected values, so a command that did nothing would fail the
        // check.
        f.eq.setParameterNotifyingHost (c.index, 0.77f);
        // The input box carries the index of the edited parameter as a property, and the command
        // handler reads it from there.
        editor.getInputBox().container.getProperties().set ("parameterNumber", c.index);
        editor.getInputBox().editor->setText (c.text, false);
        editor.handleCommandMessage (VxLib::EqualizerPluginGUI::typedValueCommand);
        EXPECT_FLOAT_EQ (f.hostValue (c.index), VxLib::EqualizerPlugin::normaliseParameterValue (c.index, c.plain));
    }

    // Another command, or a parameter number that is not above 0, changes nothing.
    f.eq.setParameterNotifyingHost (gain, 0.25f);
    // The property still names the gain from the last table row, so only the command number can
    // keep the 3 from being stored.
    editor.getInputBox().editor->setText ("3", false);
    editor.handleCommandMessage (-1);
    EXPECT_FLOAT_EQ (f.hostValue (gain), 0.25f);
    for (int number : { 0, -1 })
    {
        editor.getInputBox().container.getProperties().set ("parameterNumber", number);
        editor.handleCommandMessage (VxLib::EqualizerPluginGUI::typedValueCommand);
        EXPECT_FLOAT_EQ (f.hostValue (gain), 0.25f);
    }
}

TEST (EqualizerEditorFrame, HidingTheAnalyserStoresItMakesTheCurveOpaqueAndDropsTheLoad)
{
    EditorFixture f;
    // Set before the editor is opened, because the opening editor takes the analyser's visibility
    // from it.
    f.configuration().setBool (VxLib::Keys::AnalyzerInOnInGUI, true);
    auto& editor = f.open();
    EXPECT_TRUE (editor.getSpectrumDisplay()->isVisible());
    EXPECT_FALSE (editor.getCurve().isOpaque());

    editor.buttonClicked (&editor.getChrome().topBar->analyserButton);
    EXPECT_FALSE (editor.getSpectrumDisplay()->isVisible());
    EXPECT_TRUE (editor.getCurve().isOpaque());
    // The fallback is true, so false can only come from a stored value.
    EXPECT_FALSE (f.configuration().getBool (VxLib::Keys::AnalyzerInOnInGUI, true));
}

TEST (EqualizerEditorFrame, CurveLevelRangeIsHalfTheAnalyserRange)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& analyser = f.eq.getAnalyzerConfiguration();
    EXPECT_DOUBLE_EQ (editor.getCurve().getHalfRangeDb(), (analyser.getDisplayMaxDb() - analyser.getDisplayMinDb()) * 0.5);

    // The range from -90 to 6 spans 96 dB, and half of that is the 48 expected below.
    analyser.setProperty (VxLib::Keys::DisplayMinDb, -90.0);
    analyser.setProperty (VxLib::Keys::DisplayMaxDb, 6.0);
    // The handler is given the analyser configuration as the source here, not the processor's
    // broadcaster as in the tests above.
    editor.changeListenerCallback (&analyser);
    EXPECT_DOUBLE_EQ (editor.getCurve().getHalfRangeDb(), 48.0);
}

// The split is stored on every layout and read back by the next editor; a damaged stored
// block leaves the default split.
TEST (EqualizerEditorFrame, SplitIsStoredAndRestoredAndADamagedBlockKeepsTheDefault)
{
    EditorFixture f;
    int draggedFrameHeight = 0;
    {
        auto& editor = f.open();
        editor.setSize (900, 700);
        editor.getStretchableLayout().setItemPosition (1, 150);
        // Moving the item changes only the layout manager; resized() applies the new position to
        // the components and stores it.
        editor.resized();
        draggedFrameHeight = editor.getCurveFrame().getHeight();
        // Destroys the editor, so the height had to be read first and the reference must not be
        // used afterwards.
        f.editor.reset();
    }

    auto& reopened = f.open();
    EXPECT_EQ (reopened.getWidth(), 900);
    EXPECT_EQ (reopened.getHeight(), 700);
    EXPECT_EQ (reopened.getCurveFrame().getHeight(), draggedFrameHeight);

    // The double-click on the bar puts the default split back and stores it.
    reopened.getResizerBar().mouseDoubleClick ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                 &reopened.getResizerBar(), &reopened.getResizerBar(), juce::Time(), {}, juce::Time(), 2, false });
    const auto defaultHeight = reopened.getCurveFrame().getHeight();
    // Guards the test itself: if the dragged split equalled the default, the restore checks would
    // prove nothing.
    EXPECT_NE (defaultHeight, draggedFrameHeight);
    f.editor.reset();
    EXPECT_EQ (f.open().getCurveFrame().getHeight(), defaultHeight);
    f.editor.reset();

    // Damaged blocks: cut short, a wrong tree and plain noise.
    auto good = VxLib::ValueTreeStream::write (juce::ValueTree ("StretchableLayoutManagerState"));
    const juce::MemoryBlock damaged[] = { juce::MemoryBlock (good.getData(), 3), VxLib::ValueTreeStream::write (juce::ValueTree ("Other")),
                                          juce::MemoryBlock ("\x01\xff\xff\xff\x7f garbage", 14) };
    for (const auto& block : damaged)
    {
        {
            // The state is written directly, so the settings lock is held for it; the inner scope
            // releases it before the next editor opens.
            const juce::ScopedLock sl (f.configuration().settingsLock);
            f.configuration().state.setProperty (VxLib::Keys::StrechLayout, juce::var (block), nullptr);
        }
        // Laying out this editor stores a valid split again, which is why each damaged block is
        // written just before its own opening.
        EXPECT_EQ (f.open().getCurveFrame().getHeight(), defaultHeight);
        f.editor.reset();
    }
}
