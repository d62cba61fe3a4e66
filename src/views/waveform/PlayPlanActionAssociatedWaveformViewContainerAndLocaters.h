#pragma once

#include "engine/pool/AudioPool.h"
#include "model/PlayPlanAction.h"
#include "skins/SkinColourReference.h"
#include "views/waveform/CuePointsAndFadesContainer.h"
#include "views/waveform/WaveformViewContainer.h"

#include <vector>

namespace VxLib
{
class CachedAudioBufferView;

/** What the main editor's refresh tick hands the waveform view for the play-position
    markers: the pool item id of the one selected "Play sample" item (-1 when the
    selection is not exactly one such item), the tick's voice snapshot and the listener
    that new markers report drags to. */
struct PlayPositionTick
{
    int selectedSampleItemId = -1;
    const std::vector<AudioPool::PlayingVoiceInfo>& voices;
    juce::ChangeListener* markerListener = nullptr;
};

/** The waveform area of the item property editor: a WaveformViewContainer bound to one
    item. For a "Play sample" item it stacks the item's pool file (buffer view), the
    zoom-and-pan drag layer and a cue layer with six cue points for the item's start and
    end ("L", "R"), the ends of its attack and release ("Fade-In", "Fade-Out") and the
    starts of its loop cross-fade before the start and the end (two "X-Fade"), with seven
    fade regions picturing attack, sustain, release and the cross-fade. Play-position
    markers of the sounding voices follow the cue points.

    Showing another item of the same file keeps the stack, the zoom and the markers;
    another file rebuilds the stack and shows the whole file; an item without a file in
    the pool empties the view, so no other file's waveform lies under its values.

    Threads: message thread only. The pool item is looked up under the pool lock.
*/
class PlayPlanActionAssociatedWaveformViewContainerAndLocaters : public WaveformViewContainer
{
public:
    PlayPlanActionAssociatedWaveformViewContainerAndLocaters() = default;
    ~PlayPlanActionAssociatedWaveformViewContainerAndLocaters() override;

    /** Rebuilds the stack when the item's file is not the one shown, then moves the six cue
        points to the item's values. `cueListener` is registered with every new cue point. */
    void showItem (AudioPool& pool, const PlayPlanAction& item, const SkinColourReference& background,
                   const SkinColourReference& ram, const SkinColourReference& notInRam,
                   juce::ChangeListener* cueListener);

    /** Replaces the stack for the item's pool file; empties the view when the file is not
        in the pool. */
    void rebuildForItem (AudioPool& pool, const PlayPlanAction& item, const SkinColourReference& background,
                         const SkinColourReference& ram, const SkinColourReference& notInRam,
                         juce::ChangeListener* cueListener);

    /** One tick of the play-position markers: one white marker per voice of the selected
        item's file, after the six cue points, at the voice's play position; markers of
        voices that ended are deleted. Does nothing without a cue layer. */
    void showPlayPositions (const PlayPositionTick& tick);

    /** The buffer view at the bottom of the stack, or null. */
    CachedAudioBufferView* getBufferView() const noexcept;

    /** The cue layer at the top of the stack, or null. */
    CuePointsAndFadesContainer* getCueLayer() const noexcept;

    int getFixedCuePointCount() const noexcept { return fixedCuePointCount; }

    CuePoint* getCrossFadeStartHandle() const noexcept { return crossFadeStartHandle.getComponent(); }
    CuePoint* getCrossFadeEndHandle() const noexcept { return crossFadeEndHandle.getComponent(); }
    CuePoint* getFadeInHandle() const noexcept { return fadeInHandle.getComponent(); }
    CuePoint* getFadeOutHandle() const noexcept { return fadeOutHandle.getComponent(); }
    CuePoint* getLeftLocator() const noexcept { return leftLocator.getComponent(); }
    CuePoint* getRightLocator() const noexcept { return rightLocator.getComponent(); }

    /** The pool item id an item shows: its codeNum for "Play sample", else -1. */
    static int poolIdOf (const PlayPlanAction& item) noexcept;

    /** The cue point style of the play-position markers. */
    static CuePoint::Style playPositionMarkerStyle();

private:
    using CueReference = juce::Component::SafePointer<CuePoint>;

    int createCuePoint (CuePointsAndFadesContainer& layer, CueReference& reference, const juce::String& name,
                        juce::uint32 colour, int placement, int handleWidth, bool handleAtTop, bool drawsLine,
                        juce::ChangeListener* cueListener);
    void moveCuePointsTo (AudioPool& pool, const PlayPlanAction& item);
    void moveCuePoint (int index, const CueReference& reference, double position);
    void forgetCuePoints();

    CueReference crossFadeStartHandle, crossFadeEndHandle, fadeInHandle, fadeOutHandle, leftLocator, rightLocator;
    int fixedCuePointCount = 0;
    int leftLocatorIndex = -1, rightLocatorIndex = -1, crossFadeStartIndex = -1, crossFadeEndIndex = -1,
        fadeInIndex = -1, fadeOutIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayPlanActionAssociatedWaveformViewContainerAndLocaters)
};
} // namespace VxLib
