/*
 * Works out where a spectrum peak's label sits, which label lies under the mouse, and what its two
 * lines of text say. A peak's natural-log frequency and its dB level are mapped linearly to a
 * pixel, and the hit test goes through that same mapping. The peak list is read under the
 * renderer's main lock.
 */
#include "analyser/SpectrumAnalyzerThread.h"
#include "analyser/display/SpectrumDisplayRenderer.h"

#include <cmath>
#include <limits>

namespace VxLib
{
namespace
{
constexpr double semitonesBelowA0 = 57.376316;  // 12 log2 (27.5)
const char* const noteNames[] = { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#" };

// A pixel from a real value; values no int holds (and not-a-number) land just past the edges.
int toPixel (double value) noexcept
{
    constexpr double limit = 1.0e8;

    // The negated comparison is also true for not-a-number, which would otherwise reach the cast
    // to int, where the result is undefined.
    if (! (value > -limit))
        return (int) -limit;

    return value < limit ? (int) value : (int) limit;
}
} // namespace

juce::Rectangle<int> PeakFrequencyMarkers::getMarkerLabelBounds (int w, int h, const Peak& marker, const DisplayTransformer& t) const
{
    const auto header = renderer.getHeader();
    const float minDb = header.minDb, maxDb = header.maxDb;
    const juce::ScopedLock ml (renderer.mainLock);
    const double lnSpan = (double) t.lnMaxHz - (double) t.lnMinHz;
    const int x = lnSpan > 0.0 ? toPixel ((double) t.width * ((double) marker.lnFrequency - (double) t.lnMinHz) / lnSpan) : 0;
    const double dbSpan = (double) maxDb - (double) minDb;
    const int y = h - (dbSpan != 0.0 ? toPixel ((double) h * ((double) marker.levelDb - (double) minDb) / dbSpan) : 0);

    // The label starts 19 pixels left of the peak, with the peak first clamped to 0..w: for w =
    // 800, x = 900 gives 781 and x = -5 gives -19.
    const int left = x < 0 ? -19 : juce::jmin (x, w) - 19;
    // The label's top is 27 pixels above the peak but not above the display: y = 100 gives 73, y =
    // 20 gives 0.
    const int top = y < 28 ? 0 : y - 27;
    return { left, top, labelWidth, labelHeight };
}

bool PeakFrequencyMarkers::findMarkerAt (int w, int h, juce::Point<int> position, float& lnFrequency, float& levelDb) const
{
    const auto header = renderer.getHeader();
    const float minDb = header.minDb, maxDb = header.maxDb;
    // getMarkerLabelBounds takes this lock again for each peak, which works because a
    // juce::CriticalSection is re-entrant.
    const juce::ScopedLock ml (renderer.mainLock);
    auto* thread = renderer.getAnalyzerThread();

    // Labels are drawn only while the analysis runs and the range is not empty, and none
    // survive a reset its drawing thread has not carried out yet.
    if (thread == nullptr || ! thread->isAnalysing() || maxDb - minDb == 0.0f || renderer.isResetPending())
        return false;

    const auto transformer = thread->getDisplayTransformer();

    // Searched from the back, so where labels overlap the peak stored last wins. The two outputs
    // are written only on a hit.
    for (auto it = peaks.rbegin(); it != peaks.rend(); ++it)
    {
        if (it->lnFrequency < 0.0f || it->levelDb <= minDb)
            continue;

        if (getMarkerLabelBounds (w, h, *it, transformer).contains (position))
        {
            lnFrequency = it->lnFrequency;
            levelDb = it->levelDb;
            return true;
        }
    }

    return false;
}

bool PeakFrequencyMarkers::findMarkerAt (int w, int h, const juce::MouseEvent& event, float& lnFrequency, float& levelDb) const
{
    return findMarkerAt (w, h, event.getPosition(), lnFrequency, levelDb);
}

std::pair<juce::String, juce::String> PeakFrequencyMarkers::getLabelTexts (float lnFrequency)
{
    const double f = std::exp ((double) lnFrequency);
    juce::String line1 = f < 1000.0 ? juce::String ((int) (f + 0.5)) + "Hz" : juce::String (f / 1000.0, 2) + "kHz";

    // Semitones above A0. For 440 Hz this is 48, and 48 % 12 = 0 selects "A"; 450 Hz gives about
    // 48.39, shown as A with +39 cents.
    const double s = 12.0 * (double) lnFrequency / std::log (2.0) - semitonesBelowA0;
    const int n = (int) (s + 0.5);
    const int remainder = n % 12;
    // Below A0 the remainder can be negative; the name then stays empty instead of indexing before
    // the array.
    juce::String line2 = remainder >= 0 ? juce::String (noteNames[remainder]) : juce::String();
    line2 << " ";

    // Rounded to the nearest cent on both sides of the note.
    const int k = (int) std::floor ((s - (double) n) * 100.0 + 0.5);

    if (k > 0)
        line2 << " +" << k;
    else if (k < 0)
        line2 << " -" << -k;

    return { line1, line2 };
}
} // namespace VxLib
