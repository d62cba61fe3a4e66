#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A component so big that deleting it in one go would hold the message thread longer than
    a key may wait: it can be taken apart a little at a time before it is deleted. A window
    that closes hides at once, calls takeApartStep from a timer, so that the message loop
    serves keys and other input between two steps, until it returns false, and only then
    deletes its content.

    Between steps the component stays valid and may still get messages; it is no longer
    shown. Message thread only. */
class StepwiseTeardown
{
public:
    virtual ~StepwiseTeardown() = default;

    /** Takes away one part, a few milliseconds of work at most; false once what is left
        is quick to delete. */
    virtual bool takeApartStep() = 0;

    /** The first component of the tree under root (root included, nearest first) that can be
        taken apart in steps, or null. */
    static StepwiseTeardown* findIn (juce::Component& root);
};
} // namespace VxLib
