#pragma once

#include "model/ChannelMixerArray.h"
#include "model/MetroNomeInfo.h"
#include "model/MidiNote.h"

#include <array>

namespace VxLib
{
/** An item (play plan): what to do when a trigger fires and, for items that sound,
    which pool file to play and how.

    The settings are plain public fields that the item editor writes directly; each
    key-mapping entry owns one, and voices copy the fields when they start. Restore
    takes a file's values as stored except where they could hurt playback: times are
    limited to 0..maxTimeSeconds, positions and filter controls to 0..1, pan to -1..1,
    the volume as StoredVolume, and numbers that are not finite keep the default.

    Not locked by itself: the key mapping guards the entries it owns, and the audio
    thread reads items only through copies. The group and play-mode queries are
    real-time safe; copies allocate (routing rows, description).
*/
class PlayPlanAction : public RestoreableObject
{
public:
    enum ActionType
    {
        UndefinedAction = 0,
        PlaySampleAction = 1,
        StopAllNowAction = 2,
        StopAllFadeOutAction = 3,
        AudioInAction = 4,
        MetronomeAction = 20,
        TriggerQueueAction = 30
    };

    enum PlayMode
    {
        NoPlayMode = 0,
        PlayOnce = 1,
        PlayOnceWhileHeld = 2,
        LoopWhileHeld = 3,
        LoopToggle = 4,
        PlayOnceToggle = 5
    };

    enum QueueBehaviour
    {
        StandardQueueBehaviour = 1,
        TriggerNextWhenFinished = 2
    };

    static constexpr int noGroup = -1;
    static constexpr int numGroups = 14;
    static constexpr double maxTimeSeconds = 3600.0;

    /** Every field at its default. A "Metronome" item also gets its click track on and
        plays once, stopping when its key is pressed again. */
    explicit PlayPlanAction (int actionType);
    PlayPlanAction (const PlayPlanAction&) = default;
    PlayPlanAction& operator= (const PlayPlanAction&) = default;
    ~PlayPlanAction() override = default;

    /** The label of an action type; empty for a number that is no action type. */
    static juce::String getActionTypeName (int actionType);

    /** The item editor's label of a play mode; empty for 0 and unknown numbers. */
    static juce::String getPlayModeName (int playMode);

    /** The play modes in the order the item editor lists them. */
    static constexpr std::array<int, 5> playModeListOrder { PlayOnce, PlayOnceToggle, PlayOnceWhileHeld, LoopToggle, LoopWhileHeld };

    static juce::String getQueueBehaviourName (int queueBehaviour);

    /** Modes whose voices a key release or note-off releases. */
    static bool stopsOnKeyRelease (int playMode) noexcept { return playMode == PlayOnceWhileHeld || playMode == LoopWhileHeld; }
    static bool isLoopMode (int playMode) noexcept { return playMode == LoopWhileHeld || playMode == LoopToggle; }

    /** Modes where firing the trigger again releases a voice that still exists. */
    static bool isToggleMode (int playMode) noexcept { return playMode == LoopToggle || playMode == PlayOnceToggle; }

    /** Groups are numbered 1..14. The editor shows every value below 1 as "none", so
        execution must treat those as no group as well: a stored 0 is no group. */
    static bool isGroup (int group) noexcept { return group >= 1; }
    bool hasMuteGroup() const noexcept { return isGroup (muteGroup); }
    bool hasTriggerGroup() const noexcept { return isGroup (triggerGroup); }

    /** The group lists of the item editor: id 1 "none", ids 2..15 the groups 1..14. */
    static int groupToListId (int group) noexcept { return isGroup (group) ? group + 1 : 1; }
    static int listIdToGroup (int listId) noexcept { return listId > 1 ? listId - 1 : noGroup; }

    /** 10^(volume / 20), 0 when silent. */
    double getGain() const noexcept;

    juce::Identifier getName() const override;

    int atype;
    int codeNum = -1;                            ///< unique id of the pool file played; -1 none
    int playMode = NoPlayMode;
    int queueBehaviour = StandardQueueBehaviour; ///< stored and edited; playback ignores it
    double volume = 0.0;                         ///< dB
    bool volumeIsMinusInfinity = false;
    double attackTime = 0.0;                     ///< seconds
    double releaseTime = 0.0;                    ///< seconds
    double pitch = 1.0;                          ///< playback-rate factor
    double pan = 0.0;                            ///< -1 left .. 1 right
    double startPosition = 0.0;                  ///< fraction of the file
    double endPosition = 1.0;                    ///< fraction of the file
    MetroNomeInfo metronome;
    double preDelay = 0.0;                       ///< seconds
    juce::String textDesc;
    int muteGroup = noGroup;
    int triggerGroup = noGroup;
    int triggerQueueID = -1;
    MidiNote midiNote;
    double xFadeTime = 0.0;                      ///< seconds of the loop cross-fade
    bool xFadeConstantPower = false;
    int internalIdentChannelNumber = 0;          ///< kept with the item; nothing reads it
    double highPassFrequency = 0.0;              ///< control value 0..1, 0 = off
    double lowPassFrequency = 1.0;               ///< control value 0..1, 1 = open
    ChannelMixerArray<float> routing { 0 };      ///< file channels (rows) to outputs (columns)

protected:
    void store() override;
    void restore() override;
};
} // namespace VxLib
