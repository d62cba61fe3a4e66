#pragma once

#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A frame around one content component: a painted background in one of four styles, an
    optional title line above the content, and either fixed borders around the content or a
    kept aspect ratio.

    Styles: 2 and 4 the shaded tab shape (4 with a light bottom), 3 a flat fill inside a
    bevelled frame, 5 a rounded rectangle with a highlight fading in over fadeHeight; any
    other value paints no background. The container never sizes itself.

    The content is held weakly: content deleted elsewhere is neither laid out nor painted.
    With ownsContent the container deletes content that still exists when it goes.

    Message thread only.
*/
class ComponentContainer : public juce::Component
{
public:
    ComponentContainer (bool ownsContent, juce::Component* content, bool keepAspectRatio,
                        juce::BorderSize<int> contentInset, double aspectRatio, float fadeHeight, float titleHeight,
                        juce::BorderSize<int> backgroundMargin, int style, const SkinColourReference& background,
                        const juce::String& title, int titleJustification);
    ~ComponentContainer() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Component* getContent() const noexcept { return content.get(); }

    /** The area the background style paints: the bounds less backgroundMargin. */
    juce::Rectangle<int> getBackgroundArea() const noexcept;

    /** The light top colour of style 5: the background with L* raised by 25. */
    static juce::Colour lighterForFade (juce::Colour background);

    juce::WeakReference<juce::Component> content;
    bool ownsContent;
    bool keepAspectRatio;
    double aspectRatio;
    juce::BorderSize<int> contentInset;
    juce::BorderSize<int> backgroundMargin;
    float fadeHeight;
    juce::String title;
    float titleHeight;
    int style;
    SkinColourReference background;
    int titleJustification;

private:
    void paintBackground (juce::Graphics&, juce::Colour colour, juce::Rectangle<int> area) const;

    JUCE_DECLARE_NON_COPYABLE (ComponentContainer)
};

/** A container that also keeps a typed pointer to its content (the same object), set by
    the owner after construction. */
template <typename ContentType>
class ComponentContainerTemplateOwned : public ComponentContainer
{
public:
    using ComponentContainer::ComponentContainer;

    ContentType* ownedContent = nullptr;
};
} // namespace VxLib
