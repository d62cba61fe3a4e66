#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A component holding one label that fills it; the owner sets the label's text, font and
    colours. Message thread only. */
class ScaleSizePatternLabel : public juce::Component
{
public:
    class ScaleSizePatternLabelIntern : public juce::Label
    {
    };

    ScaleSizePatternLabel();
    ~ScaleSizePatternLabel() override;

    void resized() override;

    ScaleSizePatternLabelIntern label;

private:
    JUCE_DECLARE_NON_COPYABLE (ScaleSizePatternLabel)
};
} // namespace VxLib
