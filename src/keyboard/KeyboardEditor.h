#pragma once

namespace VxLib
{
class Trigger;
}

/** What a drop onto a key or a queue entry asks of the main editor that owns the keys.
    The main editor implements it; the keys only hold a pointer (null on the layout
    chooser's preview, whose keys no drag reaches).

    Threads: message thread only.
*/
class KeyboardEditor
{
public:
    virtual ~KeyboardEditor() = default;

    /** How many files are selected in the editor's file browser. */
    virtual int getNumSelectedBrowserFiles() = 0;

    /** Makes the trigger the selection, or adds it, or selects the range up to it, and
        shows the selection everywhere. */
    virtual void selectTrigger (const VxLib::Trigger& trigger, bool add, bool range) = 0;

    /** Every queue panel brings its entries in line with its queue's size and lays itself
        out again. */
    virtual void refreshQueuePanels() = 0;
};
