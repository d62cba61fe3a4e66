#pragma once

#include <juce_core/juce_core.h>

namespace VxLib
{
/** A message of a type and four parameters that travels as one line of XML text, for
    components that can only pass text to each other (action messages, drag descriptions).

    toString writes <type para1="..." para2="..." para3="..." para4="..."/> without header
    or line break. Reading gives back the type and each parameter as a string (its text
    form); an attribute that is absent reads as the int 0. A text that is not XML at all
    becomes a message whose type is the whole text and whose parameters are empty strings.

    A plain value class: any thread, no shared state.
*/
class XMLMessage
{
public:
    XMLMessage (const juce::Identifier& type, const juce::var& para1, const juce::var& para2,
                const juce::var& para3, const juce::var& para4);

    /** Rebuilds a message from text (see the class comment). */
    explicit XMLMessage (const juce::String& text);

    virtual ~XMLMessage() = default;

    juce::String toString() const;

    juce::Identifier type;
    juce::var para1, para2, para3, para4;
};
} // namespace VxLib
