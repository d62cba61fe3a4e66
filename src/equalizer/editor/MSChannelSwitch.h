#pragma once

#include "equalizer/EqualizerPlugin.h"
#include "foundation/QLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
class ComponentSwitcher;

/** The page on which the user picks the channel pairs (1/2 .. 15/16) a band in mid or side
    mode processes: a title, eight toggles for the band's M/S channel flags and "Done".

    The owner adds the page as a hidden child and registers it with its page switcher; a
    click on the background or on "Done" hands the page back to the switcher, which hides it.
    The toggles follow the band's flags: a change made elsewhere (a restored state) shows up
    without being written back.

    Threads: message thread only. The band and the switcher outlive the page. */
class MSChannelSwitch : public juce::Component,
                        public juce::Button::Listener,
                        public juce::ChangeListener
{
public:
    static constexpr int numPairs = 8;

    /** `band` may be null (the page then shows every pair off and writes nothing). */
    MSChannelSwitch (EqualizerPlugin::Filter* band, int bandIndex, ComponentSwitcher& switcher);
    ~MSChannelSwitch() override;

    juce::ToggleButton& getPairToggle (int pair) { return *pairToggles[pair]; }
    juce::TextButton& getDoneButton() noexcept { return doneButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void showBandFlags();

    QLayout layout;
    juce::Label titleLabel;
    juce::OwnedArray<juce::ToggleButton> pairToggles;
    juce::TextButton doneButton { "Done" };
    ComponentSwitcher& switcher;
    EqualizerPlugin::Filter* band;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MSChannelSwitch)
};
} // namespace VxLib
