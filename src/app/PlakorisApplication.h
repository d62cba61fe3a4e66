#pragma once

#include "foundation/JuceIncludes.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object: creates the main window at start-up and deletes it
    at shutdown. Runs on the message thread. */
class PlakorisApplication : public juce::JUCEApplication
{
public:
    PlakorisApplication();
    ~PlakorisApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** Only the scanning child runs beside the instance that started it. */
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** True when the command line asks for a plug-in scan ("-pluginscan <format>"). */
    static bool isPluginScanCommandLine (const juce::String& commandLine);

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
