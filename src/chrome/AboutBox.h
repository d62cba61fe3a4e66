#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
class ComponentSwitcher;
class StandardBasicGuiElements;
class VXAudioProcessor;

/** The about page of an internal plug-in's editor: a blue gradient panel with the product
    logo in its upper third and the processor's version and channel texts below it. When the
    processor has an acknowledgements text, an "Acknowledgments" button hands it to the
    editor's message page. A click on the page hides it again.
    The update and web-site buttons are built and laid out but not shown.
    Message thread only; the processor (may be null) and the logo outlive the page.
*/
class AboutBox : public juce::Component,
                 public juce::Button::Listener
{
public:
    static constexpr juce::uint32 gradientTop = 0xe660bcff;
    static constexpr juce::uint32 gradientBottom = 0xe66048ff;

    class AcknowledgementsButton : public juce::Button
    {
    public:
        AcknowledgementsButton() : juce::Button ({}) {}
        void paintButton (juce::Graphics&, bool, bool) override;
    };

    AboutBox (ComponentSwitcher& switcher, juce::Drawable& logo, VXAudioProcessor* processor, StandardBasicGuiElements& frame);
    ~AboutBox() override;

    /** The text under the logo: version, an empty line, the channel information. */
    juce::String getText() const;

    /** Paints the panel: gradient, outline, logo fitted into the upper third, text below. */
    static void drawAboutPanel (juce::Graphics& g, int width, int height, juce::Drawable& logo, const juce::String& text);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    StandardBasicGuiElements& getFrame() noexcept { return frame; }

    /** What the acknowledgements button does. */
    void showAcknowledgements();

    AcknowledgementsButton acknowledgementsButton;
    juce::TextButton checkForUpdatesButton, webSiteButton;

private:
    ComponentSwitcher& switcher;
    juce::Drawable& logo;
    VXAudioProcessor* processor;
    StandardBasicGuiElements& frame;

    JUCE_DECLARE_NON_COPYABLE (AboutBox)
};
} // namespace VxLib
