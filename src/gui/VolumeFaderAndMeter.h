#pragma once

#include "gui/StyleFader.h"
#include "gui/VuMeterArrayComponent.h"

namespace VxLib
{
/** The main window's master volume: a vertical decibel fader (silence, -64..+24 dB) beside
    a multichannel level meter, with the fader's value in a label below it.

    The main editor sets the volume through getFader().setValue and hands getMeter() to each
    new project, whose device callback feeds it. Message thread only.
*/
class VolumeFaderAndMeter : public juce::Component,
                            public Fader::Listener
{
public:
    VolumeFaderAndMeter();
    ~VolumeFaderAndMeter() override;

    StyleFader& getFader() noexcept { return *fader; }
    VuMeterArrayComponent& getMeter() noexcept { return *meter; }
    juce::Label& getValueLabel() noexcept { return *valueLabel; }

    void resized() override;
    void paint (juce::Graphics&) override {}

    void faderValueChanged (Fader* fader) override;
    void faderGestureStarted (Fader*) override {}
    void faderGestureEnded (Fader*) override {}

private:
    std::unique_ptr<juce::Label> valueLabel;
    std::unique_ptr<StyleFader> fader;
    std::unique_ptr<VuMeterArrayComponent> meter;

    JUCE_DECLARE_NON_COPYABLE (VolumeFaderAndMeter)
};
} // namespace VxLib
