/*
 * Shows a pool item's buffer as one child view per part, laid side by side over the visible
 * stretch of the file. A buffer change runs rebuildPartViews, which discards the old part views,
 * registers each new one with its part and lays them out; a new size or visible range just lays
 * them out again. Each part view repaints by itself when its part reports a change.
 */
#include "views/waveform/CachedAudioBufferView.h"

#include "views/waveform/WaveformViewContainer.h"

namespace VxLib
{
CachedAudioPartView::CachedAudioPartView (juce::Colour ram, juce::Colour notInRam, float verticalGain, CachedAudioPart& p)
    : ramColour (ram), notInRamColour (notInRam), gain (verticalGain), part (p)
{
    setInterceptsMouseClicks (false, false);
}

CachedAudioPartView::~CachedAudioPartView()
{
    if (auto* p = part.get())
        p->removeChangeListener (this);
}

void CachedAudioPartView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void CachedAudioPartView::paint (juce::Graphics& g)
{
    auto* p = part.get();

    if (p == nullptr)
    {
        g.fillAll (juce::Colour (vanishedPartColour));
        return;
    }

    const int width = getWidth();
    const int height = getHeight();
    // Held until the method returns, since the sample and peak pointers read below are still in
    // use by the drawing at the end.
    const ScopedPartReadLock lock (p->getLock());
    const auto* data = p->getData();
    g.setColour (data != nullptr ? ramColour : notInRamColour);

    const auto* peaks = p->getPeakData();

    if (peaks != nullptr && peaks->getNumChannels() > 0 && peaks->getNumPeaks (0) > 0)
    {
        const int storedPoints = peaks->getNumPeaks (0);

        // Stored peaks at least half as dense as the pixels are enough; finer ones are made
        // from the samples for this paint only, and only while the samples are in memory.
        if (2 * storedPoints > width || data == nullptr)
        {
            // With 300 stored points, a view up to 599 pixels wide is drawn from them; from 600 on
            // the samples are used if they are there.
            peaks->drawWaveform (g, width, height, gain);
        }
        else
        {
            // 88200 samples over 400 pixels give 220 samples per point. With more pixels than
            // samples the division gives 0, which is raised to 1.
            const int samplesPerPoint = juce::jmax (1, data->getNumSamples() / juce::jmax (1, width));
            const PartPeakData finer (*data, samplesPerPoint, &p->getMemoryStatus());
            finer.drawWaveform (g, width, height, gain);
        }
    }
    else if (p->numChannels > 0 && width > 0)
    {
        paintLens (g, p->numChannels);
    }
}

void CachedAudioPartView::paintLens (juce::Graphics& g, int numChannels) const
{
    const int width = getWidth();
    const int height = getHeight();
    const int rowHeight = height / numChannels;
    juce::RectangleList<float> bars;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto centre = (float) (int) (((double) channel + 0.5) * (double) height / (double) numChannels);

        for (int x = 0; x < width; ++x)
        {
            const double t = (double) x / (double) width;
            double k = t <= 0.5 ? t : 1.0 - t;
            // The half height grows with the square of the distance to the nearer end: in a row
            // 100 pixels high the middle gets 0.5 x 0.5 x 100 = 25 above and below the centre.
            k = k * k * (double) rowHeight;

            if (k > 0.0)
                bars.addWithoutMerging ({ (float) x, centre - (float) k, 1.0f, 2.0f * (float) k });
        }
    }

    g.fillRectList (bars);
}

//==============================================================================
CachedAudioBufferView::CachedAudioBufferView (int itemId, CachedAudioBuffer& b, const SkinColourReference& background,
                                              const SkinColourReference& ram, const SkinColourReference& notInRam)
    : poolItemId (itemId), buffer (b), backgroundColour (background), ramColour (ram), notInRamColour (notInRam)
{
    setOpaque (true);
}

CachedAudioBufferView::~CachedAudioBufferView()
{
    if (auto* b = buffer.get())
        b->removeChangeListener (this);

    partViews.clear();
}

void CachedAudioBufferView::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour.getColour());
}

void CachedAudioBufferView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildPartViews();
}

void CachedAudioBufferView::rebuildPartViews()
{
    partViews.clear();
    auto* b = buffer.get();

    if (b == nullptr)
        return;

    {
        const juce::ScopedLock sl (b->getLock());

        for (int i = 0; i < b->getNumParts(); ++i)
        {
            auto* p = b->getPart (i);

            if (p == nullptr)
                continue;

            const ScopedPartReadLock lock (p->getLock());
            auto* view = new CachedAudioPartView (ramColour.getColour(), notInRamColour.getColour(), 1.0f, *p);
            p->addChangeListener (view);
            // Delivered later on the message loop, after both locks are released; the new view
            // repaints then.
            p->sendChangeMessage();
            partViews.add (view);
        }

        totalLength = b->getLengthInSamples();
    }

    for (auto* view : partViews)
        addAndMakeVisible (view);

    // Called directly because JUCE calls resized only when the size changes, and the new views
    // have empty bounds until they are laid out.
    resized();
}

void CachedAudioBufferView::resized()
{
    layOutPartViews();
}

void CachedAudioBufferView::visibleRangeChanged()
{
    layOutPartViews();
}

void CachedAudioBufferView::layOutPartViews()
{
    // Zero until a rebuild has read a length; the divisions below need it positive.
    if (totalLength <= 0)
        return;

    const int width = getWidth();
    const int height = getHeight();
    const auto window = getVisibleWindow (*this);
    const int fileWidth = window.fileWidth (width);
    const int offset = window.offset (fileWidth);

    for (auto* view : partViews)
    {
        juce::int64 first = 0, length = 0;

        if (auto* p = view->getPart())
        {
            first = p->startSample;
            length = p->numSamples;
        }

        // Both edges come from the same formula, so adjoining parts meet without a gap. With 1000
        // samples in total, a file width of 2000 and an offset of 500, samples 250 to 500 run from
        // column 0 to 500.
        const int right = (int) ((double) (first + length) / (double) totalLength * (double) fileWidth) - offset;
        const int left = (int) ((double) first / (double) totalLength * (double) fileWidth) - offset;

        if (right <= 0 || left >= width)
            view->setBounds (-5, -5, 1, 1);
        else
            view->setBounds (left, 0, right - left, height);
    }
}
} // namespace VxLib
