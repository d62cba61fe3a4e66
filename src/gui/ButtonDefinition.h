#pragma once

#include <juce_core/juce_core.h>

namespace VxLib
{
/** One button of a dialog body: whether it is shown, its text, the result a click reports
    and its width in pixels. A plain value. */
class ButtonDefinition
{
public:
    ButtonDefinition() = default;
    ButtonDefinition (bool isEnabled, const juce::String& buttonText, int buttonResult, int buttonWidth)
        : enabled (isEnabled), text (buttonText), result (buttonResult), width (buttonWidth)
    {
    }
    virtual ~ButtonDefinition() = default;

    ButtonDefinition (const ButtonDefinition&) = default;
    ButtonDefinition& operator= (const ButtonDefinition&) = default;

    bool enabled = false;
    juce::String text;
    int result = 10000;
    int width = 100;
};
} // namespace VxLib
