#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Hosts a content component drawn at a scale: the content is laid out at the container's
    size divided by the scale and drawn through a scale transform. The owner sizes the
    container to the content's size times the scale. A 2 x 2 button without text stays in
    the top-left corner.

    Message thread only.
*/
class ScalableContainer : public juce::Component
{
public:
    ScalableContainer (juce::Component* content, bool ownsContent);
    ~ScalableContainer() override;

    /** Stores a new scale, transforms the content and lays out again; nothing when unchanged. */
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    void resized() override;

    juce::TextButton cornerButton;
    juce::Component* content;
    bool ownsContent;

private:
    float scale = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (ScalableContainer)
};
} // namespace VxLib
