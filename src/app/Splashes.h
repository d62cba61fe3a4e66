#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/** The product logo: the built-in 300 x 120 picture drawn at full opacity. Stays
    300 x 120 and paints nothing when the picture cannot be decoded. Message thread. */
class PlakorLogo : public juce::Component
{
public:
    PlakorLogo();
    ~PlakorLogo() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    const juce::Image& getLogo() const noexcept { return logo; }

private:
    juce::Image logo;
};

/** The splash of a normal start: the accent colour, the logo centred at the top and the
    version and toolkit lines below it. Deletes itself 2 s after creation or after the
    first mouse click. Message thread. */
class MainSplash : public juce::SplashScreen
{
public:
    static constexpr int width = 470, height = 200;

    MainSplash();
    ~MainSplash() override;

    /** Creates one, shown and deleting itself after shownFor or the first click. */
    static MainSplash* show (juce::RelativeTime shownFor = juce::RelativeTime::seconds (2.0));

    /** "Version 1.7.071\nJlib v7.0.5\n": the toolkit's version with "juce" made "lib". */
    static juce::String getText();

    void paint (juce::Graphics& g) override;

    juce::Colour backgroundColour { 0xfffbb03b };
};

/** The splash of a plug-in scanning process, at (50, 50) of the screen: dark blue with
    white text. A click does not remove it; it goes 500 s after creation at the latest or
    when the process ends. Message thread. */
class PluginSplash : public juce::SplashScreen
{
public:
    static constexpr int width = 500, height = 75;

    PluginSplash();

    /** Creates one, shown and deleting itself. */
    static PluginSplash* show();

    void paint (juce::Graphics& g) override;
};
