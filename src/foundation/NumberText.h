#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace VxLib::NumberText
{
/** The text a stored double is written as, so that reading it back (juce::String's
    getDoubleValue, as every reader of stored numbers does) gives the same double and a
    load-and-save writes the same bytes.

    The toolkit's own form is kept wherever it reads back exactly, which is nearly every
    value a user sets, so files written before keep their bytes; it writes a fixed count of
    decimals, though, and loses digits of small numbers (below about 1e-3). Those, and any
    other value it would change, are written in the shortest form that reads back to the
    same double ("1.0594630943592953e-05"). Infinity and NaN keep the toolkit's text.
    Any thread but the audio thread (it allocates). */
juce::String fromDouble (double value);

/** A stored value's text: a double as fromDouble writes it, anything else as var gives it. */
juce::String fromVar (const juce::var& value);

/** A copy of the tree with every double property replaced by its text from fromDouble, for
    writers that turn a tree into XML through the toolkit (which would write the toolkit's
    form). Other properties are shared with the original. */
juce::ValueTree withDoublesAsText (const juce::ValueTree& tree);
} // namespace VxLib::NumberText
