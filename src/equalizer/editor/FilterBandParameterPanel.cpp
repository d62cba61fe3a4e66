/*
 * Builds the row of band panels in the equalizer editor and keeps each panel in step with its
 * band. Clicks and menu choices write normalised parameter values to the processor. The display is
 * not changed on the spot: it follows when the processor's change broadcaster calls back and
 * updateFromProcessor reads the values again. The panels share the editor's highlighted band and
 * the owner's panel width. Sliders for all the slots are made once and only shown or hidden as the
 * filter type changes, so the listeners must be gone before the sliders are destroyed.
 */
#include "equalizer/editor/FilterBandParameterPanel.h"

#include "equalizer/EqualizerFilter.h"
#include "equalizer/editor/ParameterSlider.h"
#include "foundation/IdentifierKeys.h"
#include "gui/ComponentSwitcher.h"
#include "gui/ContrastColour.h"
#include "gui/SkinFunctions.h"

namespace VxLib
{
namespace
{
// Only leaves the wanted size as properties on the component; nothing moves until the next
// performLayout of the parent.
void setFlowSize (juce::Component& c, int width, int height)
{
    c.getProperties().set (Keys::QLayout_Width, width);
    c.getProperties().set (Keys::QLayout_Height, height);
}

void setShrinkable (juce::Component& c, bool shrinkable)
{
    c.getProperties().set (Keys::QLayout_Shrinkable, shrinkable ? 1 : 0);
}

// Both text colours are set alike, so the label stays readable on the band colour whatever the
// button's toggle state.
void colourTypeButton (juce::Button& button, juce::Colour background)
{
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::textColourOnId, contrastColourFor (background));
    button.setColour (juce::TextButton::textColourOffId, contrastColourFor (background));
}

} // namespace

//==============================================================================
EqualizerPluginGUI::FilterBandsPanel::FilterBandsPanel (EqualizerPlugin& p, EqualizerPluginGUI& editor)
    : processor (p)
{
    // The position in the array is the band number, and each panel keeps that number for its whole
    // life.
    for (int band = 0; band < EqualizerPlugin::numBands; ++band)
    {
        panels[(size_t) band] = std::make_unique<FilterBandParameterPanel> (processor, editor, *this, band);
        addAndMakeVisible (*panels[(size_t) band]);
    }
}

EqualizerPluginGUI::FilterBandsPanel::~FilterBandsPanel()
{
    for (auto i = panels.size(); i-- > 0;)
        panels[i].reset();
}

// Removes the remaining panel with the highest band number and reports whether there was one, so a
// caller can take the row down step by step until it gets false. Emptied slots stay in the array
// as null.
bool EqualizerPluginGUI::FilterBandsPanel::deleteLastPanel()
{
    for (auto i = panels.size(); i-- > 0;)
    {
        if (panels[i] != nullptr)
        {
            panels[i].reset();
            return true;
        }
    }

    return false;
}

void EqualizerPluginGUI::FilterBandsPanel::resized()
{
    // Each panel gets the full height of the row; the width comes from panelWidth, which the
    // panels also read for their own layout.
    layout.border = {};
    layout.defaultWidth = panelWidth;
    layout.defaultHeight = getHeight();
    layout.performLayout (this);
}

//==============================================================================
EqualizerPluginGUI::FilterBandParameterPanel::FilterBandParameterPanel (EqualizerPlugin& p, EqualizerPluginGUI& e,
                                                                        FilterBandsPanel& o, int bandIndex)
    : onOffButton ("on", BandSlot::parameterIndex (bandIndex, BandSlot::bypass)),
      msModeButton ({}, BandSlot::parameterIndex (bandIndex, BandSlot::msMode)),
      typeIconButton (BandSlot::parameterIndex (bandIndex, BandSlot::filterType)),
      typeNameButton ({}, BandSlot::parameterIndex (bandIndex, BandSlot::filterType)),
      band (bandIndex),
      processor (p),
      bandColour (equalizerBandColour (bandIndex)),
      editor (e),
      owner (o)
{
    processor.changeBroadcaster.addChangeListener (this);

    auto makeSlider = [this] (int slot)
    { return std::make_unique<ParameterSlider> (processor, editor, *this, BandSlot::parameterIndex (band, slot), band); };

    gainSlider = makeSlider (BandSlot::gain);
    qSlider = makeSlider (BandSlot::q);
    bandwidthSlider = makeSlider (BandSlot::bandwidth);
    frequencySlider = makeSlider (BandSlot::frequency);
    slopeSlider = makeSlider (BandSlot::slope);
    orderSlider = makeSlider (BandSlot::order);
    rippleSlider = makeSlider (BandSlot::rippleDb);
    stopbandSlider = makeSlider (BandSlot::stopDb);
    transitionWidthSlider = makeSlider (BandSlot::transitionWidth);

    // The link belongs to this band only; refreshGainQLink replaces it later.
    gainQLink = std::make_unique<EqualizerPlugin::GainQLink> (processor, band);

    setFlowSize (onOffButton, 30, 15);
    QLayout::setBorder (onOffButton, 3, 2, 0, 1);
    setFlowSize (msModeButton, 40, 15);
    QLayout::setBorder (msModeButton, 3, 1, 0, 1);
    QLayout::setBorder (typeIconButton, 3, 2, 0, 2);
    QLayout::setBorder (typeNameButton, 0, 2, 3, 2);
    QLayout::setBorder (outOfRangeLabel, 2, 3, 2, 3);
    // The layout's default is shrinkable, so these five have to opt out. When height runs short,
    // the sliders give way and the buttons and the label keep their size.
    for (auto* c : std::initializer_list<juce::Component*> { &onOffButton, &msModeButton, &typeIconButton, &typeNameButton, &outOfRangeLabel })
        setShrinkable (*c, false);

    // The icon and the name are two buttons drawn as one: the edges that meet are joined, and the
    // colours differ only slightly in saturation.
    typeIconButton.setConnectedEdges (juce::Button::ConnectedOnBottom);
    typeNameButton.setConnectedEdges (juce::Button::ConnectedOnTop);
    colourTypeButton (typeIconButton, bandColour.withSaturation (0.5f).withBrightness (1.0f));
    colourTypeButton (typeNameButton, bandColour.withSaturation (0.6f).withBrightness (1.0f));

    outOfRangeLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    outOfRangeLabel.setJustificationType (juce::Justification::centred);
    outOfRangeLabel.setColour (juce::Label::textColourId, juce::Colour (outOfRangeTextColour));
    outOfRangeLabel.setColour (juce::Label::backgroundColourId, juce::Colour (outOfRangeBackground));

    for (auto* b : std::initializer_list<juce::Button*> { &onOffButton, &msModeButton, &typeIconButton, &typeNameButton })
        b->addListener (this);

    addAndMakeVisible (onOffButton);
    addAndMakeVisible (msModeButton);
    addAndMakeVisible (typeIconButton);
    addAndMakeVisible (typeNameButton);
    // Added without being made visible: the label appears only when updateOutOfRange reports an
    // invalid output.
    addChildComponent (outOfRangeLabel);
    for (auto* s : { frequencySlider.get(), gainSlider.get(), qSlider.get(), bandwidthSlider.get(), slopeSlider.get(),
                     orderSlider.get(), rippleSlider.get(), stopbandSlider.get(), transitionWidthSlider.get() })
        addAndMakeVisible (s);

    // No change message has arrived yet, so the first update is made by hand. It has to come after
    // the sliders are made, because updateFromProcessor dereferences all nine without a null
    // check.
    changeListenerCallback (&processor.changeBroadcaster);
    // Listening to nested children as well keeps the band highlighted while the pointer is over a
    // slider or button, not just over the bare panel.
    addMouseListener (this, true);

    // Runs after the last child is added, since it reaches only the children present now. Clicking
    // a control in the panel then does not take the keyboard focus.
    for (auto* child : getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }

    skinStore->addChangeListener (this);
    applySkinColours();
}

EqualizerPluginGUI::FilterBandParameterPanel::~FilterBandParameterPanel()
{
    // Listeners go first, so that no change message can reach updateFromProcessor once sliders are
    // missing. The sliders then go in the reverse of the order in which they were made.
    skinStore->removeChangeListener (this);
    processor.changeBroadcaster.removeChangeListener (this);
    removeMouseListener (this);

    transitionWidthSlider.reset();
    stopbandSlider.reset();
    rippleSlider.reset();
    orderSlider.reset();
    slopeSlider.reset();
    frequencySlider.reset();
    bandwidthSlider.reset();
    qSlider.reset();
    gainSlider.reset();
}

// Gives the slider even while it is hidden for the current filter type. Slots shown as buttons,
// such as bypass, filterType and msMode, have no slider and give null.
EqualizerPluginGUI::FilterBandParameterPanel::ParameterSlider*
EqualizerPluginGUI::FilterBandParameterPanel::getSlider (int slot) const noexcept
{
    switch (slot)
    {
        case BandSlot::frequency:       return frequencySlider.get();
        case BandSlot::q:               return qSlider.get();
        case BandSlot::gain:            return gainSlider.get();
        case BandSlot::bandwidth:       return bandwidthSlider.get();
        case BandSlot::slope:           return slopeSlider.get();
        case BandSlot::order:           return orderSlider.get();
        case BandSlot::rippleDb:        return rippleSlider.get();
        case BandSlot::stopDb:          return stopbandSlider.get();
        case BandSlot::transitionWidth: return transitionWidthSlider.get();
        default:                        return nullptr;
    }
}

// An invalid band counts as type 0, so callers can pass the result on to the type lookups without
// a check of their own.
int EqualizerPluginGUI::FilterBandParameterPanel::getCurrentType() const
{
    if (! isValidBand())
        return 0;

    return processor.getBand (band).getParameters().type;
}

void EqualizerPluginGUI::FilterBandParameterPanel::refreshGainQLink()
{
    // The new link is built before the old one is destroyed, so for a moment both exist for the
    // same band.
    gainQLink = std::make_unique<EqualizerPlugin::GainQLink> (processor, band);
}

//==============================================================================
void EqualizerPluginGUI::FilterBandParameterPanel::paint (juce::Graphics& g)
{
    if (editor.highlightedBand == band)
        g.fillAll (bandColour.withAlpha ((juce::uint8) 0x80));
}

void EqualizerPluginGUI::FilterBandParameterPanel::resized()
{
    const auto p = owner.panelWidth;
    const auto h = getHeight();

    // The left and right borders of 2 explain the p - 4 used for full-width items. Panels narrower
    // than 105 get taller cells, 80 instead of 60, and the order slider takes one and a half cells
    // in either case: 120 or 90.
    layout.border = juce::BorderSize<int> (3, 2, 3, 2);
    layout.defaultWidth = p - 4;
    layout.defaultHeight = p < 105 ? 80 : 60;
    layout.defaultShrinkable = 1;
    layout.shrinkToFit = true;
    layout.shrinkHorizontally = false;
    layout.shrinkByBounds = true;

    setFlowSize (*orderSlider, p - 4, p < 105 ? 120 : 90);

    // The type buttons shrink from 40 to 24 as the panel height falls from 250 to 200, and stay at
    // 24 below that. At a height of 225, f is 0.5, the factor is 0.5 * 0.4 + 0.6 = 0.8 and the
    // buttons are 32 high.
    int typeButtonHeight = 40;
    if (h < 250)
    {
        const auto f = (float) (h - 200) / 50.0f;
        typeButtonHeight = f < 0.0f ? 24 : (int) ((juce::jmin (f, 1.0f) * 0.4f + 0.6f) * 40.0f);
    }
    setFlowSize (typeIconButton, p - 4, typeButtonHeight);
    setFlowSize (typeNameButton, p - 4, typeButtonHeight);

    layout.performLayout (this);
}

// Takes a band number, or -1 for no highlight. The value lives in the editor, so at most one band
// is highlighted; the whole editor is repainted because the panel losing the highlight must redraw
// too.
void EqualizerPluginGUI::FilterBandParameterPanel::setHighlighted (int newBand)
{
    editor.highlightedBand = newBand;
    editor.repaint();
    editor.updateCurveAndKnobs();
}

void EqualizerPluginGUI::FilterBandParameterPanel::mouseEnter (const juce::MouseEvent&)
{
    // The check spares the editor a full repaint and curve update when the pointer moves between
    // controls of a band already highlighted.
    if (editor.highlightedBand != band)
        setHighlighted (band);
}

void EqualizerPluginGUI::FilterBandParameterPanel::mouseExit (const juce::MouseEvent&)
{
    if (editor.highlightedBand != -1)
        setHighlighted (-1);
}

void EqualizerPluginGUI::FilterBandParameterPanel::updateOutOfRange (bool outputInvalid)
{
    shownOutOfRange = outputInvalid;

    // The size has to be set before the layout below runs. The layout is needed in both
    // directions, as the label takes room when shown and gives it back when hidden.
    if (outputInvalid)
        setFlowSize (outOfRangeLabel, owner.panelWidth, 26);

    outOfRangeLabel.setVisible (outputInvalid);
    resized();
}

//==============================================================================
void EqualizerPluginGUI::FilterBandParameterPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // One callback serves two broadcasters, told apart by address: band values come from the
    // processor, colours from the skin store.
    if (source == &processor.changeBroadcaster)
        updateFromProcessor();
    else if (source == &skinStore.get())
        applySkinColours();
}

void EqualizerPluginGUI::FilterBandParameterPanel::updateFromProcessor()
{
    const auto& parameters = processor.getParameters();
    // Values are the normalised ones from 0 to 1. The fallback covers an index outside the
    // parameter list.
    auto valueOf = [&parameters] (int index, float fallback)
    { return juce::isPositiveAndBelow (index, parameters.size()) ? parameters.getUnchecked (index)->getValue() : fallback; };

    const auto typeValue = valueOf (BandSlot::parameterIndex (band, BandSlot::filterType), 0.0f);
    auto* filter = isValidBand() ? &processor.getBand (band) : nullptr;

    // Visibility, layout, type name and icon depend on the type alone, so changes to other
    // parameters skip this costly part. Comparing floats exactly is fine here, since lastTypeValue
    // is a plain copy of an earlier reading.
    if (typeValue != lastTypeValue)
    {
        {
            std::array<bool, 9> has {};
            if (filter != nullptr)
            {
                // One hold of the lock covers the null check and the queries, so they all see the
                // same design. It is released before any slider is touched. Without a design the
                // flags stay false and all nine sliders are hidden.
                const BandLock::ScopedLockType sl (filter->getLock());
                if (filter->getDisplayDesign() != nullptr)
                {
                    has = { filter->displayDesignHas (Dsp::idGain), filter->displayDesignHas (Dsp::idQ),
                            filter->hasBandwidthParameter(), filter->displayDesignHas (Dsp::idFrequency),
                            filter->displayDesignHas (Dsp::idSlope), filter->displayDesignHas (Dsp::idOrder),
                            filter->displayDesignHas (Dsp::idRippleDb), filter->displayDesignHas (Dsp::idStopDb),
                            filter->displayDesignHas (Dsp::idTransitionWidth) };
                }
            }

            // This order must match the order of the flags above, because the two lists are paired
            // by index.
            ParameterSlider* const sliders[] = { gainSlider.get(), qSlider.get(), bandwidthSlider.get(), frequencySlider.get(),
                                                 slopeSlider.get(), orderSlider.get(), rippleSlider.get(), stopbandSlider.get(),
                                                 transitionWidthSlider.get() };
            for (size_t i = 0; i < has.size(); ++i)
                sliders[i]->setVisible (has[i]);
        }

        // Must follow the visibility changes, so that the layout is done for the new set of
        // sliders.
        resized();
        lastTypeValue = typeValue;

        const auto type = getCurrentType();
        const auto name = EqualizerPlugin::getFilterTypeName (type);
        if (typeNameButton.getButtonText() != name)
            typeNameButton.setButtonText (name);

        const auto basic = EqualizerPlugin::getBasicType (type);
        // basicType is a plain member and its assignment redraws nothing, hence the explicit
        // repaint.
        if (typeIconButton.basicType != basic)
        {
            typeIconButton.basicType = basic;
            typeIconButton.repaint();
        }
    }

    const auto bypassValue = valueOf (BandSlot::parameterIndex (band, BandSlot::bypass), 0.0f);
    juce::String onOffText = "On";
    float transparency = 0.0f;

    if (bypassValue >= 0.5f)
    {
        onOffText = "Off";
        bool hasOrder = false;
        if (filter != nullptr)
        {
            const BandLock::ScopedLockType sl (filter->getLock());
            hasOrder = filter->getDisplayDesign() != nullptr && filter->displayDesignHas (Dsp::idOrder);
        }
        // A bypassed band is dimmed to an alpha of 1 - 127/255, about 0.5, unless its design has
        // an order parameter; then it stays opaque and only the button text tells that it is off.
        transparency = hasOrder ? 0.0f : 127.0f / 255.0f;
    }

    if (onOffButton.getButtonText() != onOffText)
        onOffButton.setButtonText (onOffText);

    if (transparency != shownTransparency)
    {
        shownTransparency = transparency;
        setAlpha (1.0f - transparency);
    }

    // Modes 3 to 10 stand for the single input channels 0 to 7, so mode 5 shows the name of
    // channel 2. Other values, including the -1 of an invalid band, go to the general mode names.
    const auto mode = filter != nullptr ? filter->getMsMode() : -1;
    const auto msText = (mode >= 3 && mode <= 10) ? processor.getInputChannelDisplayName (mode - 3, false)
                                                  : EqualizerPlugin::getMsModeName (mode);
    if (msModeButton.getButtonText() != msText)
        msModeButton.setButtonText (msText);
}

// The two type buttons are left out on purpose of the skin: they keep the band colours given in
// the constructor.
void EqualizerPluginGUI::FilterBandParameterPanel::applySkinColours()
{
    for (auto* b : { &onOffButton, &msModeButton })
        applySkinColoursToTextButton (*skinStore, *b, "FlatDesign__Surface_Button_1", "FlatDesign__Surface_Button_1_Active",
                                      "FlatDesign__Surface_Button_1_Text", "FlatDesign__Surface_Button_1_Text");
}

//==============================================================================
void EqualizerPluginGUI::FilterBandParameterPanel::buttonClicked (juce::Button* button)
{
    if (button == &typeIconButton || button == &typeNameButton)
    {
        showFilterTypChooser (button == &typeIconButton, button, this, true, 0.0f, 0.0f);
    }
    else if (button == &onOffButton)
    {
        // Flips the bypass around the same 0.5 threshold that updateFromProcessor uses, so the
        // click always reverses what the button shows for that value.
        const auto index = BandSlot::parameterIndex (band, BandSlot::bypass);
        const auto& parameters = processor.getParameters();
        const auto current = juce::isPositiveAndBelow (index, parameters.size()) ? parameters.getUnchecked (index)->getValue() : 0.0f;
        processor.beginParameterGesture (index);
        processor.setParameterNotifyingHost (index, current < 0.5f ? 1.0f : 0.0f);
    }
    else if (button == &msModeButton)
    {
        // The menu returns at once and answers later, when the panel may already be deleted; the
        // safe pointer is then null and the choice is dropped.
        juce::Component::SafePointer<FilterBandParameterPanel> safeThis (this);
        createMsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&msModeButton),
                                      [safeThis] (int result)
                                      {
                                          if (safeThis != nullptr)
                                              safeThis->msMenuItemChosen (result);
                                      });
    }
}

juce::PopupMenu EqualizerPluginGUI::FilterBandParameterPanel::createMsMenu() const
{
    juce::PopupMenu menu;
    const auto channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const auto mode = isValidBand() ? processor.getBand (band).getMsMode() : -1;

    // Offers the three general modes, then one entry per channel, up to eight. With two channels k
    // runs from 0 to 4. Item ids are k + 1 because a menu reports 0 when it is dismissed.
    for (int k = 0; k <= 10 && k < channels + 3; ++k)
    {
        const auto text = k < 3 ? EqualizerPlugin::getMsModeName (k) : processor.getInputChannelDisplayName (k - 3, false);
        menu.addItem (k + 1, text, true, k == mode);
    }

    menu.addSeparator();
    menu.addItem (msPagesItemId, "active M/S Channels", true, false);
    return menu;
}

void EqualizerPluginGUI::FilterBandParameterPanel::msMenuItemChosen (int result)
{
    // Undoes the id offset and scales to the normalised range: item 4 is mode 3, the first input
    // channel, sent as 3 / maxMsMode. A dismissed menu gives 0 and changes nothing. This test
    // comes first, so msPagesItemId has to lie outside 1 to 12.
    if (result >= 1 && result <= 12)
    {
        const auto index = BandSlot::parameterIndex (band, BandSlot::msMode);
        processor.beginParameterGesture (index);
        processor.setParameterNotifyingHost (index, juce::jlimit (0.0f, 1.0f, (float) (result - 1) / (float) BandSlot::maxMsMode));
    }
    else if (result == msPagesItemId)
    {
        editor.showMsChannelPage (band);
    }
}
} // namespace VxLib
