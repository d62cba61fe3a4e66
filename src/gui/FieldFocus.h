#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Gives a dialog's text field the keys typed into the dialog, from the moment it opens.

    juce::AlertWindow puts its buttons first in the focus order; the field, above them, is
    made first, so it takes the keyboard focus whenever the window does (as it opens, and
    when a window manager activates it).

    That is not always soon enough: a window manager hands the keys to a new window some
    time after mapping it, and the toolkit only moves its focus into a window once the
    display says that window has the keys. Keys that arrive before then are offered to the
    modal dialog itself, which uses only its buttons' shortcuts; the rest come here and go
    on to the field, as if it had had the focus (its text selected first, as a dialog's
    field selects it when focused), and the field takes the focus. So a name typed at once always lands in
    the field.

    Nor may the field's own notice of its proposed text put that text back: setting a
    field's text posts the field a notice of the new text, and the field sets the text the
    notice carries once more when it comes. On a busy machine the keys typed at once can be
    handled before that message, so the notice is given here, while nothing is typed yet.

    Lives no longer than the dialog and the field. */
class FieldTakesTheKeys : private juce::KeyListener
{
public:
    FieldTakesTheKeys (juce::Component& dialogToWatch, juce::TextEditor& fieldToFeed)
        : dialog (dialogToWatch), field (fieldToFeed)
    {
        field.setExplicitFocusOrder (1);
        field.getTextValue().getValueSource().sendChangeMessage (true);
        dialog.addKeyListener (this);
    }

    ~FieldTakesTheKeys() override { dialog.removeKeyListener (this); }

    FieldTakesTheKeys (const FieldTakesTheKeys&) = delete;
    FieldTakesTheKeys& operator= (const FieldTakesTheKeys&) = delete;

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        // Only keys that came while the focus was still outside the dialog: once the user
        // has moved it inside (Tab to a button), keys go where the user put them.
        if (dialog.hasKeyboardFocus (true) || ! field.isShowing())
            return false;

        if (! typedBeforeFocus)
        {
            // A dialog's field selects its text when focused; once typed into, focusing it
            // must not select what was typed.
            typedBeforeFocus = true;
            field.setSelectAllWhenFocused (false);
            field.selectAll();
        }

        field.grabKeyboardFocus();
        return field.keyPressed (key);
    }

    juce::Component& dialog;
    juce::TextEditor& field;
    bool typedBeforeFocus = false;
};
} // namespace VxLib
