#pragma once

#include "foundation/RestoreableObject.h"
#include "hosting/AudioIODeviceCallbackDetectorWrapper.h"
#include "hosting/PluginGraph.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <set>
#include <vector>

namespace VxLib
{
class PluginHostEnvironment;

/** The part of a project that makes sound: the project's plug-in graph, the player that
    renders it and the device callback that drives the player, registered with the
    application's audio device manager for audio and MIDI input.

    It keeps shadow connections: connections the graph cannot hold at the moment (a node
    is missing, or the device lacks the channel) but that are remembered, stored with the
    project and made again as soon as the graph can take them, which the device wrapper's
    change message (the device's channel counts changed) triggers. They are stored in the
    graph's one sorted list of connections, so the stored text does not depend on the
    device; entries of "ShadowConnections" (written empty) are still read. A shadow connection only ever attaches to the node it was made for: the ids
    it names are never handed to another node.

    Threads: construction, store, restore, connectOrKeepAsShadow, the change callback and
    destruction run on the message thread. The audio thread enters only through the device
    wrapper and the graph player, which synchronise with graph changes themselves. The
    shadow list is message-thread only. The environment and the device manager must
    outlive the document.
*/
class PluginHostDocument : public RestoreableObject,
                           public juce::ChangeListener
{
public:
    using Connection = juce::AudioProcessorGraph::Connection;
    using NodeAndChannel = juce::AudioProcessorGraph::NodeAndChannel;
    using NodeID = juce::AudioProcessorGraph::NodeID;

    /** Ids of a new project's nodes, in the order they are requested. */
    static constexpr juce::uint32 audioInputNodeId = 1, midiInputNodeId = 2, audioOutputNodeId = 3, playerNodeId = 4;

    /** A restore keeps at most this many shadow entries (damaged files). */
    static constexpr int maxStoredShadowConnections = 65536;

    /** deviceManager may be null: the document then works as a model that nothing renders. */
    PluginHostDocument (PluginHostEnvironment& environment, juce::AudioDeviceManager* deviceManager, bool newProject);
    ~PluginHostDocument() override;

    juce::Identifier getName() const override;

    /** Adds the connection when the graph accepts it, otherwise remembers it as shadow. */
    void connectOrKeepAsShadow (NodeAndChannel source, NodeAndChannel destination);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Hands the level meter to the device wrapper (watched, not owned). */
    void setMeter (juce::Component* meter, AudioIODeviceCallbackDetectorWrapper::MeterFeed feed);

    PluginGraph& getPluginGraph() noexcept { return pluginGraph; }
    juce::AudioProcessorPlayer& getGraphPlayer() noexcept { return graphPlayer; }
    AudioIODeviceCallbackDetectorWrapper& getDeviceWrapper() noexcept { return deviceWrapper; }
    juce::AudioDeviceManager* getDeviceManager() const noexcept { return deviceManager; }
    const std::vector<Connection>& getShadowConnections() const noexcept { return shadowConnections; }

    /** Whether the graph could hold the connection with the nodes' current channels. */
    bool isLegal (const Connection& connection) const;

protected:
    void store() override;
    void restore() override;

private:
    void addDefaultGraph (const juce::PluginDescription& playerDescription);
    void addShadow (const Connection& connection, bool unlessPresent);
    bool hasShadow (const Connection& connection) const;

    juce::AudioProcessorPlayer graphPlayer;
    AudioIODeviceCallbackDetectorWrapper deviceWrapper;
    PluginGraph pluginGraph;
    juce::AudioDeviceManager* deviceManager;
    std::vector<Connection> shadowConnections;   // in the order they were kept
    std::set<Connection> shadowSet;              // the same, for lookups

    JUCE_DECLARE_NON_COPYABLE (PluginHostDocument)
};
} // namespace VxLib
