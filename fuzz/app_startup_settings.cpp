#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzScratchFolder.h"
#include "app/AppKeys.h"
#include "app/AppVersion.h"
#include "app/ApplicationSkin.h"
#include "app/MainApplication.h"
#include "app/Pk_Global.h"
#include "app/StandaloneFilterWindow.h"
#include "foundation/XmlText.h"
#include "hosting/HostingKeys.h"
#include "hosting/MultiProcessPropertiesFileWrapper.h"
#include "processor/VersionCheckerNonModal.h"
#include "support/VirtualDisplay.h"
#include "views/editor/MainEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Starts the application's state and main window on a settings file whose stored values
// come from arbitrary bytes, the way an edited or damaged settings file reaches them, and
// quits. The bytes are cut at zero bytes; piece i is the value of key i of the list below.
// Whatever the values, the start must build a window whose editor lays itself out, and the
// quit must write the settings again; a value that runs away (memory, time) is a finding
// through the fuzzer's limits.
//
// The window is not shown and opens no audio device (as in a scan process), so each run
// needs only the display.

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

const juce::StringArray& storedKeys()
{
    static const juce::StringArray keys {
        AppKeys::AppOptions, AppKeys::Appearance, AppKeys::Colour_Theme_1_6, AppKeys::MaxChannelsIntern,
        AppKeys::recentFiles, AppKeys::windowX, AppKeys::windowY, AppKeys::windowW, AppKeys::windowH,
        AppKeys::isMaximized, AppKeys::filterState, AppKeys::OnlineHelpAddress, AppKeys::UpdateCheckEndpoint,
        MainEditor::layoutSettingsKey, VxLib::HostingKeys::pluginList, VxLib::HostingKeys::recentFilterGraphFiles,
    };
    return keys;
}

void writeSettings (const juce::File& file, const uint8_t* data, size_t size)
{
    // The application's own options leave saving to its wrapper; here the file is written once.
    auto options = MultiProcessPropertiesFileWrapper::makeOptions();
    options.doNotSave = false;
    juce::PropertiesFile settings (file, options);
    size_t start = 0;

    for (int key = 0; key < storedKeys().size() && start <= size; ++key)
    {
        size_t end = start;

        while (end < size && data[end] != 0)
            ++end;

        if (end > start)
            settings.setValue (storedKeys()[key], VxLib::XmlText::fromBytes (data + start, end - start));

        start = end + 1;
    }

    require (settings.save());
}

/** The editor's split: its four parts stacked within the editor, in order. */
void checkLayout (MainEditor& editor)
{
    if (editor.getWidth() <= 10 || editor.getHeight() <= 10)
        return;

    require (editor.layoutState.isValid());

    int bottom = 0;

    for (auto* part : { (juce::Component*) editor.topComponent.get(), (juce::Component*) editor.mainResizerBar.get(),
                        (juce::Component*) editor.bottomPlaceHolder.get(), (juce::Component*) editor.statusContainer.get() })
    {
        require (part->getY() >= bottom && part->getHeight() >= 0);
        bottom = part->getBottom();
    }
}

void startAndQuit (const juce::File& file)
{
    static juce::LookAndFeel_V4 lookAndFeel;

    Pk_Global global (file);
    global.scanMode = true;

    if (const auto endpoint = global.getSettings().getValue (AppKeys::UpdateCheckEndpoint); endpoint.isNotEmpty())
        VxLib::VersionCheckerNonModal::setEndpoint (endpoint);

    ApplicationSkin::StoreSkinSteps skin;
    ApplicationSkin::registerApplicationColours (skin, lookAndFeel);
    MainApplication::restoreStoredSettings (global, skin);

    {
        StandaloneFilterWindow window (global, AppVersion::getApplicationTitle(), false);
        auto* editor = dynamic_cast<MainEditor*> (window.getContentComponent());
        require (editor != nullptr);
        checkLayout (*editor);
    }

    MainApplication::storeSettingsForShutdown (global, skin);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Set up for the process's life and never shut down: the toolkit's statics would be
    // gone before a shutdown at exit could use them.
    plakoris::test::prepareVirtualDisplay();
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = fuzzScratchFolder ("startup");
    folder.deleteRecursively();
    require (folder.createDirectory());
    const auto file = folder.getChildFile ("Plakoris.settings");

    writeSettings (file, data, size);
    startAndQuit (file);

    // Messages the run posted (to objects now gone) are delivered and dropped here rather
    // than piling up over the runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    return 0;
}
