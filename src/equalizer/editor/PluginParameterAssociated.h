#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Mix-in of every equalizer control that edits one host parameter: it carries the
    parameter's index, so that the host-facing editor can tell which parameter lies under a
    component. Message thread only. */
class PluginParameterAssociated
{
public:
    explicit PluginParameterAssociated (int index = -1) noexcept : parameterIndex (index) {}
    virtual ~PluginParameterAssociated() = default;

    /** Walks from the component up through its parents and returns the index of the first
        one that carries this mix-in, or -1. */
    static int findParameterIndex (const juce::Component* component)
    {
        for (auto* c = component; c != nullptr; c = c->getParentComponent())
            if (auto* associated = dynamic_cast<const PluginParameterAssociated*> (c))
                return associated->parameterIndex;

        return -1;
    }

    int parameterIndex;
};
} // namespace VxLib
