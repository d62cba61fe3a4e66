/*
 * Draws the logo and two splash windows that remove themselves, one for a normal start and one for
 * plug-in scanning. Each static show makes its window with new and leaves its lifetime to
 * deleteAfterDelay, so a caller must not delete the returned pointer or count on it for long. The
 * normal splash holds the logo as a child component and paints its own text below it.
 */
#include "app/Splashes.h"

#include "app/AppVersion.h"
#include "app/PlakorLogoData.h"

PlakorLogo::PlakorLogo()
    : logo (juce::ImageCache::getFromMemory (PlakorisResources::plakorLogoPng, PlakorisResources::plakorLogoPngSize))
{
    setSize (300, 120);
}

PlakorLogo::~PlakorLogo() = default;

void PlakorLogo::paint (juce::Graphics& g)
{
    if (! logo.isValid())
        return;

    g.setColour (juce::Colour (0xff000000));
    g.drawImage (logo, juce::Rectangle<float> (0.0f, 0.0f, 300.0f, 120.0f));
}

//==============================================================================
MainSplash::MainSplash()
    : juce::SplashScreen (AppVersion::getApplicationTitle(), width, height, true)
{
    auto* logo = new PlakorLogo();
    // (470 - 300) / 2 = 85 centres the 300 wide logo in the 470 wide window.
    logo->setTopLeftPosition (85, 10);
    addAndMakeVisible (logo);
}

MainSplash::~MainSplash()
{
    // The logo was made with new, and a component does not delete its children by itself.
    deleteAllChildren();
}

MainSplash* MainSplash::show (juce::RelativeTime shownFor)
{
    auto* splash = new MainSplash();
    splash->deleteAfterDelay (shownFor, true);
    return splash;
}

juce::String MainSplash::getText()
{
    // The replacement ignores case: "JUCE v7.0.5" becomes "lib v7.0.5", and the J added below
    // makes it "Jlib v7.0.5".
    const auto toolkit = juce::SystemStats::getJUCEVersion().replace ("juce", "lib", true);
    return "Version " + AppVersion::version + "\nJ" + toolkit + "\n";
}

void MainSplash::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (juce::Colour (0xff000000));
    const auto area = getLocalBounds().withTop (120);
    g.drawFittedText (getText(), area, juce::Justification::centred, 3, 0.1f);
}

//==============================================================================
PluginSplash::PluginSplash()
    : juce::SplashScreen ("Plug-in Scanning", width, height, false)
{
    setTopLeftPosition (50, 50);
}

PluginSplash* PluginSplash::show()
{
    auto* splash = new PluginSplash();
    splash->deleteAfterDelay (juce::RelativeTime::seconds (500.0), false);
    return splash;
}

void PluginSplash::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff00008b));
    g.setColour (juce::Colour (0xffffffff));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawFittedText ("Scanning Plug-ins..\nPlease wait until plug-in scanning has finished.\n", getLocalBounds(),
                      juce::Justification::centred, 2, 0.1f);
}
