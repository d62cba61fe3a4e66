/*
 * Keeps a popup menu and the button's own text in step. clearItems starts an empty menu and a
 * blank button; addItem then fills the menu, and a ticked item also sets the text and its enabled
 * state. clicked shows the menu, and paintButton draws what the last ticked item left behind.
 */
#include "gui/TextButtonWithPopupChooser.h"

namespace VxLib
{
TextButtonWithPopupChooser::TextButtonWithPopupChooser() : menu (std::make_unique<juce::PopupMenu>()) {}

TextButtonWithPopupChooser::~TextButtonWithPopupChooser() = default;

void TextButtonWithPopupChooser::clearItems()
{
    menu = std::make_unique<juce::PopupMenu>();
    selectedItemEnabled = false;
    if (getButtonText().isNotEmpty())
        setButtonText ({});
}

void TextButtonWithPopupChooser::addItem (const juce::String& text, bool isEnabled, bool isTicked,
                                          std::function<void()> action)
{
    menu->addItem (text, isEnabled, isTicked, std::move (action));

    if (isTicked)
    {
        if (getButtonText() != text)
            setButtonText (text);
        if (selectedItemEnabled != isEnabled)
        {
            // The alpha depends on this flag, which setButtonText knows nothing of, so a change
            // needs its own repaint.
            selectedItemEnabled = isEnabled;
            repaint();
        }
    }
}

void TextButtonWithPopupChooser::clicked()
{
    menu->showMenuAsync (juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withStandardItemHeight (getHeight()));
}

void TextButtonWithPopupChooser::paintButton (juce::Graphics& g, bool, bool isDown)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this, findColour (juce::ComboBox::backgroundColourId), false, isDown);

    // The arrow lies in a square of side h at the right end: at 100 by 20, d is 80 and the tip
    // points down at (90, 12).
    const float h = (float) getHeight();
    const float d = (float) getWidth() - h;
    juce::Path arrow;
    arrow.addTriangle (d + 0.5f * h, 0.6f * h, d + 0.7f * h, 0.4f * h, d + 0.3f * h, 0.4f * h);
    g.setColour (findColour (juce::ComboBox::arrowColourId).withAlpha (getContentAlpha()));
    g.fillPath (arrow);

    g.setColour (findColour (juce::ComboBox::textColourId).withAlpha (getContentAlpha()));
    g.setFont (lf.getTextButtonFont (*this, getHeight()));
    int b = getWidth() - getHeight();
    // At 100 by 20 the text gets x 8 and width 64. On a narrow button x shrinks with b, so the
    // width never falls below zero.
    b = b < 8 ? 0 : b - 8;
    const int x = juce::jmin (b, 8);
    g.drawFittedText (getButtonText(), x, 0, b - x, getHeight(), juce::Justification::centredLeft, 1);
}
} // namespace VxLib
