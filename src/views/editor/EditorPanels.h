#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The notice laid over the on-screen keyboard while the keyboard focus has been away
    from the application's windows for a while: key presses do not reach the player then.
    Clicks pass through to the keys. */
class NoFocusComponent : public juce::Component
{
public:
    static constexpr const char* noticeText =
        "Plakoris does not have the keyboard focus: click here so that your key presses reach it.";

    NoFocusComponent();
    void paint (juce::Graphics&) override;
};

/** The notice over the keypad quarter of the on-screen keyboard asking to switch num lock
    on, so that the keypad's keys send their numbers. Clicks pass through to the keys. */
class NumLockComponent : public juce::Component
{
public:
    static constexpr const char* noticeText = "Switch Num Lock on to play the keypad keys.";

    NumLockComponent();
    void paint (juce::Graphics&) override;
};

/** The elements panel: one drag box per action type, which the user drags onto a key or
    a queue gap to create such an item, and a caption below them. Owns its children. */
class QElements : public juce::Component
{
public:
    static constexpr const char* elementsDragType = "Elements";
    static constexpr const char* captionText = "Drag an element onto a key or into a queue.";

    QElements();
    ~QElements() override;

    /** Adds the box of an action type in a colour. */
    void addElement (int actionType, juce::uint32 argb);

    /** The drag description of an element box. */
    static juce::String dragDescriptionFor (int actionType, juce::uint32 argb);

    /** The caption label, added after the boxes. */
    void addCaption (const juce::String& text);

    void resized() override;

private:
    juce::OwnedArray<juce::Component> ownedChildren;

    JUCE_DECLARE_NON_COPYABLE (QElements)
};
