#pragma once

// What the curve, knob and M/S page tests share: a real equalizer with a curve on it, an
// owner that records what the curve asks of the editor, and a HOME of their own (set
// before main), so the equalizer's settings and presets never touch the real one.

#include "analyser/display/SpectrumDisplayComponent.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"
#include "equalizer/editor/FilterCurve.h"
#include "equalizer/editor/FilterCurveDragKnob.h"

#include <memory>
#include <vector>

namespace plakoris::test
{
/** Filter types the tests use: a bell with gain and Q, a low cut with Q and no gain, a band
    pass with a bandwidth and neither. */
constexpr int standardBell = 10;
constexpr int standardLowCut = 2;
constexpr int butterworthBandPass = 16;

/** Records the curve's requests to the editor. */
struct RecordingCurveOwner : public VxLib::FilterCurve::Owner
{
    struct Chooser
    {
        int band;
        float frequency, level;
    };

    int getHighlightedBand() const override { return highlightedBand; }
    void setHighlightedBand (int band) override
    {
        highlightedBand = band;
        ++highlightChanges;
    }
    VxLib::SpectrumDisplayComponent* getSpectrumDisplay() override { return display; }
    void showSettingsMenu() override { ++settingsMenus; }
    void showFilterTypeChooser (int band, float frequency, float level) override { choosers.push_back ({ band, frequency, level }); }
    void showMsChannelPage (int band) override { msPages.push_back (band); }

    int highlightedBand = -1;
    int highlightChanges = 0;
    int settingsMenus = 0;
    std::vector<Chooser> choosers;
    std::vector<int> msPages;
    VxLib::SpectrumDisplayComponent* display = nullptr;
};

/** A prepared equalizer without filters and a curve of the given size on it. */
class CurveFixture
{
public:
    CurveFixture (double sampleRate = 48000.0, int width = 600, int height = 301);
    ~CurveFixture();

    /** Sets a band slot's plain value the way an editor control does (host value, notifying). */
    void set (int band, int slot, double plain);
    /** A band of the type at the frequency with the gain (0 when the type has none). */
    void setBand (int band, int type, double frequency, double gain = 0.0);
    float hostValue (int band, int slot);

    /** Makes a spectrum display the size of the curve and hands it to the owner. */
    VxLib::SpectrumDisplayComponent& addDisplay();

    VxLib::EqualizerPlugin processor;
    RecordingCurveOwner owner;
    std::unique_ptr<VxLib::SpectrumDisplayComponent> display;
    std::unique_ptr<VxLib::FilterCurve> curve;
};

/** The points of a path's lines, in order. */
std::vector<juce::Point<float>> pathPoints (const juce::Path& path);

/** The y of a path at the point whose x lies nearest to x. */
float pathYAt (const juce::Path& path, float x);
} // namespace plakoris::test
