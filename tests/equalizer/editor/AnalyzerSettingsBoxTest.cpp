#include "EqualizerEditorFixture.h"

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "analyser/setup/SpectrumSetupComponent.h"
#include "chrome/StandardBasicGuiElements.h"
#include "equalizer/editor/EqualizerSpectrumAnalyzerConfigurationBox.h"
#include "foundation/Base64Block.h"
#include "gui/ComponentSwitcher.h"
#include "gui/MessageBox.h"
#include "foundation/ValueTreeStream.h"
#include "skins/SkinColourReference.h"
#include "support/ProgramHome.h"

#include <functional>
#include <map>

using namespace plakoris::test;
using Box = VxLib::EqualizerSpectrumAnalyzerConfigurationBox;
namespace Keys = VxLib::Keys;

namespace
{
const juce::Identifier backgroundId { "FlatDesign__Default_Background" };

/** The keys the box stores; each test starts and ends without them, so that tests sharing
    a process (and its HOME) do not see each other's defaults. */
void removeStoredDefaults()
{
    VxLib::EqualizerPlugin eq;
    auto& file = *eq.getAppProperties().propertiesFile;
    for (auto* key : { &Keys::AnalyzerDefaultSettingsData, &Keys::DisplayMinDbDefault, &Keys::DisplayMaxDbDefault })
        file.removeValue (*key);
    file.saveIfNeeded();
}

struct StoredDefaultsTest : public ::testing::Test
{
    void SetUp() override { removeStoredDefaults(); }
    void TearDown() override
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        removeStoredDefaults();
    }
};

/** The settings of a configuration that nobody has changed, with the display range the
    equalizer starts with. */
juce::ValueTree builtInSettings (double minDb, double maxDb)
{
    VxLib::SpectrumAnalyzerConfiguration fresh;
    fresh.setProperty (Keys::DisplayMinDb, minDb);
    fresh.setProperty (Keys::DisplayMaxDb, maxDb);
    return fresh.copyState();
}

/** Settings a user could have made on the setup panel. */
void changeSomeSettings (VxLib::SpectrumAnalyzerConfiguration& configuration, double minDb, double maxDb)
{
    configuration.setProperty (Keys::AttackSpeed, 7.5);
    configuration.setProperty (Keys::FFTWindow, 3);
    configuration.setProperty (Keys::HoldOn, true);
    configuration.setProperty (Keys::BandsPerOctave, 6);
    configuration.setChannelColour (1, 0xff123456);
    configuration.setProperty (Keys::DisplayMinDb, minDb);
    configuration.setProperty (Keys::DisplayMaxDb, maxDb);
}

/** The settings changeSomeSettings makes are absent (an open editor adds settings of its own,
    so the whole tree is not compared) and the display range is the given one. */
void expectBuiltInSettings (VxLib::SpectrumAnalyzerConfiguration& configuration, double minDb, double maxDb)
{
    const auto state = configuration.copyState();
    for (auto* key : { &Keys::AttackSpeed, &Keys::FFTWindow, &Keys::HoldOn, &Keys::BandsPerOctave })
        EXPECT_FALSE (state.hasProperty (*key)) << key->toString();
    EXPECT_EQ (configuration.getChannelColours(), VxLib::SpectrumAnalyzerConfiguration::getInitialChannelColours());
    EXPECT_EQ ((double) state[Keys::DisplayMinDb], minDb);
    EXPECT_EQ ((double) state[Keys::DisplayMaxDb], maxDb);
}

std::map<juce::String, juce::String> valuesOnDisk (const juce::File& file)
{
    std::map<juce::String, juce::String> values;
    if (auto xml = juce::parseXML (file))
        for (auto* value : xml->getChildIterator())
            values[value->getStringAttribute ("name")] = value->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return values;
}

/** Clicks the button the way the toolkit delivers a click (to the button's listeners, from
    the message loop) and waits for its effect. */
bool clickAndWaitFor (juce::Button& button, const std::function<bool()>& effect)
{
    button.triggerClick();
    return runMessageLoopUntil (effect);
}

bool hasStoredDefaults (VxLib::EqualizerPlugin& eq)
{
    return eq.getAppProperties().propertiesFile->containsKey (Keys::AnalyzerDefaultSettingsData);
}
} // namespace

TEST (EqualizerAnalyserSettingsBox, LaysOutThePanelAndTheButtonRowOverATableOfSizes)
{
    EditorFixture f;
    auto& box = f.open().getAnalyzerSettingsPage();

    const struct
    {
        int w, h;
        juce::Rectangle<int> setup, save, reset, close;
    } cases[] = {
        { 420, 300, { 10, 10, 400, 260 }, { 20, 275, 160, 20 }, { 200, 275, 120, 20 }, { 340, 275, 60, 20 } },
        { 700, 400, { 10, 10, 680, 360 }, { 33, 375, 266, 20 }, { 333, 375, 200, 20 }, { 566, 375, 100, 20 } },
        { 300, 200, { 10, 10, 280, 160 }, { 14, 175, 114, 20 }, { 142, 175, 85, 20 }, { 242, 175, 42, 20 } },
        { 1100, 450, { 10, 10, 1080, 410 }, { 52, 425, 419, 20 }, { 523, 425, 314, 20 }, { 890, 425, 157, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        box.setSize (c.w, c.h);
        EXPECT_EQ (box.getSetupComponent().getBounds(), c.setup);
        EXPECT_EQ (box.saveDefaultButton.getBounds(), c.save);
        EXPECT_EQ (box.resetButton.getBounds(), c.reset);
        EXPECT_EQ (box.closeButton.getBounds(), c.close);
    }

    // The buttons never overlap and keep their order from left to right.
    box.setSize (420, 300);
    EXPECT_LT (box.saveDefaultButton.getRight(), box.resetButton.getX());
    EXPECT_LT (box.resetButton.getRight(), box.closeButton.getX());

    juce::Image image (juce::Image::ARGB, 420, 300, true);
    {
        juce::Graphics g (image);
        box.setVisible (true);
        box.paintEntireComponent (g, true);
    }
    keepImage (image, "analyser-settings-box");
}

// Fill at alpha 230 in the skin colour, outline black or white by perceived brightness.
TEST (EqualizerAnalyserSettingsBox, OutlineContrastsWithTheBackgroundAndTheFillIsTranslucent)
{
    EditorFixture f;
    auto& box = f.open().getAnalyzerSettingsPage();
    box.setSize (120, 80);
    VxLib::SkinDb::SharedSkinStore store;
    VxLib::SkinColourReference probe (backgroundId);

    const struct
    {
        juce::uint32 background, outline;
    } cases[] = {
        { 0xffffffff, 0xff000000 },
        { 0xff202020, 0xffffffff },
        { 0xff808080, 0xff000000 },   // brightness 0.502
        { 0xff7f7f7f, 0xffffffff },   // brightness 0.498
        { 0xff00ff00, 0xff000000 },   // green alone is bright (0.83)
        { 0xff0000ff, 0xffffffff },   // blue alone is dark (0.26)
        { 0x40ffffff, 0xff000000 },   // the skin colour's own alpha plays no part
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.background));
        auto& entry = store->findOrCreateColourEntry (backgroundId);
        entry.colour = juce::Colour (c.background);
        entry.colourInitialized = true;
        store->applyAndNotify();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return probe.getColour() == juce::Colour (c.background); }));

        juce::Image image (juce::Image::ARGB, 120, 80, true);
        {
            juce::Graphics g (image);
            box.paint (g);
        }

        for (auto corner : { juce::Point<int> (0, 0), juce::Point<int> (119, 79), juce::Point<int> (60, 0), juce::Point<int> (0, 40) })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getARGB(), c.outline) << corner.toString();

        const auto inside = image.getPixelAt (60, 40);
        EXPECT_EQ (inside.getAlpha(), 0xe6);
        const auto expected = juce::Colour (c.background).withAlpha ((juce::uint8) 0xe6);
        EXPECT_NEAR (inside.getRed(), expected.getRed(), 3);
        EXPECT_NEAR (inside.getGreen(), expected.getGreen(), 3);
        EXPECT_NEAR (inside.getBlue(), expected.getBlue(), 3);
    }

    store->findOrCreateColourEntry (backgroundId).colourInitialized = false;
    store->applyAndNotify();
}

// "Close" hands the shown page back to the switcher and changes no setting.
TEST (EqualizerAnalyserSettingsBox, CloseHidesTheShownPageAndChangesNothing)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& box = editor.getAnalyzerSettingsPage();
    auto& switcher = editor.getChrome().switcher;
    auto& configuration = f.eq.getAnalyzerConfiguration();
    changeSomeSettings (configuration, -60.0, 0.0);
    const auto before = configuration.copyState();

    EXPECT_FALSE (box.isVisible());
    switcher.showComponent (&box);
    ASSERT_EQ (switcher.getCurrentComponent(), &box);

    // Once the switcher has settled the page sits at the bounds the editor gave it.
    const auto passes = switcher.getLayoutPassCount();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return switcher.getLayoutPassCount() > passes; }));
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (box.getAlpha(), 1.0f);
    for (auto* item : switcher.getItems())
        if (item->component.get() == &box)
            EXPECT_EQ (box.getBounds(), item->bounds);
    keepImage (editor.createComponentSnapshot (editor.getLocalBounds()), "equalizer-editor-analyser-settings");

    EXPECT_TRUE (clickAndWaitFor (box.closeButton, [&] { return switcher.getCurrentComponent() == nullptr; }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! box.isVisible(); }));
    EXPECT_TRUE (configuration.copyState().isEquivalentTo (before));

    // A late click while the page is hidden does not bring it back.
    box.buttonClicked (&box.closeButton);
    EXPECT_EQ (switcher.getCurrentComponent(), nullptr);
}

// Saving writes the settings and the display range as the defaults of equalizers made later;
// the running one keeps its settings, and "Reset All Settings" returns every instance to the
// built-in state, never to the stored defaults.
TEST_F (StoredDefaultsTest, SavedSettingsStartNewInstancesWhileTheRunningOneKeepsItsOwn)
{
    juce::File settingsFile;
    juce::ValueTree saved;
    {
        EditorFixture f;
        auto& editor = f.open();
        auto& box = editor.getAnalyzerSettingsPage();
        auto& configuration = f.eq.getAnalyzerConfiguration();
        settingsFile = f.eq.getAppProperties().propertiesFile->getFile();
        EXPECT_TRUE (settingsFile.isAChildOf (programTestHome())) << settingsFile.getFullPathName();

        expectBuiltInSettings (configuration, -48.0, 0.0);
        changeSomeSettings (configuration, -90.0, 6.0);
        saved = configuration.copyState();

        ASSERT_TRUE (clickAndWaitFor (box.saveDefaultButton, [&] { return hasStoredDefaults (f.eq); }));
        EXPECT_TRUE (configuration.copyState().isEquivalentTo (saved)) << "saving changes nothing of the running instance";

        // What the settings hold, read back as the next instance will read it.
        auto& properties = *f.eq.getAppProperties().propertiesFile;
        juce::MemoryBlock block;
        ASSERT_TRUE (VxLib::decodeBase64Block (properties.getValue (Keys::AnalyzerDefaultSettingsData), block));
        EXPECT_TRUE (VxLib::ValueTreeStream::read (block.getData(), block.getSize()).isEquivalentTo (saved));
        EXPECT_EQ (properties.getDoubleValue (Keys::DisplayMinDbDefault, 0.0), -90.0);
        EXPECT_EQ (properties.getDoubleValue (Keys::DisplayMaxDbDefault, 0.0), 6.0);

        // An instance made while this one runs starts with the saved settings.
        {
            VxLib::EqualizerPlugin second;
            EXPECT_TRUE (second.getAnalyzerConfiguration().copyState().isEquivalentTo (saved));
        }

        // The running instance changes again; a later instance is not affected by that.
        configuration.setProperty (Keys::AttackSpeed, 1.0);
        {
            VxLib::EqualizerPlugin third;
            EXPECT_FLOAT_EQ (third.getAnalyzerConfiguration().getAttackSpeed(), 7.5f);
        }

        EXPECT_TRUE (clickAndWaitFor (box.resetButton, [&] { return configuration.getDisplayMinDb() == -48.0f; }));
        expectBuiltInSettings (configuration, -48.0, 0.0);
        EXPECT_EQ (configuration.getActivePresetName(), juce::String());
    }

    // With every equalizer gone the settings live only in the file.
    EXPECT_TRUE (valuesOnDisk (settingsFile).count (Keys::AnalyzerDefaultSettingsData.toString()) == 1);

    EditorFixture later;
    EXPECT_TRUE (later.eq.getAnalyzerConfiguration().copyState().isEquivalentTo (saved));
    auto& box = later.open().getAnalyzerSettingsPage();
    EXPECT_FLOAT_EQ (later.editor->getCurve().getHalfRangeDb(), 48.0f) << "the curve follows the stored range";

    EXPECT_TRUE (clickAndWaitFor (box.resetButton, [&] { return later.eq.getAnalyzerConfiguration().getDisplayMinDb() == -48.0f; }));
    expectBuiltInSettings (later.eq.getAnalyzerConfiguration(), -48.0, 0.0);
}

// Stored defaults that cannot be read give the built-in settings; the stored display range
// still applies, and the settings file is left as it was.
TEST_F (StoredDefaultsTest, ADamagedStoredDefaultGivesTheBuiltInSettingsAndNothingElseChanges)
{
    juce::ValueTree realSettings;
    {
        VxLib::SpectrumAnalyzerConfiguration configuration;
        changeSomeSettings (configuration, -70.0, -10.0);
        realSettings = configuration.copyState();
    }
    const auto real = VxLib::ValueTreeStream::write (realSettings);

    // A tree of the right type that claims far more children than the bytes hold.
    juce::MemoryOutputStream hostile;
    hostile.writeString ("SpectrumAnalyzerConfiguration");
    hostile.writeCompressedInt (0);
    hostile.writeCompressedInt (0x7fffffff);

    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "not base64", "this is no stored tree" },
        { "empty", "" },
        { "count without data", "4000." },
        { "count larger than the data", "99999999999.AAAA" },
        { "negative count", "-5.AAAA" },
        { "stream cut in half", juce::MemoryBlock (real.getData(), real.getSize() / 2).toBase64Encoding() },
        { "hostile child count", hostile.getMemoryBlock().toBase64Encoding() },
        { "noise", juce::MemoryBlock ("\x07\xff\xff\xff\xff\x01\x02\x03", 8).toBase64Encoding() },
        { "empty tree", VxLib::ValueTreeStream::write (juce::ValueTree()).toBase64Encoding() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::File settingsFile;
        {
            VxLib::EqualizerPlugin writer;
            auto& properties = *writer.getAppProperties().propertiesFile;
            settingsFile = properties.getFile();
            properties.setValue (Keys::AnalyzerDefaultSettingsData, c.text);
            properties.setValue (Keys::DisplayMinDbDefault, -70.0);
            properties.setValue (Keys::DisplayMaxDbDefault, -10.0);
            ASSERT_TRUE (properties.saveIfNeeded());
        }
        const auto before = valuesOnDisk (settingsFile);
        ASSERT_EQ (juce::parseXML (before.at (Keys::AnalyzerDefaultSettingsData.toString()))->getStringAttribute ("val"), c.text);

        {
            VxLib::EqualizerPlugin reader;
            auto& configuration = reader.getAnalyzerConfiguration();
            EXPECT_TRUE (configuration.copyState().isEquivalentTo (builtInSettings (-70.0, -10.0)));

            configuration.resetToDefault();
            EXPECT_TRUE (configuration.copyState().isEquivalentTo (builtInSettings (-48.0, 0.0)));
        }

        EXPECT_EQ (valuesOnDisk (settingsFile), before);
    }

    // The same file with a readable tree does give the stored settings.
    {
        VxLib::EqualizerPlugin writer;
        writer.getAppProperties().propertiesFile->setValue (Keys::AnalyzerDefaultSettingsData, real.toBase64Encoding());
    }
    {
        VxLib::EqualizerPlugin reader;
        EXPECT_TRUE (reader.getAnalyzerConfiguration().copyState().isEquivalentTo (realSettings));
    }

    // A readable tree that carries a frozen trace whose buffers do not add up: the settings
    // come back, the analyser's reader refuses the damaged buffer and keeps the sound one.
    auto withTrace = realSettings.createCopy();
    juce::ValueTree frozen (Keys::FrozenState);
    juce::ValueTree claimsTooMuch (Keys::FrozenMagnitudeBuffer);
    claimsTooMuch.setProperty (Keys::NumChannels, 2, nullptr);
    claimsTooMuch.setProperty (Keys::NumSamples, 1 << 30, nullptr);
    claimsTooMuch.setProperty (Keys::SampleData, juce::MemoryBlock (16, true), nullptr);
    juce::ValueTree sound (Keys::FrozenHoldBuffer);
    sound.setProperty (Keys::NumChannels, 2, nullptr);
    sound.setProperty (Keys::NumSamples, 3, nullptr);
    sound.setProperty (Keys::SampleData, juce::MemoryBlock (2 * 3 * sizeof (float), true), nullptr);
    frozen.appendChild (claimsTooMuch, nullptr);
    frozen.appendChild (sound, nullptr);
    withTrace.appendChild (frozen, nullptr);
    {
        VxLib::EqualizerPlugin writer;
        writer.getAppProperties().propertiesFile->setValue (Keys::AnalyzerDefaultSettingsData,
                                                            VxLib::ValueTreeStream::write (withTrace).toBase64Encoding());
    }
    VxLib::EqualizerPlugin reader;
    auto& configuration = reader.getAnalyzerConfiguration();
    EXPECT_TRUE (configuration.copyState().isEquivalentTo (realSettings));
    EXPECT_EQ (configuration.getFrozenMagnitudeBuffer(), nullptr);
    ASSERT_NE (configuration.getFrozenHoldBuffer(), nullptr);
    EXPECT_EQ (configuration.getFrozenHoldBuffer()->getNumSamples(), 3);
}

// The restart message comes only where the plug-in runs under the AAX wrapper.
TEST_F (StoredDefaultsTest, SavingAsksForAHostRestartOnlyUnderTheAAXWrapper)
{
    using WrapperType = juce::AudioProcessor::WrapperType;
    const struct
    {
        WrapperType type;
        bool message;
    } cases[] = { { juce::AudioProcessor::wrapperType_Undefined, false }, { juce::AudioProcessor::wrapperType_VST3, false },
                  { juce::AudioProcessor::wrapperType_Standalone, false }, { juce::AudioProcessor::wrapperType_AAX, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.type);
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.type);
        auto fixture = std::make_unique<EditorFixture>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        auto& f = *fixture;
        ASSERT_EQ (f.eq.wrapperType, c.type);
        auto& editor = f.open();
        auto& box = editor.getAnalyzerSettingsPage();
        auto& chrome = editor.getChrome();
        chrome.switcher.showComponent (&box);
        f.eq.getAppProperties().propertiesFile->removeValue (Keys::AnalyzerDefaultSettingsData);

        ASSERT_TRUE (clickAndWaitFor (box.saveDefaultButton, [&] { return hasStoredDefaults (f.eq); }));

        EXPECT_EQ (chrome.switcher.getCurrentComponent() == chrome.messageBox.get(), c.message);
        const auto shown = chrome.messageBox->getCurrentMessage();
        if (c.message)
        {
            EXPECT_EQ (shown.text, "Please restart the host-software to activate the default settings for new plugin instances.");
            EXPECT_EQ (shown.firstButtonText, "Continue");
            EXPECT_FALSE (shown.firstButtonCallback);
            EXPECT_TRUE (shown.secondButtonText.isEmpty());
            EXPECT_FALSE (shown.secondButtonCallback);
        }
        else
        {
            EXPECT_EQ (chrome.switcher.getCurrentComponent(), &box);
            EXPECT_TRUE (shown.text.isEmpty());
        }

    }
}
