/*
 * Turns the per-column decibel levels of one analysis result into shapes in pixel coordinates.
 * buildGeometry makes the contour, hold and RMS curves and then calls buildAreas, which splits
 * each column into stacked bands, one list per combination of channels. The level buffers must
 * already be filled for the output's width. areaRects is scratch storage kept between calls, while
 * the finished shapes go into the Output.
 */
#include "analyser/AnalyzerLimits.h"
#include "analyser/SpectrumAnalyzerAbstract.h"

#include <array>
#include <cmath>

// The drawing geometry of one Output: lines along the column levels, filled areas per set
// of channels, their merging and shading. Computed on the analyser thread so that the
// display only draws.
namespace VxLib
{
namespace
{
juce::Path lineAlong (const float* levels, int width, float height, float minDb, float dbRange)
{
    // Maps minDb to the bottom edge and minDb + dbRange to y = 0. With height 300, minDb -90 and
    // range 90, -30 dB lands at y = 100. Lower levels stop 1 dB below the bottom, so even minus
    // infinity gives a finite point.
    const auto y = [=] (float level) { return height - std::max (level - minDb, -1.0f) / dbRange * height; };
    juce::Path path;
    path.preallocateSpace (3 * width + 3);
    // Reads levels[0] unconditionally, so callers must ensure that width is at least 1.
    path.startNewSubPath (0.0f, y (levels[0]));

    for (int i = 1; i < width; ++i)
        path.lineTo ((float) i, y (levels[i]));

    return path;
}

std::vector<juce::Path> linesAlong (const juce::AudioBuffer<float>& rows, int width, float height, float minDb, float dbRange)
{
    std::vector<juce::Path> paths;

    if (width > 0 && rows.getNumSamples() >= width)
        for (int ch = 0; ch < rows.getNumChannels(); ++ch)
            paths.push_back (lineAlong (rows.getReadPointer (ch), width, height, minDb, dbRange));

    return paths;
}

// Folds each rectangle that continues the last kept one (touching it, at the same height)
// into it; the folded ones stay in the list with no size. Columns without a rectangle
// between two equal ones keep them apart.
void mergeRuns (std::vector<juce::Rectangle<float>>& list)
{
    juce::Rectangle<float>* kept = nullptr;

    for (auto& r : list)
    {
        // Exact comparison is enough for x, as columns sit at whole numbers. Three equal columns
        // at x = 4, 5 and 6 become one rectangle of width 3.
        if (kept != nullptr && r.getX() == kept->getRight() && r.getY() == kept->getY() && r.getHeight() == kept->getHeight())
        {
            kept->setWidth (kept->getWidth() + r.getWidth());
            r.setSize (0.0f, 0.0f);
        }
        else
        {
            kept = &r;
        }
    }
}
} // namespace

void SpectrumAnalyzerAbstract::buildAreas (Output& output)
{
    const int channels = columnLevels.getNumChannels();

    if (channels <= 0)
        return;

    const float height = (float) output.height;
    const int columns = juce::jmin (columnLevels.getNumSamples(), output.width);
    // A list's index is a bit mask of channels, so two channels need masks 0 to 3. Mask 0 stays
    // empty, and each further channel doubles the count.
    const size_t numMasks = (size_t) 1 << channels;
    output.areas.clear();
    output.areas.resize (numMasks);

    if (areaRects.size() < numMasks)
        areaRects.resize (numMasks);

    // Clearing keeps each vector's capacity, so later blocks can refill the lists without
    // allocating again.
    for (size_t m = 0; m < numMasks; ++m)
        areaRects[m].clear();

    std::array<std::pair<float, int>, AnalyzerLimits::maxChannels> sorted;
    const int n = juce::jmin (channels, AnalyzerLimits::maxChannels);

    for (int x = 0; x < columns; ++x)
    {
        for (int k = 0; k < n; ++k)
            sorted[(size_t) k] = { columnLevels.getSample (k, x), 1 << k };

        // Descending by level, insertion sort on at most 16 entries.
        for (int i = 1; i < n; ++i)
        {
            const auto item = sorted[(size_t) i];
            int j = i;

            for (; j > 0 && sorted[(size_t) j - 1].first < item.first; --j)
                sorted[(size_t) j] = sorted[(size_t) j - 1];

            sorted[(size_t) j] = item;
        }

        const auto yOf = [&] (int i) { return height - std::max (sorted[(size_t) i].first - minDb, 0.0f) / dbRange * height; };
        int mask = 0;
        float y = yOf (0);

        // Walks down the column, adding a channel where its level begins. With height 300, minDb
        // -90 and range 90, channel 0 at -30 dB and channel 1 at -60 dB give mask 1 from y = 100
        // to 200 and mask 3 from 200 to 300.
        for (int i = 0; i < n; ++i)
        {
            mask += sorted[(size_t) i].second;
            const float next = i + 1 < n ? yOf (i + 1) : height;
            const float h = next - y;

            // Channels at or below minDb sit at y = height and add no band; an infinite or NaN
            // level is also kept out of the lists.
            if (y < height && std::isfinite (y) && h + 1.0f > 0.0f)
            {
                auto& list = areaRects[(size_t) mask];

                if (list.empty())
                    list.reserve ((size_t) (output.width + output.width / 2));

                // The extra pixel makes each band overlap the one below it. Channels at equal
                // levels therefore still leave a strip one pixel high for the smaller mask.
                list.push_back ({ (float) x, y, 1.0f, h + 1.0f });
            }

            y = next;
        }
    }

    const bool merge = smoothing == 0.0f && smoothingAvg == 0.0f;

    for (size_t m = 0; m < numMasks; ++m)
    {
        if (merge)
            mergeRuns (areaRects[m]);

        auto& list = output.areas[m];
        list.ensureStorageAllocated ((int) areaRects[m].size());

        for (const auto& r : areaRects[m])
            list.addWithoutMerging (r);
    }

    if (threeDShading)
    {
        output.shadeAreas1.assign (output.areas.size(), {});
        output.shadeAreas2.assign (output.areas.size(), {});
        output.shadeAreas3.assign (output.areas.size(), {});

        for (size_t m = 0; m < output.areas.size(); ++m)
        {
            for (const auto& r : output.areas[m])
            {
                if (r.getWidth() <= 0.0f)
                    continue;

                // Three strips of 1.5 pixels are stacked directly above the band's top edge: for a
                // band at y = 100 they start at 95.5, 97 and 98.5.
                output.shadeAreas1[m].addWithoutMerging ({ r.getX(), r.getY() - 4.5f, r.getWidth(), 1.5f });
                output.shadeAreas2[m].addWithoutMerging ({ r.getX(), r.getY() - 3.0f, r.getWidth(), 1.5f });
                output.shadeAreas3[m].addWithoutMerging ({ r.getX(), r.getY() - 1.5f, r.getWidth(), 1.5f });
            }
        }
    }
}

void SpectrumAnalyzerAbstract::buildGeometry (Output& output)
{
    const int width = output.width;
    const float height = (float) output.height;

    output.contours.clear();

    if (showContour)
        output.contours = linesAlong (columnLevels, width, height, minDb, dbRange);

    // Only the first hold row is drawn. lineAlong checks no sizes itself, so the row must be known
    // to exist and to cover the width.
    if (holdOn && width > 0 && holdColumnLevels.getNumChannels() > 0 && holdColumnLevels.getNumSamples() >= width)
        output.holdCurve = lineAlong (holdColumnLevels.getReadPointer (0), width, height, minDb, dbRange);

    if (rmsActive)
        output.rmsCurves = linesAlong (rmsColumnLevels, width, height, minDb, dbRange);

    buildAreas (output);
}
} // namespace VxLib
