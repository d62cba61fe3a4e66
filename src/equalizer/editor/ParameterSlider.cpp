/*
 * Lets the user change one band parameter and shows its current value. Dragging the slider,
 * turning its knob or picking a slope writes to the processor, and the processor's change
 * broadcast leads back to updateFromProcessor, which refreshes caption, knob, link button and
 * slope buttons without notifying, so a refresh never turns into a new write. A drag or knob
 * change also updates the panel's gain/Q link and then the editor's curve. The slope buttons only
 * keep a selection and broadcast it; steepnessChanged turns it into an order and a bypass value.
 */
#include "equalizer/editor/ParameterSlider.h"

#include "equalizer/EqualizerFilter.h"
#include "foundation/IdentifierKeys.h"
#include "gui/ComponentSwitcher.h"
#include "gui/SkinFunctions.h"

namespace VxLib
{
namespace
{
// Slot names share one table with the filter type names and start at firstSlotNameIndex. An index
// that belongs to no band gives an empty name.
juce::String slotNameOf (int parameterIndex)
{
    if (! BandSlot::isBandParameter (parameterIndex))
        return {};

    return EqualizerFilterTypes::filterTypeNames[EqualizerFilterTypes::firstSlotNameIndex + BandSlot::slotOfParameter (parameterIndex)];
}

void noKeyboardFocus (juce::Component& c)
{
    // Both flags are needed: the first refuses the focus altogether, the second keeps a mouse
    // click from moving it away from where it is.
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
}
} // namespace

using ParameterSlider = EqualizerPluginGUI::FilterBandParameterPanel::ParameterSlider;

ParameterSlider::ParameterSlider (EqualizerPlugin& p, EqualizerPluginGUI& e, FilterBandParameterPanel& owner, int index,
                                  int bandIndex)
    : PluginParameterAssociated (index),
      rotarySlider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox),
      processor (p),
      editor (e),
      panel (owner),
      band (bandIndex)
{
    // Every slider gets a selector, not just the order slider, so resized, the listeners and the
    // destructor can use it without a null check. It stays hidden elsewhere.
    steepnessSelecter = std::make_unique<SteepnessSelecter> (processor, band);

    addChildComponent (rotarySlider);
    addChildComponent (*steepnessSelecter);
    addAndMakeVisible (nameLabel);
    addChildComponent (linkButton);
    nameLabel.setJustificationType (juce::Justification::centredTop);
    // The label lets the mouse through, so a drag that starts on the name reaches the slider's own
    // mouse methods.
    nameLabel.setInterceptsMouseClicks (false, false);

    rotarySlider.addListener (this);
    steepnessSelecter->addChangeListener (this);

    const auto& parameters = processor.getParameters();
    const auto defaultValue = juce::isPositiveAndBelow (index, parameters.size()) ? parameters.getUnchecked (index)->getDefaultValue() : 0.0f;
    rotarySlider.setRange (0.0, 1.0);
    // The modifier adds a second way to the default value: an Alt-click on the knob resets it just
    // as a double-click does.
    rotarySlider.setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
    rotarySlider.setMouseDragSensitivity (800);

    if (isOrderSlider())
    {
        steepnessSelecter->setVisible (true);
        nameLabel.setText ("Slope dB/Oct", juce::dontSendNotification);
    }
    else
    {
        showRotary = true;
        nameLabel.setText (slotNameOf (index), juce::dontSendNotification);
    }

    processor.changeBroadcaster.addChangeListener (this);
    applySkinColours();
    nameLabel.setFont (juce::Font (14.0f));
    linkButton.addListener (this);

    // This reaches direct children only, and only those added so far. The selector's own buttons
    // get the same treatment in its constructor.
    for (auto* child : getChildren())
        noKeyboardFocus (*child);

    // Calling the callback by hand fills caption, knob and selection at once instead of waiting
    // for the first broadcast. It needs the children and showRotary set up above.
    changeListenerCallback (&processor.changeBroadcaster);
    skinStore->addChangeListener (this);
}

// Each registration made in the constructor is undone before the members go, so no broadcaster is
// left with a pointer to a dead slider. The selector is destroyed only after its listener is
// removed.
ParameterSlider::~ParameterSlider()
{
    skinStore->removeChangeListener (this);
    processor.changeBroadcaster.removeChangeListener (this);
    steepnessSelecter->removeChangeListener (this);
    rotarySlider.removeListener (this);
    linkButton.removeListener (this);
    steepnessSelecter.reset();
}

bool ParameterSlider::isOrderSlider() const noexcept
{
    return BandSlot::isBandParameter (parameterIndex) && getSlot() == BandSlot::order;
}

juce::AudioProcessorParameter* ParameterSlider::getParameter() const
{
    const auto& parameters = processor.getParameters();
    return juce::isPositiveAndBelow (parameterIndex, parameters.size()) ? parameters.getUnchecked (parameterIndex) : nullptr;
}

float ParameterSlider::getParameterValue() const
{
    auto* parameter = getParameter();
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

juce::String ParameterSlider::getParameterText() const
{
    auto* parameter = getParameter();
    return parameter != nullptr ? parameter->getText (parameter->getValue(), 1024) : juce::String();
}

juce::String ParameterSlider::getInputBoxTitle() const
{
    return "Enter " + slotNameOf (parameterIndex);
}

//==============================================================================
void ParameterSlider::mouseDown (const juce::MouseEvent& e)
{
    // A press only records the starting point. The gesture starts with the first drag event, so a
    // plain click or a double-click opens none.
    dragging = false;
    dragAccumulated = 0.0f;
    lastMouseY = e.y;
    dragStartValue = getParameterValue();
    panel.refreshGainQLink();
}

void ParameterSlider::dragTo (int mouseY, const juce::ModifierKeys& modifiers)
{
    const auto fine = modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown();
    // The distance is summed step by step, so pressing a modifier in mid-drag changes the speed
    // without a jump. From 0.5, 40 pixels up add 0.1 and give 0.6; 40 more with Shift add 0.01 and
    // give 0.61. Y grows downwards, hence last minus current.
    dragAccumulated += (float) (lastMouseY - mouseY) / (fine ? fineDragPixelsForRange : dragPixelsForRange);
    lastMouseY = mouseY;
    // Only the result is clamped, not the sum. From 0.9, 80 pixels up make 1.1, sent as 1.0, and
    // the value falls again only after 40 pixels back down.
    processor.setParameterNotifyingHost (parameterIndex, juce::jlimit (0.0f, 1.0f, dragStartValue + dragAccumulated));
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    if (! dragging)
    {
        // The dragging flag makes this happen once per drag, ahead of the first value sent.
        processor.beginParameterGesture (parameterIndex);
        dragging = true;
    }

    dragTo (e.y, e.mods);
    panel.getGainQLink().update();
    editor.updateCurveAndKnobs();
}

void ParameterSlider::mouseUp (const juce::MouseEvent& e)
{
    // The release position counts as a last step, but only after a real drag; a click leaves the
    // value alone.
    if (dragging && e.eventComponent == this)
    {
        dragTo (e.y, e.mods);
        panel.getGainQLink().update();
        editor.updateCurveAndKnobs();
    }

    // The processor ends the host gesture a moment after its last change.
    dragging = false;
}

void ParameterSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    auto& box = editor.getInputBox();
    // The index travels with the box as a property, because the box is given the editor and not
    // this slider.
    box.container.getProperties().set ("parameterNumber", parameterIndex);
    box.showInputBox (getInputBoxTitle(), getParameterText(), &editor, &editor, EqualizerPluginGUI::typedValueCommand, -1);
}

//==============================================================================
void ParameterSlider::resized()
{
    const auto w = getWidth(), h = getHeight();

    nameLabel.setVisible (h > 30);
    // Visibility is settled before the bounds, since the width of the name below depends on
    // whether the knob shows. From 31 pixels of height on there is room for it; paint uses the
    // same limit.
    rotarySlider.setVisible (h >= 31 && showRotary);

    if (w < 101)
    {
        nameLabel.setBounds (0, 0, w, 20);
        nameLabel.setJustificationType (juce::Justification::centred);
        // The knob leaves 20 pixels above for the name and 20 below for the caption: at a height
        // of 100 it spans 20 to 80. The 101 pixel width limit and these strips must match paint.
        rotarySlider.setBounds (0, 20, w, h - 40);
        linkButton.setBounds (w - 20, h - 20, 20, 20);
    }
    else
    {
        // The knob takes the right half with a margin of 10: at a width of 200 it runs from 110 to
        // 190, and the name gets 120.
        rotarySlider.setBounds (w / 2 + 10, 10, w - w / 2 - 20, h - 10);
        nameLabel.setBounds (0, 0, rotarySlider.isVisible() ? w * 3 / 5 : w, 20);
        nameLabel.setJustificationType (juce::Justification::centredLeft);
        // In a very low slider the button is moved just outside the bounds rather than hidden,
        // because its visible flag belongs to updateFromProcessor.
        if (h >= 16)
            linkButton.setBounds (w - 14, h - 14, 14, 14);
        else
            linkButton.setBounds (w, h, 15, 15);
    }

    steepnessSelecter->setBounds (0, 23, w, h - 23);
}

void ParameterSlider::paint (juce::Graphics& g)
{
    if (isOrderSlider())
        return;

    const auto w = getWidth(), h = getHeight();
    g.setColour (captionColour);

    if (h < 31)
    {
        // Without room for the name the caption fills the whole slider and its font shrinks with
        // the height: 14 at 30 pixels, 7 at 15.
        g.setFont ((float) h / 30.0f * 14.0f);
        g.drawFittedText (caption, 0, 0, w, h, juce::Justification::centred, 1, 0.5f);
    }
    else if (rotarySlider.isVisible())
    {
        g.setFont (14.0f);
        if (w < 101)
            g.drawFittedText (caption, 0, h - 20, w, 20, juce::Justification::centred, 1, 0.5f);
        else
            g.drawFittedText (caption, 5, 20, w * 3 / 5, h - 20, juce::Justification::centredLeft, 1, 0.5f);
    }
    else
    {
        // Without a knob the value is the main content, so its font takes 30 percent of the
        // height, for example 30 at 100 pixels.
        g.setFont (juce::jlimit (0.1f, 10000.0f, (float) h * 0.3f));
        g.drawFittedText (caption, w / 10, 20, (int) ((float) w * 0.8f), h - 20, juce::Justification::centred, 1, 0.5f);
    }
}

//==============================================================================
void ParameterSlider::sliderValueChanged (juce::Slider* slider)
{
    processor.setParameterNotifyingHost (parameterIndex, (float) slider->valueToProportionOfLength (slider->getValue()));
    panel.getGainQLink().update();
    editor.updateCurveAndKnobs();
}

void ParameterSlider::sliderDragStarted (juce::Slider*)
{
    processor.beginParameterGesture (parameterIndex);
    panel.refreshGainQLink();
}

void ParameterSlider::sliderDragEnded (juce::Slider*)
{
    // The processor ends the host gesture a moment after the last change.
}

void ParameterSlider::buttonClicked (juce::Button* button)
{
    if (button != &linkButton)
        return;

    // The menu returns at once and reports later, when the slider may already be deleted; the safe
    // pointer is null then and the result is dropped.
    juce::Component::SafePointer<ParameterSlider> safeThis (this);
    createLinkMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&linkButton),
                                    [safeThis] (int result)
                                    {
                                        if (safeThis != nullptr)
                                            safeThis->linkMenuItemChosen (result);
                                    });
}

juce::PopupMenu ParameterSlider::createLinkMenu() const
{
    juce::PopupMenu menu;
    // The item ids are the link modes themselves, so the chosen result can be stored without a
    // translation.
    menu.addItem (EqualizerPlugin::noLink, "No Link");
    menu.addItem (EqualizerPlugin::proportional, "Gain/Q proportional");
    menu.addItem (EqualizerPlugin::inverse, "Gain/Q inverse");
    return menu;
}

void ParameterSlider::linkMenuItemChosen (int result)
{
    // The range test relies on noLink being the lowest and inverse the highest mode. Other results
    // are ignored.
    if (result < EqualizerPlugin::noLink || result > EqualizerPlugin::inverse)
        return;

    EqualizerPlugin::setGainQLinkMode (processor.getConfiguration(), band, result);
    // The mode lives in the configuration, so the button's letter is refreshed here directly.
    updateFromProcessor();
}

void ParameterSlider::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.changeBroadcaster)
        updateFromProcessor();
    else if (source == steepnessSelecter.get())
        steepnessChanged();
    else if (source == &skinStore.get())
        applySkinColours();
}

void ParameterSlider::applySkinColours()
{
    nameLabel.setColour (juce::Label::textColourId, captionColour.getColour().withAlpha ((juce::uint8) 0x80));
    applySkinColoursToTextButton (*skinStore, linkButton, "FlatDesign__Surface_Button_3", "FlatDesign__Surface_Button_3_Active",
                                  "FlatDesign__Surface_Button_3_Text", "FlatDesign__Surface_Button_3_Text");
}

void ParameterSlider::updateFromProcessor()
{
    bool linkVisible = false;
    // The link button belongs to the Q slider alone, and only while the band's displayed design
    // has a gain to couple with Q.
    if (isValidBand() && BandSlot::isBandParameter (parameterIndex) && getSlot() == BandSlot::q)
        linkVisible = processor.getBand (band).displayDesignHas (Dsp::idGain);
    linkButton.setVisible (linkVisible);

    juce::String linkText;
    switch (isValidBand() ? EqualizerPlugin::getGainQLinkMode (processor.getConfiguration(), band) : 0)
    {
        case EqualizerPlugin::noLink:       linkText = "N"; break;
        case EqualizerPlugin::proportional: linkText = "P"; break;
        case EqualizerPlugin::inverse:      linkText = "I"; break;
        default: break;
    }
    if (linkButton.getButtonText() != linkText)
        linkButton.setButtonText (linkText);

    if (! isOrderSlider())
    {
        const auto show = processor.getConfiguration().getShowSlider();
        if (show != showRotary)
        {
            showRotary = show;
            // The size has not changed, so JUCE would not call resized by itself, yet the knob's
            // visibility and the name's width are set there.
            resized();
            repaint();
        }
    }

    // With a notification this would reach sliderValueChanged and write the value straight back to
    // the host.
    rotarySlider.setValue (getParameterValue(), juce::dontSendNotification);

    if (isOrderSlider())
    {
        int order = 0;
        if (isValidBand())
        {
            const auto& parameters = processor.getParameters();
            const auto bypassIndex = BandSlot::parameterIndex (band, BandSlot::bypass);
            const auto bypassed = juce::isPositiveAndBelow (bypassIndex, parameters.size())
                                  && parameters.getUnchecked (bypassIndex)->getValue() > 0.5f;
            // Bypass is shown as order 0: a bypassed band of order 4 lights "Off", and "24" again
            // once bypass ends.
            order = bypassed ? 0 : processor.getBand (band).getParameters().order;
        }
        // A limit of -1 disables all value buttons, "Off" included, when there is no valid band.
        // Passing false keeps steepnessChanged from answering a mere refresh.
        steepnessSelecter->setSelection (order, isValidBand() ? EqualizerPlugin::Filter::maxDesignOrder : -1, false);
    }

    const auto text = getParameterText();
    if (text != caption)
    {
        caption = text;
        repaint();
    }
}

// "Off" is stored as bypass and leaves the order parameter untouched, while a slope writes the
// order and then lifts bypass if it is set.
void ParameterSlider::steepnessChanged()
{
    if (! isValidBand())
        return;

    const auto selection = steepnessSelecter->getSelection();
    const auto bypassIndex = BandSlot::parameterIndex (band, BandSlot::bypass);
    const auto& parameters = processor.getParameters();
    auto* bypass = juce::isPositiveAndBelow (bypassIndex, parameters.size()) ? parameters.getUnchecked (bypassIndex) : nullptr;

    if (selection > 0)
    {
        processor.beginParameterGesture (parameterIndex);
        // This is 50 ms counted in samples, 2400 at 48 kHz.
        const auto delay = (int) (processor.getSampleRate() * 0.05);
        processor.addJob (std::make_unique<EqualizerPlugin::SetParameterAsOriginalValueNotifyingHostJob> (
            processor, parameterIndex, (float) selection, delay));
        // The job above takes the plain order, whereas this call needs it normalised to the host's
        // range.
        processor.setParameterNotifyingHost (parameterIndex, EqualizerPlugin::normaliseParameterValue (parameterIndex, (float) selection));

        if (bypass != nullptr && bypass->getValue() > 0.5f)
        {
            processor.beginParameterGesture (bypassIndex);
            processor.setParameterNotifyingHost (bypassIndex, 0.0f);
        }
    }
    else if (bypass == nullptr || bypass->getValue() < 0.5f)
    {
        processor.beginParameterGesture (bypassIndex);
        processor.setParameterNotifyingHost (bypassIndex, 1.0f);
    }
}

//==============================================================================
using SteepnessSelecter = ParameterSlider::SteepnessSelecter;

SteepnessSelecter::SteepnessSelecter (EqualizerPlugin& p, int bandIndex)
    : processor (p), band (bandIndex)
{
    // A button's position is its order, at 6 dB per octave each: 0 is "Off", 3 is "18", 7 is "42".
    // The last one, at moreButtonIndex, opens the menu. Clicks and toggle states rely on this
    // sequence.
    for (const auto* text : { "Off", "6", "12", "18", "24", "30", "36", "42", "more" })
    {
        auto* button = stepButtons.add (new juce::TextButton (text));
        addAndMakeVisible (button);
        button->addListener (this);
        noKeyboardFocus (*button);
    }

    // Selection and limit both start at 0, so only "Off" is lit and enabled until the first
    // setSelection call.
    for (int k = 0; k < numValueButtons; ++k)
    {
        stepButtons[k]->setToggleState (k == selection, juce::dontSendNotification);
        stepButtons[k]->setEnabled (k <= maxOrder);
    }
    stepButtons[moreButtonIndex]->setToggleState (selection >= 8, juce::dontSendNotification);

    skinStore->addChangeListener (this);
    applySkinColours();
}

SteepnessSelecter::~SteepnessSelecter()
{
    skinStore->removeChangeListener (this);
}

void SteepnessSelecter::setSelection (int order, int limit, bool notify)
{
    // The limit is compared too, because a new limit with the same order still changes which
    // buttons are enabled. Choosing the current order again sends nothing.
    if (order == selection && limit == maxOrder)
        return;

    selection = order;
    maxOrder = limit;

    for (int k = 0; k < numValueButtons; ++k)
    {
        stepButtons[k]->setToggleState (k == selection, juce::dontSendNotification);
        stepButtons[k]->setEnabled (k <= maxOrder);
    }
    stepButtons[moreButtonIndex]->setToggleState (selection >= 8, juce::dontSendNotification);

    if (notify)
        sendChangeMessage();
}

void SteepnessSelecter::resized()
{
    const auto w = getWidth(), h = getHeight();

    // Small sizes drop the higher slopes, and createOrderMenu offers the dropped ones instead.
    // Visibility has to be set before the visible buttons are collected below.
    stepButtons[5]->setVisible (h > 40);
    stepButtons[6]->setVisible (h > 40);
    stepButtons[7]->setVisible (w > 100 && h > 40);

    const auto columns = w > 100 ? 3 : 2;
    juce::Array<juce::TextButton*> visible;
    for (auto* b : stepButtons)
        if (b->isVisible())
            visible.add (b);

    const auto count = visible.size();
    for (int i = 0; i < count; ++i)
    {
        // Edges follow the place among the visible buttons, not the order. In a full grid of three
        // by three the first joins right and bottom, the last left and top.
        int edges = 0;
        if (i % columns > 0)
            edges |= juce::Button::ConnectedOnLeft;
        if (i % columns < columns - 1)
            edges |= juce::Button::ConnectedOnRight;
        if (i >= columns)
            edges |= juce::Button::ConnectedOnTop;
        if (i < count - columns)
            edges |= juce::Button::ConnectedOnBottom;

        if (visible[i]->getConnectedEdgeFlags() != edges)
        {
            visible[i]->setConnectedEdges (edges);
            visible[i]->repaint();
        }
    }

    layout.border = {};
    layout.defaultWidth = w / columns;
    // The visible count always fills whole rows: nine or six buttons in three columns, eight or
    // six in two. At 150 by 90 with nine buttons, each cell is 50 by 30.
    layout.defaultHeight = h / juce::jmax (1, count / columns);
    layout.defaultShrinkable = 1;
    layout.shrinkToFit = true;
    layout.shrinkHorizontally = false;
    layout.shrinkByBounds = false;
    layout.performLayout (this);
}

void SteepnessSelecter::buttonClicked (juce::Button* button)
{
    const auto index = stepButtons.indexOf (static_cast<juce::TextButton*> (button));

    if (index == moreButtonIndex)
    {
        juce::Component::SafePointer<SteepnessSelecter> safeThis (this);
        createOrderMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (button),
                                         [safeThis] (int result)
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->orderMenuItemChosen (result);
                                         });
    }
    else if (index >= 0)
    {
        // Only a click passes true here, which leads through the change message to
        // steepnessChanged. The limit is handed back unchanged.
        setSelection (index, maxOrder, true);
    }
}

int SteepnessSelecter::getCrossfadeOrder (int type)
{
    switch (type)
    {
        case 16: case 49: case 57: case 66: return 3;
        case 20: return 7;
        case 14: case 47: case 55: case 64: return 9;
        default: return 0;
    }
}

juce::PopupMenu SteepnessSelecter::createOrderMenu() const
{
    juce::PopupMenu menu;

    // Menu ids are orders, like the button positions. A selector 80 wide and 90 high hides only
    // "42", so the menu starts with that entry.
    for (int k = 4; k <= 7; ++k)
        if (! stepButtons[k]->isVisible())
            menu.addItem (k, juce::String (6 * k) + "db", true, k == selection);

    // Every order up to and including the limit, as the buttons and the band update allow.
    if (maxOrder >= 9)
        for (int k = 8; k <= maxOrder; ++k)
            menu.addItem (k, juce::String (6 * k) + "db", true, k == selection);

    if (juce::isPositiveAndBelow (band, EqualizerPlugin::numBands))
    {
        const auto n = getCrossfadeOrder (processor.getBand (band).getParameters().type);
        // The line appears only if the limit lies above the crossfade order. Type 20 gives 7, so
        // it needs a limit of at least 8 and reads ">= 42dB".
        if (n > 0 && maxOrder - 1 >= n)
        {
            menu.addSeparator();
            menu.addItem (informationItemId, ">= " + juce::String (6 * n) + "dB crossfade-automation-mode", false, false);
        }
    }

    return menu;
}

void SteepnessSelecter::orderMenuItemChosen (int result)
{
    // A dismissed menu reports 0, which must not be mistaken for "Off"; that choice comes from its
    // button alone.
    if (result > 0 && result != informationItemId)
        setSelection (result, maxOrder, true);
}

void SteepnessSelecter::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &skinStore.get())
        applySkinColours();
}

void SteepnessSelecter::applySkinColours()
{
    // Hidden buttons are coloured as well, so one that appears after a resize already matches the
    // skin.
    for (auto* b : stepButtons)
        applySkinColoursToTextButton (*skinStore, *b, "FlatDesign__Surface_Button_2", "FlatDesign__Surface_Button_2_Active",
                                      "FlatDesign__Surface_Button_2_Text", "FlatDesign__Surface_Button_2_Text");
}
} // namespace VxLib
