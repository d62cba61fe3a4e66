#pragma once

#include "analyser/SpectrumAnalyzerAbstract.h"
#include "analyser/SpectrumReciever.h"
#include "foundation/LabColour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace VxLib
{
class SpectrumAnalyzerThread;
class SpectrumDisplayRenderer;

/** Fills (0, 0, width, height) with a vertical gradient from top to bottom; equal colours
    fill everything, a height below 2 takes the bottom colour. */
void fillVerticalGradient (juce::Graphics& g, int width, int height, juce::Colour top, juce::Colour bottom);

/** The process-wide table of every spectrum renderer's average render time in milliseconds,
    keyed by the renderer's instance number. The first renderer creates it, the last one
    deletes it. Any thread: one lock guards creation, entries and sums, so a display being
    built or destroyed never races another display's drawing thread. */
struct RenderTimeTable
{
    /** A new instance number with its entry at 0. */
    static int addRenderer();
    /** Removes the entry; deletes the table with the last renderer. */
    static void removeRenderer (int instanceNumber);
    /** entry += (milliseconds - entry) x 0.1; a missing entry starts at 0. */
    static void addMeasurement (int instanceNumber, float milliseconds);
    /** The entry, created at 0 when missing (0 without a table). */
    static float get (int instanceNumber);
    static float sum();
    /** How many renderers hold the table (0 when it does not exist). */
    static int getNumUsers();
};

/** The labels of the peaks the analyser found: their list (sorted by ascending level, a
    copy of the newest result's peak lists), label geometry and hit test.

    Threads: the list is read and written under the renderer's main lock; the hit test runs
    on the message thread while a drawing thread may replace the list. */
class PeakFrequencyMarkers
{
public:
    static constexpr int labelWidth = 39;
    static constexpr int labelHeight = 27;

    explicit PeakFrequencyMarkers (SpectrumDisplayRenderer& owner) : renderer (owner) {}

    /** The label of a marker on a display of w x h pixels, its pointer's tip on the peak. */
    juce::Rectangle<int> getMarkerLabelBounds (int w, int h, const Peak& marker, const DisplayTransformer& t) const;

    /** The highest-level visible label under the position, if any. Never finds anything
        while the analysis is stopped or the level range is empty. */
    bool findMarkerAt (int w, int h, juce::Point<int> position, float& lnFrequency, float& levelDb) const;
    bool findMarkerAt (int w, int h, const juce::MouseEvent& event, float& lnFrequency, float& levelDb) const;

    /** The two lines of a label: the frequency, and the note with its deviation in cents. */
    static std::pair<juce::String, juce::String> getLabelTexts (float lnFrequency);

    /** Under the renderer's main lock. */
    std::vector<Peak> peaks;

private:
    SpectrumDisplayRenderer& renderer;
};

/** The drawing state of a spectrum display and renderSpectrum, which paints the newest
    analysis result (already in pixel geometry) with its labels and overlays.

    Threads: renderSpectrum and consumeNewestOutput run on whichever thread draws (message,
    "Background Repaint" or OpenGL thread) and hold mainLock throughout; headerLock guards
    the header copy, the background colours and the frequency range and is only ever taken
    inside mainLock or alone. Inside mainLock the analyser thread's and the configuration's
    locks are taken for single reads. resetCurrentOutput never waits for mainLock: while
    another thread draws, the reset waits in a flag that the next holder of mainLock acts
    on before it draws or takes a result. The analyser thread outlives the renderer. Text is
    drawn from glyph outlines built once at construction (message thread), so a background
    thread never needs the system's font rendering.
*/
class SpectrumDisplayRenderer
{
public:
    /** The first fields of the current result. */
    struct Header
    {
        int width = 0, height = 0, numChannels = 0, numPeaks = 0;
        float maxLevelDb = noLevelDb;
        float inputPeakDb = noLevelDb;
        float minDb = -120.0f, maxDb = 0.0f;
        bool isFadingIn = true;
    };

    struct ChannelColours
    {
        juce::Colour fill, trace;
        LabColour fillLab;
    };

    /** Message thread (builds the glyph cache). */
    explicit SpectrumDisplayRenderer (SpectrumAnalyzerThread* analyzerThread);
    ~SpectrumDisplayRenderer();

    /** Paints one picture of the current result into (0, 0, width, height) (scaled by
        getScale()). */
    void renderSpectrum (juce::Graphics& g, int width, int height);

    /** Text from the glyph cache: centred in the box, squeezed horizontally when wider. */
    void drawGlyphText (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> position,
                        juce::Point<float> boxSize) const;

    /** Takes the newest result from the receiver's ring as the current result, giving the
        older ones and the one it replaces back to the analyser thread; false when the
        analysis is stopped or nothing new was queued. */
    bool consumeNewestOutput (SpectrumReciever& receiver, const juce::String& extraText);

    /** Drops the current result and the markers and resets the header (display hidden).
        Any thread, and it never waits for a picture in progress: when another thread is
        drawing, that picture finishes with the old result and the reset happens before the
        next picture or result. Until then the header reads reset, getCurrentOutput null and
        no label is found. */
    void resetCurrentOutput();
    /** Carries out a reset asked for while another thread drew (the drawing calls do this
        themselves). Takes mainLock. */
    void applyPendingReset();
    /** A reset was asked for and not yet carried out. Any thread. */
    bool isResetPending() const noexcept { return resetPending.load(); }
    /** How many resets were asked for: a picture begun at another count shows a result
        that was let go of meanwhile. Any thread. */
    int getNumResetRequests() const noexcept { return resetRequests.load(); }

    Header getHeader() const;
    void setBackgroundColours (juce::Colour top, juce::Colour bottom);
    std::pair<juce::Colour, juce::Colour> getBackgroundColours() const;
    /** False when both equal the stored range. */
    bool setFrequencyRange (double minHz, double maxHz);
    std::pair<double, double> getFrequencyRange() const;

    void markColoursDirty() noexcept { coloursDirty = true; }
    /** The drawing scale. Any thread, without a lock: paint sets it on every frame while
        another thread may be drawing, and a drawing reads it once. */
    float getScale() const noexcept { return scale.load(); }
    void setScale (float newScale) noexcept { scale.store (newScale); }

    /** The current result (under mainLock); null once a reset was asked for. */
    const SpectrumAnalyzerOutput* getCurrentOutput() const noexcept { return resetPending.load() ? nullptr : currentOutput.get(); }
    juce::String getStatisticsText() const;
    const std::vector<ChannelColours>& getChannelColours() const noexcept { return channelColours; }
    const std::vector<juce::Colour>& getLabelTextColours() const noexcept { return labelTextColours; }
    juce::Colour getContrastHalf() const noexcept { return contrastHalf; }

    /** The analyser's CPU share shown by the warning box; each consumed result copies the thread's. */
    void setCpuShare (float share);

    int getInstanceNumber() const noexcept { return instanceNumber; }
    float getAverageFramePeriodMs() const;
    float getRepaintRatio() const noexcept { return RR; }
    void setRepaintRatio (float ratio) noexcept { RR = ratio; }

    SpectrumAnalyzerThread* getAnalyzerThread() const noexcept { return analyzerThread; }

    /** Perceived brightness sqrt(0.241 R^2 + 0.691 G^2 + 0.068 B^2), channels in 0..1. */
    static float brightness (juce::Colour c) noexcept;
    /** Black on colours brighter than 0.5, white otherwise. */
    static juce::Colour contrastColour (juce::Colour c) noexcept;
    /** Moves each channel 1/21 of the way to 255 until the colour is `threshold` brighter
        than the background (at most 100 steps); only colours already brighter move. */
    static juce::Colour raiseAgainst (juce::Colour colour, juce::Colour background, float threshold) noexcept;
    /** The average of two or more CIE L*a*b* colours with the lightness of (mean + max) / 2. */
    juce::Colour mixedFill (int channelMask, int numChannels, bool mixColours) const;

    const juce::Font labelFont { 12.0f };
    PeakFrequencyMarkers markers { *this };

    /** Recursive; drawing, the current result and the markers. */
    juce::CriticalSection mainLock;
    /** The header, the background colours and the frequency range. Never held while mainLock is taken. */
    juce::CriticalSection headerLock;

private:
    struct Glyph
    {
        juce::Path outline;
        float width = 0.0f;
    };

    void rebuildColourTables (int n, float b, juce::Colour mid, const juce::Array<juce::Colour>& configured);
    void drawLabel (juce::Graphics& g, int width, int height, const Peak& marker, const DisplayTransformer& t);
    juce::String buildStatisticsText (const juce::String& extraText) const;
    /** Back to the analyser thread that made it (see SpentOutputs.h); deleted here without one. */
    void giveBack (std::unique_ptr<SpectrumAnalyzerOutput> output) const noexcept;

    const int instanceNumber;
    float RR = 1.0f;
    SpectrumAnalyzerThread* const analyzerThread;
    std::unique_ptr<SpectrumAnalyzerOutput> currentOutput;
    Header header;
    std::atomic<bool> resetPending { false };  // set by resetCurrentOutput, cleared under headerLock
    std::atomic<int> resetRequests { 0 };
    juce::int64 lastRenderStartMs = 0;
    float averageFramePeriodMs = 0.0f;
    double minHz = 10.0, maxHz = 20.0;

    juce::Colour backgroundTop { 0xffffffff }, backgroundBottom { 0xffffffff };
    juce::Colour contrastHalf;
    std::vector<ChannelColours> channelColours;
    std::vector<juce::Colour> labelTextColours;
    std::atomic<bool> coloursDirty { true };
    int coloursForChannels = -1;
    float coloursForBrightness = -1.0f;
    juce::Colour coloursForMid;

    juce::String statisticsText;
    float cpuShare = 0.0f;
    std::atomic<float> scale { 1.0f };

    std::array<Glyph, 254> glyphCache;

    JUCE_DECLARE_NON_COPYABLE (SpectrumDisplayRenderer)
};
} // namespace VxLib
