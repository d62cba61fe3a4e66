#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace VxLib
{
/** A small labelled box the user drags onto other components: once the mouse has moved 5
    pixels from the press (left button, no control key, nothing disabled) it starts one
    drag-and-drop operation per press, carrying its description as text and a translucent
    picture of itself. Every press and every drag movement is broadcast to the owner.

    With `shiny` the box is painted as a shaded button in its colour; otherwise the label's
    background is the colour. The label text is black on light colours, white on dark.

    Message thread only.
*/
class DragableBox : public juce::Component,
                    public juce::ChangeBroadcaster
{
public:
    static constexpr int dragThreshold = 5;

    DragableBox (const juce::String& text, const juce::String& dragDescription, bool draggable, bool shiny,
                 juce::Colour colour);
    ~DragableBox() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Whether a drag has been started during the current press. */
    bool isDragStarted() const noexcept { return dragStarted; }
    juce::Label& getLabel() noexcept { return *label; }
    const juce::String& getDragDescription() const noexcept { return dragDescription; }

private:
    bool draggable;
    bool dragStarted = false;
    juce::String dragDescription;
    juce::String text;
    std::unique_ptr<juce::Label> label;
    bool shiny;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE (DragableBox)
};

namespace TextTable
{
/** One cell of a text table: its text and colours. Shared by reference count; the default
    cell (empty, black on white) lives as long as the program. */
class Cell : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Cell>;

    Cell() = default;
    Cell (const juce::String& cellText, juce::Colour text, juce::Colour background)
        : text (cellText), textColour (text), backgroundColour (background)
    {
    }

    static Ptr getDefault();

    juce::String text;
    juce::Colour textColour { 0xff000000 };
    juce::Colour backgroundColour { 0xffffffff };
};
} // namespace TextTable
} // namespace VxLib
