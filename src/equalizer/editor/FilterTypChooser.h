#pragma once

#include "equalizer/editor/PluginParameterAssociated.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** One entry of the filter-type chooser's icon list: the response picture of a basic type
    and its name ("none" for -1). Message thread only. */
class BasicFilterPopUpCustomComponent : public juce::PopupMenu::CustomComponent
{
public:
    explicit BasicFilterPopUpCustomComponent (int basicType);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics& g) override;

    /** "none" for -1, the basic type's name for 1 .. 8, empty otherwise. */
    static juce::String getEntryLabel (int basicType);

    /** Where the label starts (after the picture) and the margin after it. */
    static constexpr int labelStart = 105, labelEndMargin = 5;

    const int basicType;
};

/** The band panel's button that shows the band's basic filter type as a picture; bound to
    the band's "Filter Type" parameter. Message thread only. */
class BasicFilterTypButton : public juce::Button,
                             public PluginParameterAssociated
{
public:
    explicit BasicFilterTypButton (int parameterIndex);

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    /** 0 draws no picture. */
    int basicType = 0;
};
} // namespace VxLib
