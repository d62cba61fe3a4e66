#pragma once

#include "hosting/PluginWindowType.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A window that shows one node of a plug-in graph. The window classes derive from it;
    PluginWindows owns the open ones and, through PluginWindowTeardown, the closing ones.

    Threads: message thread only. */
class NodeWindow
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;

    NodeWindow (NodeID node, PluginWindowType windowType) : nodeId (node), type (windowType) {}
    virtual ~NodeWindow() = default;
    virtual void bringToFront() = 0;

    /** Closing: leaves the screen at once; the window is deleted later
        (PluginWindowTeardown). */
    virtual void hideForClosing() {}
    /** Closing: takes a part of the window apart (a few ms at most); false once what
        is left is quick to delete. */
    virtual bool takeApartStep() { return false; }

    const NodeID nodeId;
    const PluginWindowType type;
};
