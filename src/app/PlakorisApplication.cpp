#include "app/PlakorisApplication.h"

#include "foundation/Version.h"
#include "hosting/PluginHostEnvironment.h"

namespace
{
/** The top-level window until the main window and its editor take its place. */
class PlakorisWindow : public juce::DocumentWindow
{
public:
    PlakorisWindow()
        : juce::DocumentWindow (VxLib::getApplicationName(),
                                juce::Colours::darkgrey,
                                juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, true);
        centreWithSize (800, 600);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};
} // namespace

PlakorisApplication::PlakorisApplication() = default;
PlakorisApplication::~PlakorisApplication() = default;

const juce::String PlakorisApplication::getApplicationName() { return VxLib::getApplicationName(); }
const juce::String PlakorisApplication::getApplicationVersion() { return VxLib::getApplicationVersion(); }

bool PlakorisApplication::isPluginScanCommandLine (const juce::String& commandLine)
{
    return juce::StringArray::fromTokens (commandLine, true).contains ("-pluginscan");
}

bool PlakorisApplication::moreThanOneInstanceAllowed()
{
    return isPluginScanCommandLine (getCommandLineParameters());
}

void PlakorisApplication::initialise (const juce::String& commandLine)
{
    if (isPluginScanCommandLine (commandLine))
    {
        // The scanning child: scans one format into the application's settings file,
        // where the parent reads the results, and quits without showing a window.
        juce::ApplicationProperties properties;
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = "settings";
        // Linux keeps application data in ~/.config (JUCE's userApplicationDataDirectory).
        options.folderName = ".config/" + getApplicationName();
        options.osxLibrarySubFolder = "Application Support";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        properties.setStorageParameters (options);

        setApplicationReturnValue (VxLib::PluginHostEnvironment::runScanProcess (commandLine, properties.getUserSettings()));
        quit();
        return;
    }

    window = std::make_unique<PlakorisWindow>();
}

void PlakorisApplication::shutdown()
{
    window.reset();
}
