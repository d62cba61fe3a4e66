#pragma once

#include <juce_core/juce_core.h>

class Project;

/** What the keys, the keyboard and the layout chooser need of the application's global
    state: the editor's selection, the current project and the stored layout number. The
    application supplies one at start-up (its global state object behind it), so this
    library never depends on the application.

    Threads: message thread only.
*/
class KeyboardServices
{
public:
    virtual ~KeyboardServices() = default;

    /** The selection: trigger ids, ascending as signed 64-bit integers. */
    virtual const juce::SortedSet<juce::int64>& getSelection() const = 0;

    /** The current project, or null while there is none. */
    virtual Project* getProject() const = 0;

    /** The stored "keyboardLayout" option: 1..12, or 0 while none has been chosen. */
    virtual int getStoredKeyboardLayout() const = 0;
};
