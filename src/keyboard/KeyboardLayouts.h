#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The key codes of the twelve national keyboard layouts: which code a key press must
    report to reach each of the 78 on-screen keys.

    Every layout starts from the base set (the German keyboard) and overrides a few keys;
    the base set names every key any layout touches, so a layout applied after another
    leaves nothing of the first behind. A key description is the text form of
    juce::KeyPress::createFromDescription; keypad digits use "numpad 0".."numpad 9", so
    their codes differ from those of the top-row digits.

    Plain data and pure functions: any thread.
*/
namespace KeyboardLayouts
{
constexpr int numKeys = 78;
constexpr int noKeyCode = -1;

constexpr int firstLayout = 1;
constexpr int lastLayout = 12;

/** Stored when the user has not chosen yet; applied like the German layout. */
constexpr int noLayoutChosen = 0;

enum Layout
{
    German = 1,
    English,
    French,
    Swedish,
    Japanese,
    Dutch,
    Italian,
    Norwegian,
    Finnish,
    Greek,
    Spanish,
    Russian
};

/** The chooser's toggle text of a layout 1..12 ("German QWERTZ " keeps its trailing blank);
    empty for any other number. */
juce::String getLayoutName (int layout);

/** One key's description in a layout: a description text, or no key code at all. */
struct Assignment
{
    int keyIndex = 0;
    juce::String description;
    bool noCode = false;
};

/** The assignments a layout makes, in the order they are applied: the base set first,
    then the layout's overrides. Any number other than 2..12 gives the base set alone. */
juce::Array<Assignment> getAssignments (int layout);

/** The key code of a description (juce::KeyPress's reading of it). */
int keyCodeForDescription (const juce::String& description);

/** The key code of every key after applying the layout to keys that had none. */
std::array<int, numKeys> getKeyCodes (int layout);
} // namespace KeyboardLayouts
