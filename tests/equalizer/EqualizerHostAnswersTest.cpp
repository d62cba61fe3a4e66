// What the equalizer answers its host: fixed answers, its description, parameter names,
// texts and parsing, defaults, the change-message throttle and the shared objects.

#include "EqualizerTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using VxLib::EqualizerPlugin;
namespace BandSlot = VxLib::BandSlot;

// Pins down what an equalizer instance reports to its host, mostly by building a fresh processor
// and comparing answers with literal values. Parameters are addressed by one flat index that
// combines a band and a slot, so the name, text and parsing checks rest on that layout. The
// throttle test pumps the message loop itself, because change messages arrive there and not inside
// the request. The last two tests cover what outlives or spans one instance: objects shared
// between instances, compared by address, and a settings file that one instance leaves for the
// next.
TEST (EqualizerHostAnswers, FixedAnswers)
{
    EqualizerPlugin processor;
    EXPECT_EQ (processor.getName(), "Tovenna Equalizer");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.5);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (5), "Default");
    EXPECT_EQ (processor.getInputChannelName (1), "1");
    EXPECT_EQ (processor.getOutputChannelName (0), "0");
    EXPECT_TRUE (processor.isInputChannelStereoPair (0));
    EXPECT_TRUE (processor.isOutputChannelStereoPair (3));
    EXPECT_EQ (processor.getProductName(), "TovennaEQ");
    EXPECT_EQ (processor.getVersionString(), "1.6.026");
    EXPECT_EQ (processor.getMaxNumInputChannels(), 8);
    EXPECT_EQ (processor.getMaxNumOutputChannels(), 8);
    EXPECT_FALSE (processor.allowsMonoToStereo());
    EXPECT_FALSE (processor.restoresOversamplingFromState());
    EXPECT_FALSE (processor.storesGuiSize());
    EXPECT_FALSE (processor.isOpenGLEnabledByDefault());
    // Compares addresses: both getters must lead to the same object, not to two with equal
    // contents.
    EXPECT_EQ (processor.getPluginProperties(), &processor.getAppProperties());
    EXPECT_EQ (processor.getSettings()->state.getType().toString(), "PresetIndependentState");
    EXPECT_EQ (processor.getFileAccessBaseFolder(), "");
    EXPECT_EQ (processor.getFileAccessIdentifier().toString(), "ContentDirectory");
    // One unnamed parameter at index 0, then 50 bands of 16 slots, then the output gain at 801: 1
    // + 50 * 16 + 1 = 802.
    EXPECT_EQ (processor.getParameters().size(), 802);

    const auto client = processor.getSkinClientDescription();
    EXPECT_EQ (client.clientName.toString(), "EqualizerPluginGUI");
    EXPECT_EQ (client.clientInfo, "2");
    EXPECT_EQ (client.colourGroups.size(), 3);

    // A program change changes no parameter but makes the audio thread recount.
    processor.bandsChanged = 0;
    // Index 34 is the frequency of the third band: 34 - 1 = 33 = 2 * 16 + 1, so band 2 counted
    // from zero, slot 1.
    const auto before = processor.getParameters()[34]->getValue();
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.bandsChanged.load(), 1);
    EXPECT_EQ (processor.getParameters()[34]->getValue(), before);

    // Declared after the processor and therefore destroyed before it, as JUCE requires of an
    // editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (editor, nullptr);
}

TEST (EqualizerHostAnswers, Description)
{
    EqualizerPlugin processor;
    juce::PluginDescription description;
    // A marker value: the processor must leave this field as the caller set it, which the last
    // check confirms.
    description.descriptiveName = "kept";
    processor.fillInPluginDescription (description);

    // Rebuilds the id from the name by multiplying by 31 and adding the next character: "To" gives
    // 84 * 31 + 111 = 2715. The arithmetic is unsigned because the product overflows for a name
    // this long, and signed overflow would be undefined. The id depends on the name, so renaming
    // the plug-in changes it.
    int hash = 0;
    for (auto c : juce::String ("Tovenna Equalizer"))
        hash = (int) ((juce::uint32) hash * 31u + (juce::uint32) c);

    EXPECT_EQ (description.name, "Tovenna Equalizer");
    EXPECT_EQ (description.uniqueId, hash);
    EXPECT_EQ (description.deprecatedUid, hash);
    EXPECT_EQ (description.category, "Internal");
    EXPECT_EQ (description.pluginFormatName, "VLMAudioPluginFormat");
    EXPECT_EQ (description.manufacturerName, "Velmora");
    EXPECT_EQ (description.version, "1.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.fileOrIdentifier, "VLM_Equalizer_Plugin_Internal");
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_EQ (description.descriptiveName, "kept");
}

TEST (EqualizerHostAnswers, ParameterNamesTextsAndParsing)
{
    EqualizerPlugin processor;
    const auto& parameters = processor.getParameters();

    struct Name
    {
        int index;
        const char* name;
    };

    // Covers both ends of the index layout, 1 + 16 * band + slot: 16 is the last slot of the first
    // band, and 800 = 1 + 16 * 49 + 15 is the last slot of the fiftieth. Bands count from 1 in
    // names but from 0 in the index. Index 6 is an unused slot, which still carries its band's
    // prefix.
    for (const auto& n : { Name { 0, "-" }, Name { 1, "Band 1 Filter Type" }, Name { 16, "Band 1 Bypass" },
                           Name { 34, "Band 3 Frequency" }, Name { 800, "Band 50 Bypass" }, Name { 801, "Output Gain" },
                           Name { 15, "Band 1 M/S Mode" }, Name { 6, "Band 1 -" } })
        EXPECT_EQ (parameters[n.index]->getName (100), n.name) << n.index;

    struct Text
    {
        int slot;
        float value;
        const char* text;
    };

    // Values are normalised, 0 to 1, and the strings are compared exactly, down to the number of
    // decimals: 48.0dB but -48.00dB. Gain runs linearly from -48 to 48 dB, so 0.5 is 0 dB. Bypass
    // switches strictly above 0.5. A filter type is its number divided by 200, and numbers without
    // a name, such as 0 and 30 here, give an empty text.
    const Text texts[] { { BandSlot::frequency, 0.0f, "10.00Hz" },
                         { BandSlot::frequency, 1.0f, "48.00kHz" },
                         { BandSlot::frequency, (float) BandSlot::hostValueFromPlain (BandSlot::frequency, 150.0), "150.0Hz" },
                         { BandSlot::gain, 0.5f, "0.00dB" },
                         { BandSlot::gain, 1.0f, "48.0dB" },
                         { BandSlot::gain, 0.0f, "-48.00dB" },
                         { BandSlot::order, 0.0f, "1" },
                         { BandSlot::order, 1.0f, "50" },
                         { BandSlot::bypass, 0.5f, "On" },
                         { BandSlot::bypass, 0.51f, "Off (bypassed)" },
                         { BandSlot::bandwidth, 0.5f, "1.00Oct." },
                         { BandSlot::q, 0.5f, "1.00" },
                         { BandSlot::msMode, 1.0f / 16384.0f, "Mid" },
                         { BandSlot::msMode, 0.0f, "All" },
                         { BandSlot::filterType, 10.0f / 200.0f, "Standard Bell/Peak" },
                         { BandSlot::filterType, 0.0f, "" },
                         { BandSlot::filterType, 30.0f / 200.0f, "" },
                         { BandSlot::unused5, 0.3f, "-" } };

    // The values go in as arguments without being set, so the parameters keep their state. A
    // maximum length of 0 must not shorten the text.
    for (const auto& t : texts)
        EXPECT_EQ (parameters[BandSlot::parameterIndex (2, t.slot)]->getText (t.value, 0), t.text) << t.slot << " " << t.value;

    EXPECT_EQ (parameters[0]->getText (0.3f, 0), "-");

    struct Parse
    {
        int index;
        const char* text;
        float value;
    };

    // Parsing returns a normalised value. Order drops the fraction: "2.9" becomes 2, and (2 - 1) /
    // 49 is the second of 50 steps. Gain is limited to its range, so "100" ends at 1.0, and "0"
    // gives (0 + 48) / 96 = 0.5. Filter type, M/S mode and bypass answer 0 even for valid numbers,
    // and text without a number gives 0 for Q. The unnamed parameter answers -1, outside the
    // normalised range.
    const Parse parses[] { { 0, "3", -1.0f },
                           { BandSlot::parameterIndex (0, BandSlot::order), "1", 0.0f },
                           { BandSlot::parameterIndex (0, BandSlot::order), "2.9", 1.0f / 49.0f },
                           { BandSlot::parameterIndex (0, BandSlot::gain), "0", 0.5f },
                           { BandSlot::parameterIndex (0, BandSlot::gain), "100", 1.0f },
                           { BandSlot::parameterIndex (0, BandSlot::frequency), "10", 0.0f },
                           { BandSlot::parameterIndex (0, BandSlot::filterType), "10", 0.0f },
                           { BandSlot::parameterIndex (0, BandSlot::msMode), "2", 0.0f },
                           { BandSlot::parameterIndex (0, BandSlot::bypass), "1", 0.0f },
                           { BandSlot::parameterIndex (0, BandSlot::q), "abc", 0.0f } };

    for (const auto& p : parses)
        EXPECT_NEAR (parameters[p.index]->getValueForText (p.text), p.value, 1.0e-6f) << p.index << " " << p.text;
}

TEST (EqualizerHostAnswers, DefaultsAreTheValuesAfterConstruction)
{
    EqualizerPlugin processor;

    // Stops at the first mismatch and prints its index, instead of reporting up to 802 failures.
    for (auto* parameter : processor.getParameters())
        ASSERT_EQ (parameter->getDefaultValue(), parameter->getValue()) << parameter->getParameterIndex();

    // The default layout: a bypassed low cut, four bells and a high shelf.
    EXPECT_EQ (processor.getBand (0).getParameters().type, 21);
    EXPECT_TRUE (processor.getBand (0).getParameters().bypass);
    EXPECT_EQ (processor.getBand (5).getParameters().type, 7);
    // The default layout fills six bands, indices 0 to 5, so index 6 is the first empty one and
    // has type 0.
    EXPECT_EQ (processor.getBand (6).getParameters().type, 0);
}

TEST (EqualizerHostAnswers, ChangeMessagesAreThrottled)
{
    EqualizerPlugin processor;

    // Records the running request number with each message. The vector's size then tells how many
    // messages came, and its entries tell which request each one followed.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { requestsMade.push_back (requests); }
        std::vector<int> requestsMade; // how many requests had been made when each message came
        int requests = 0;
    } counter;

    // Let the construction's own message pass first, also one its throttle's timer (of at
    // most 250 ms) still owes.
    ASSERT_TRUE (plakoris::test::runMessageLoopForTimerTicks (250));
    processor.changeBroadcaster.addChangeListener (&counter);

    // Requests every 5 ms for at least 600 ms, and on until the throttle's timer has sent
    // in between (a loaded machine may give the loop few turns): the first goes at once,
    // then about one per interval and one more after the last request.
    for (const auto [load, interval] : { std::pair { 0.0f, 50.0 }, std::pair { 10.0f, 250.0 } })
    {
        SCOPED_TRACE (load);
        processor.setEditorLoad (load);
        // Waits longer than one interval, 300 ms for the 250 ms one, so that no interval from the
        // previous round is still running when the first request is made. Only then are the
        // records cleared.
        plakoris::test::runMessageLoopFor ((int) interval + 50);
        counter.requestsMade.clear();
        counter.requests = 0;

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto elapsed = [start] { return juce::Time::getMillisecondCounterHiRes() - start; };

        // Runs at least 600 ms, and longer if fewer than three messages have come. With 250 ms
        // intervals they are due at about 0, 250 and 500 ms. The limit of 30 s ends the loop if
        // the timer never sends.
        while (elapsed() < 600.0 || (counter.requestsMade.size() < 3 && elapsed() < 30000.0))
        {
            // Counted before the request, so a message that answers it already records the new
            // number.
            ++counter.requests;
            processor.requestChangeMessage();
            plakoris::test::runMessageLoopFor (5);
        }

        // Taken before the wait below, so the upper limit on messages depends only on the time
        // spent requesting.
        const auto requestedFor = elapsed();

        // The last request is answered: at once, or by the one more message the timer owes.
        EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&]
        {
            return ! counter.requestsMade.empty() && counter.requestsMade.back() == counter.requests;
        }, 30000)) << "the last request goes unanswered";

        // Ends the test here if nothing came, since front() on an empty vector is undefined.
        ASSERT_FALSE (counter.requestsMade.empty());
        // The first is sent at once: it comes in the first turn of the message loop after
        // the first request, not after the throttle's timer.
        EXPECT_EQ (counter.requestsMade.front(), 1);
        // Two would not prove the timer: the first message and the closing one could arrive
        // without any sent in between.
        EXPECT_GE (counter.requestsMade.size(), 3u) << "the timer sends while requests go on";
        // Throttled: at most about one per interval (twice that for a late timer) and the
        // one owed after the last request.
        EXPECT_LE ((double) counter.requestsMade.size(), (requestedFor / interval + 1.0) * 2.0 + 1.0);
    }

    // The counter is destroyed before the processor, and the gain change below sends another
    // message, so it must be detached first.
    processor.changeBroadcaster.removeChangeListener (&counter);

    // Every change message marks the active preset modified.
    processor.setActivePresetModified (false);
    processor.getOutputGainParameter().setDecibels (false, -3.0);
    // The flag is set when the message is delivered, not by the gain change itself, so the loop
    // has to run.
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return processor.isActivePresetModified(); }));
}

TEST (EqualizerHostAnswers, TwoInstancesShareSettingsAndDeleteQueue)
{
    EqualizerPlugin a, b;
    EXPECT_EQ (&a.getAppProperties(), &b.getAppProperties());
    // Takes different bands of different instances, so a queue owned by a band or by an instance
    // would fail.
    EXPECT_EQ (&a.getBand (0).getKernelProcessor().getDeleteQueue(), &b.getBand (49).getKernelProcessor().getDeleteQueue());
}

TEST (EqualizerHostAnswers, FactorySkinsAndTheSavedAppearance)
{
    // Must exist before the first equalizer is built, because that one opens the settings file of
    // the current HOME.
    plakoris::test::TemporaryHome home;
    // The temporary processor is gone after this statement; the description is kept as a copy.
    const auto client = EqualizerPlugin().getSkinClientDescription();

    {
        EqualizerPlugin processor;
        auto& store = processor.getSkinStore();
        const auto& entry = store.findOrCreateClient (client);
        juce::StringArray names;

        for (int i = 0; i < entry.presets.getNumChildren(); ++i)
            names.add (entry.getPresetName (i));

        EXPECT_TRUE (names.contains ("Classic"));
        EXPECT_TRUE (names.contains ("Jet Black"));
        EXPECT_TRUE (names.contains ("Monochrome"));
        EXPECT_TRUE (names.contains ("Pure Blue"));
        EXPECT_FALSE (names.contains ("Standard"));
        EXPECT_FALSE (names.contains ("_Standard_"));
    }

    // The last equalizer stores the client's state; the next process-first one reads it.
    juce::File settingsFile;

    {
        EqualizerPlugin processor;
        const auto text = processor.getAppProperties().propertiesFile->getValue ("Appearance");
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr) << text;
        EXPECT_TRUE (xml->hasTagName ("CurrentState"));

        // Keeps only the path, so the file can be edited after this processor has closed it.
        settingsFile = processor.getAppProperties().propertiesFile->getFile();
    }

    // A damaged value is ignored at the next start.
    {
        // Edited while no equalizer is alive, since a living one holds its own copy of the
        // settings. The broken value begins with the expected tag but does not parse as XML.
        juce::PropertiesFile edited (settingsFile, juce::PropertiesFile::Options());
        edited.setValue ("Appearance", "<CurrentState><<");
        ASSERT_TRUE (edited.save());
    }

    EqualizerPlugin afterDamage;
    // Reaching this line with the full parameter count shows that construction survived the
    // damaged value.
    EXPECT_EQ (afterDamage.getParameters().size(), 802);
}
