/*
 * Builds and updates the stack of views that pictures one item over its pool file. showItem()
 * rebuilds the stack only when the buffer view belongs to another pool item, then turns the item's
 * start, end and times into cue point positions. The cue layer owns the cue points; this class
 * holds safe pointers and indices into the layer's list, so both must be reset whenever the layer
 * is replaced or the views are cleared. showPlayPositions() appends its markers after the fixed
 * cue points and relies on fixedCuePointCount to tell the two groups apart.
 */
#include "views/waveform/PlayPlanActionAssociatedWaveformViewContainerAndLocaters.h"

#include "views/waveform/CachedAudioBufferView.h"

namespace VxLib
{
namespace
{
constexpr juce::uint32 crossFadeHandleColour = 0x80800080;
constexpr juce::uint32 fadeHandleColour = 0x8000adff;
constexpr juce::uint32 locatorColour = 0xffff0000;
// The fills have a low alpha (0x33 is 51 of 255, or 20%), so the waveform in the view below shows
// through, while the lines are opaque.
constexpr juce::uint32 fadeFill = 0x3300adff;
constexpr juce::uint32 fadeLine = 0xff00adff;
constexpr juce::uint32 crossFadeFill = 0x54800080;
constexpr juce::uint32 crossFadeLine = 0xffa448a4;
constexpr juce::uint32 transparent = 0x00000000;
constexpr int handleHeight = 20;
} // namespace

PlayPlanActionAssociatedWaveformViewContainerAndLocaters::~PlayPlanActionAssociatedWaveformViewContainerAndLocaters()
{
    forgetCuePoints();
}

int PlayPlanActionAssociatedWaveformViewContainerAndLocaters::poolIdOf (const PlayPlanAction& item) noexcept
{
    return item.atype == PlayPlanAction::PlaySampleAction ? item.codeNum : -1;
}

CuePoint::Style PlayPlanActionAssociatedWaveformViewContainerAndLocaters::playPositionMarkerStyle()
{
    CuePoint::Style style;
    style.name = {};
    style.colour = 0xffffffff;
    style.triangleMarker = true;
    style.handleWidth = 11;
    style.handleHeight = 7;
    style.labelPlacement = CuePoint::centredOnLine;
    style.outlinedLine = true;
    style.handleAtTop = true;
    style.drawsLine = true;
    return style;
}

CachedAudioBufferView* PlayPlanActionAssociatedWaveformViewContainerAndLocaters::getBufferView() const noexcept
{
    // getView() returns null for a place that does not exist and dynamic_cast passes null on, so
    // an empty stack gives null here without a separate check.
    return dynamic_cast<CachedAudioBufferView*> (getView (0));
}

CuePointsAndFadesContainer* PlayPlanActionAssociatedWaveformViewContainerAndLocaters::getCueLayer() const noexcept
{
    return dynamic_cast<CuePointsAndFadesContainer*> (getView (2));
}

// Resets pointers, indices and count together. An index of -1 makes moveCuePoint() return early,
// and the count has to start at 0 again because createCuePoint() only increments it.
void PlayPlanActionAssociatedWaveformViewContainerAndLocaters::forgetCuePoints()
{
    crossFadeStartHandle = nullptr;
    crossFadeEndHandle = nullptr;
    fadeInHandle = nullptr;
    fadeOutHandle = nullptr;
    leftLocator = nullptr;
    rightLocator = nullptr;
    fixedCuePointCount = 0;
    leftLocatorIndex = rightLocatorIndex = crossFadeStartIndex = crossFadeEndIndex = fadeInIndex = fadeOutIndex = -1;
}

//==============================================================================
void PlayPlanActionAssociatedWaveformViewContainerAndLocaters::showItem (AudioPool& pool, const PlayPlanAction& item,
                                                                          const SkinColourReference& background,
                                                                          const SkinColourReference& ram,
                                                                          const SkinColourReference& notInRam,
                                                                          juce::ChangeListener* cueListener)
{
    const int poolId = poolIdOf (item);
    auto* bufferView = getBufferView();

    // An emptied view has no buffer view, so the next call always takes the rebuild path, even for
    // the same item.
    if (getNumViews() == 0 || getView (0) == nullptr || bufferView == nullptr || bufferView->getPoolItemId() != poolId)
        rebuildForItem (pool, item, background, ram, notInRam, cueListener);

    // Needed after a rebuild as well, because rebuildForItem() creates the cue points without
    // giving them the item's values. If the rebuild emptied the view, each move finds no layer and
    // does nothing.
    moveCuePointsTo (pool, item);
}

void PlayPlanActionAssociatedWaveformViewContainerAndLocaters::moveCuePoint (int index, const CueReference& reference,
                                                                              double position)
{
    auto* layer = getCueLayer();
    auto* cue = reference.getComponent();

    // The safe pointer turns null when the layer deletes the cue point, and the index is -1 until
    // one has been created; either case ends the call quietly.
    if (layer == nullptr || cue == nullptr || ! juce::isPositiveAndBelow (index, layer->getNumCuePoints()))
        return;

    // The exact comparison leaves a cue point alone when it already stands at the value, so
    // calling showItem() again with unchanged values causes neither a change broadcast nor a new
    // layout.
    if (cue->getCuePosition() != position)
    {
        cue->setCuePosition (position);
        cue->postLayoutRequest();
    }
}

void PlayPlanActionAssociatedWaveformViewContainerAndLocaters::moveCuePointsTo (AudioPool& pool, const PlayPlanAction& item)
{
    const int poolId = poolIdOf (item);
    // Times become fractions of the file as time * rate / length. With a rate of 44100 and a
    // length of 441000 samples, an attack of 0.5 s is 0.05 of the file, so a start at 0.2 puts the
    // fade-in handle at 0.25.
    const double rate = pool.getItemSampleRate (poolId);
    const double length = (double) pool.getItemLengthInSamples (poolId);
    const double s = item.startPosition;
    const double e = item.endPosition;

    // Only the positions shown by the two locators are limited to the file; the calculations below
    // go on with the unlimited s and e.
    moveCuePoint (leftLocatorIndex, leftLocator, juce::jlimit (0.0, 1.0, s));
    moveCuePoint (rightLocatorIndex, rightLocator, juce::jlimit (0.0, 1.0, e));

    // Guards the divisions below. Without a length the times have no fraction, so the cross-fade
    // handles collapse onto start and end, and the fade handles keep their positions.
    if (length <= 0.0)
    {
        moveCuePoint (crossFadeStartIndex, crossFadeStartHandle, s);
        moveCuePoint (crossFadeEndIndex, crossFadeEndHandle, e);
        return;
    }

    // The release is pictured after the end point; positions beyond the file are parked.
    moveCuePoint (fadeInIndex, fadeInHandle, s + item.attackTime * rate / length);
    // Not limited to 1: an end at 0.9 with a release worth 0.2 gives 1.1, which lies past the end
    // of the file.
    moveCuePoint (fadeOutIndex, fadeOutHandle, e + item.releaseTime * rate / length);

    // The cross-fade can be no longer than the item itself or than the audio before its start.
    // With s = 0.1, e = 0.5 and a time worth 0.2, the smallest value is 0.1, so the handles go to
    // 0.0 and 0.4. The outer limit of 0 covers an end that lies before the start.
    const double crossFade = juce::jmax (0.0, juce::jmin (e - s, s, item.xFadeTime * rate / length));
    moveCuePoint (crossFadeStartIndex, crossFadeStartHandle, juce::jmax (0.0, s - crossFade));
    moveCuePoint (crossFadeEndIndex, crossFadeEndHandle, juce::jmax (0.0, e - crossFade));
}

//==============================================================================
void PlayPlanActionAssociatedWaveformViewContainerAndLocaters::rebuildForItem (AudioPool& pool, const PlayPlanAction& item,
                                                                                const SkinColourReference& background,
                                                                                const SkinColourReference& ram,
                                                                                const SkinColourReference& notInRam,
                                                                                juce::ChangeListener* cueListener)
{
    const int poolId = poolIdOf (item);
    CachedAudioBufferView* bufferView = nullptr;

    // The item stays while this (the message) thread does not change the pool's files, so
    // the view is built with no pool lock held: the audio thread never waits for it.
    if (auto* poolItem = pool.getItem (poolId))
    {
        auto& buffer = poolItem->getBuffer();
        bufferView = new CachedAudioBufferView (poolItem->uniqueID, buffer, background, ram, notInRam);
        // The view listens to the buffer from here on. sendChangeMessage() delivers later through
        // the message loop, so the view gets a first callback even if the buffer does not change,
        // and by then it is already in the stack.
        buffer.addChangeListener (bufferView);
        buffer.sendChangeMessage();
    }

    if (bufferView == nullptr)
    {
        // Without a file the view is emptied: the locators of this item must not stand over
        // the waveform of the file shown before.
        forgetCuePoints();
        clearViews();
        return;
    }

    // At least one row, so a channel count of 0 never reaches the fade regions.
    const int rows = juce::jmax (1, pool.getItemNumChannels (poolId));

    // The container takes ownership of each view. The places must be filled in the order 0, 1, 2,
    // because setView() appends when the place is past the end; in an empty stack, setting place 2
    // first would put the cue layer at the bottom.
    setView (bufferView, 0);

    auto* dragger = new WaveformViewContainerDraggingComponent();
    dragger->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setView (dragger, 1);

    auto* layer = new CuePointsAndFadesContainer();
    layer->setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    // Must come before the createCuePoint() calls: a count left over from the previous stack would
    // shift the play-position markers to wrong indices.
    forgetCuePoints();
    setView (layer, 2);

    // All six cue points must exist before the fades are added, since a fade region names its two
    // ends by the indices returned here.
    crossFadeStartIndex = createCuePoint (*layer, crossFadeStartHandle, "X-Fade", crossFadeHandleColour, CuePoint::leftOfLine, 61, false, false, cueListener);
    crossFadeEndIndex = createCuePoint (*layer, crossFadeEndHandle, "X-Fade", crossFadeHandleColour, CuePoint::leftOfLine, 61, false, false, cueListener);
    fadeInIndex = createCuePoint (*layer, fadeInHandle, "Fade-In", fadeHandleColour, CuePoint::rightOfLine, 81, false, true, cueListener);
    fadeOutIndex = createCuePoint (*layer, fadeOutHandle, "Fade-Out", fadeHandleColour, CuePoint::rightOfLine, 81, false, false, cueListener);
    leftLocatorIndex = createCuePoint (*layer, leftLocator, "L", locatorColour, CuePoint::rightOfLine, 31, true, true, cueListener);
    rightLocatorIndex = createCuePoint (*layer, rightLocator, "R", locatorColour, CuePoint::leftOfLine, 31, true, true, cueListener);

    const bool constantPower = item.xFadeConstantPower;
    const int curveIn = constantPower ? CuePointsAndFadesContainer::equalPowerRising : CuePointsAndFadesContainer::linearCurve;
    const int curveOut = constantPower ? CuePointsAndFadesContainer::equalPowerFalling : CuePointsAndFadesContainer::linearCurve;
    // A linear fade-out falls because its gains run from 1 to 0. The equal-power one uses a
    // falling curve type instead, so its gains run from 0 to 1 like those of the rising curve.
    const double outFrom = constantPower ? 0.0 : 1.0;
    const double outTo = constantPower ? 1.0 : 0.0;
    const int linear = CuePointsAndFadesContainer::linearCurve;

    // In order: attack, release, the level stretch between them, then the rising halves of the
    // cross-fade before the start and before the end.
    layer->addFade (leftLocatorIndex, fadeInIndex, linear, fadeFill, fadeLine, 0.0, 1.0, rows);
    layer->addFade (rightLocatorIndex, fadeOutIndex, linear, fadeFill, fadeLine, 1.0, 0.0, rows);
    layer->addFade (fadeInIndex, rightLocatorIndex, linear, fadeFill, fadeLine, 1.0, 1.0, rows);
    layer->addFade (crossFadeStartIndex, leftLocatorIndex, curveIn, crossFadeFill, crossFadeLine, 0.0, 1.0, rows);
    layer->addFade (crossFadeEndIndex, rightLocatorIndex, curveIn, crossFadeFill, crossFadeLine, 0.0, 1.0, rows);
    // The falling halves span the same cue points as the rising ones, so they get a transparent
    // fill and add only a line; a second fill would darken the region.
    layer->addFade (crossFadeStartIndex, leftLocatorIndex, curveOut, transparent, crossFadeLine, outFrom, outTo, rows);
    layer->addFade (crossFadeEndIndex, rightLocatorIndex, curveOut, transparent, crossFadeLine, outFrom, outTo, rows);

    // Shows the whole file: slider value 0 stands for the length 0.0001^0 = 1. Both controls are
    // set so that they agree when their asynchronous notifications reach the container.
    getScrollBar().setCurrentRange (0.0, 1.0, juce::sendNotificationAsync);
    getZoomSlider().setValue (0.0, juce::sendNotificationAsync);
}

int PlayPlanActionAssociatedWaveformViewContainerAndLocaters::createCuePoint (CuePointsAndFadesContainer& layer,
                                                                              CueReference& reference,
                                                                              const juce::String& name, juce::uint32 colour,
                                                                              int placement, int handleWidth,
                                                                              bool handleAtTop, bool drawsLine,
                                                                              juce::ChangeListener* cueListener)
{
    auto* cue = new CuePoint (name, colour, false, handleWidth, handleHeight, -1.0, placement, false, -1, handleAtTop, drawsLine);
    // The reference only observes the cue point; ownership goes to the layer in addCuePoint()
    // below.
    reference = cue;

    if (cueListener != nullptr)
        cue->addChangeListener (cueListener);

    ++fixedCuePointCount;
    return layer.addCuePoint (cue);
}

//==============================================================================
void PlayPlanActionAssociatedWaveformViewContainerAndLocaters::showPlayPositions (const PlayPositionTick& tick)
{
    struct Marker
    {
        double position;
        juce::int64 identity;
    };

    std::vector<Marker> markers;

    // Without a selected item the list stays empty, and the removal at the end then deletes every
    // marker.
    if (tick.selectedSampleItemId != -1)
        for (const auto& voice : tick.voices)
            if (voice.itemId == tick.selectedSampleItemId)
                markers.push_back ({ (double) voice.progress, voice.serial });

    auto* layer = getNumViews() > 2 ? getCueLayer() : nullptr;

    if (layer == nullptr)
        return;

    for (size_t i = 0; i < markers.size(); ++i)
    {
        // Markers are matched to voices by order, not by identity. With six fixed cue points,
        // three voices use indices 6, 7 and 8.
        const int index = fixedCuePointCount + (int) i;

        if (auto* marker = layer->getCuePoint (index))
        {
            const double position = juce::jlimit (0.0, 1.0, markers[i].position);

            // The tag is compared too, because a marker may pass to another voice when an earlier
            // one ends, and that voice can happen to be at the same position.
            if (position != marker->getCuePosition() || markers[i].identity != marker->getTag())
            {
                marker->setCuePosition (position);
                marker->setTag (markers[i].identity);
                marker->postLayoutRequest();
            }
        }
        else
        {
            auto* newMarker = new CuePoint (playPositionMarkerStyle(), markers[i].position, markers[i].identity);

            if (tick.markerListener != nullptr)
                newMarker->addChangeListener (tick.markerListener);

            layer->addCuePoint (newMarker);
        }
    }

    // Drops the surplus from the end. When one of three voices stops, the markers at 6 and 7 have
    // already taken over the remaining voices and the one at 8 is deleted.
    layer->removeCuePointsFrom (fixedCuePointCount + (int) markers.size());
}
} // namespace VxLib
