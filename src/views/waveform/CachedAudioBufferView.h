#pragma once

#include "engine/pool/CachedAudioBuffer.h"
#include "skins/SkinColourReference.h"
#include "views/waveform/ZoomableWaveformViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Draws one part of a cached audio file: its peaks in the colour that tells whether the
    part's samples are in memory, finer peaks made from the samples for the paint when the
    view is more than twice as dense as the stored peaks, a lens per channel while the part
    has no peaks yet, and yellow once the part is gone.

    It repaints on every change message of the part (loaded, peaks built, evicted).
    Threads: message thread. It reads the part only under the part's read lock, which the
    pool thread holds for writing only while it swaps data in or out, so a paint waits at
    most for such a swap.
*/
class CachedAudioPartView : public juce::Component,
                            public juce::ChangeListener
{
public:
    CachedAudioPartView (juce::Colour ramColour, juce::Colour notInRamColour, float gain, CachedAudioPart& part);
    ~CachedAudioPartView() override;

    void paint (juce::Graphics& g) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The part, or null once it is gone. */
    CachedAudioPart* getPart() const noexcept { return part.get(); }

    juce::Colour getRamColour() const noexcept { return ramColour; }
    juce::Colour getNotInRamColour() const noexcept { return notInRamColour; }

    /** Colour of a part that vanished without a rebuild of its buffer's view. */
    static constexpr juce::uint32 vanishedPartColour = 0xffffff00;

private:
    void paintLens (juce::Graphics& g, int numChannels) const;

    const juce::Colour ramColour;
    const juce::Colour notInRamColour;
    const float gain;
    DeletionSafePointer<CachedAudioPart> part;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CachedAudioPartView)
};

/** The bottom view of a waveform stack: paints the background and lays one
    CachedAudioPartView per part of a pool item's buffer over the visible range.

    Every change message of the buffer rebuilds the part views (they copy the skin colours
    then, so a skin change reaches them at the next rebuild; the background follows at
    once). A buffer that is destroyed leaves the background only.

    Threads: message thread. The part list is read under the buffer's lock, each part under
    its read lock (buffer lock first).
*/
class CachedAudioBufferView : public juce::Component,
                              public juce::ChangeListener,
                              public ZoomableWaveformViewModel
{
public:
    CachedAudioBufferView (int poolItemId, CachedAudioBuffer& buffer, const SkinColourReference& background,
                           const SkinColourReference& ram, const SkinColourReference& notInRam);
    ~CachedAudioBufferView() override;

    int getPoolItemId() const noexcept { return poolItemId; }
    int getTotalLength() const noexcept { return totalLength; }
    int getNumPartViews() const noexcept { return partViews.size(); }
    CachedAudioPartView* getPartView (int index) const noexcept { return partViews[index]; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void visibleRangeChanged() override;

private:
    void rebuildPartViews();
    void layOutPartViews();

    int totalLength = 0;
    const int poolItemId;
    juce::OwnedArray<CachedAudioPartView> partViews;
    DeletionSafePointer<CachedAudioBuffer> buffer;
    SkinColourReference backgroundColour;
    SkinColourReference ramColour;
    SkinColourReference notInRamColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CachedAudioBufferView)
};
} // namespace VxLib
