#pragma once

#include "gui/VuMeterComponent.h"
#include "gui/VuMeterSettings.h"
#include "skins/SkinStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VxLib
{
/** Where the level meter array takes channel names from. Not owned by the array. */
class ChannelNameSource
{
public:
    virtual ~ChannelNameSource() = default;
    virtual juce::String getChannelName (int channel, bool includeIndex) = 0;
    virtual juce::String getAlternateChannelName (int channel, bool includeIndex) = 0;
};

/** The library's multichannel level meter: a row of VuMeterComponent bars on a decibel
    range (-60..+12 dB unless a VuMeterSettings object says otherwise), with an optional
    scale in the gaps between the bars, channel names, a header with reset readouts and
    components attached to it (a DiagramWithAxes lined up with the bars, LevelControls that
    receive the range as converters).

    The meter has no ballistics: it shows the linear levels and peaks it is given. A bar
    repaints only when what it shows changes. A plain click sends a change message; with a
    settings object a right-click or a modified click opens the settings menu.

    Threads: message thread only (feeding, layout, painting, mouse, change messages).
*/
class VuMeterArrayComponent : public juce::Component,
                              public juce::ChangeListener,
                              public juce::ChangeBroadcaster
{
public:
    static constexpr int maxChannels = 500;

    using TickFilter = std::function<bool (float)>;

    VuMeterArrayComponent (bool showChannelNames, int topInset, int nameRowHeight, juce::Colour colour,
                           bool flatDesign, bool showScale, ChannelNameSource* channelNameSource,
                           bool useAlternateChannelNames, bool showClipIndicators);
    ~VuMeterArrayComponent() override;

    /** Counts below 1 are ignored, counts above 500 limited. Surplus bars are hidden, not deleted. */
    void setNumberOfChannels (int count);
    /** Linear level and peak (1 = full scale) and a marker as a power ratio; a marker of 0
        or below is none. Channels outside the bars are ignored. */
    void setLevel (int channel, float level, float peak, float marker);

    int getNumberOfChannels() const noexcept { return numChannels; }
    int getNumberOfBars() const noexcept { return bars.size(); }
    VuMeterComponent* getBar (int index) const noexcept { return bars[index]; }
    float getMinDb() const noexcept { return minDb; }
    float getMaxDb() const noexcept { return maxDb; }

    /** Attaches a settings object (not owned; null detaches): the array listens to it and
        takes its range and reference at once. */
    void setSettings (VuMeterSettings* newSettings);
    VuMeterSettings* getSettings() const noexcept { return settings; }

    void setShowHeader (bool shouldShow);
    void setMenuEnabled (bool enabled) { menuEnabled = enabled; }
    void setNamesAtTop (bool atTop);
    void setBottomInset (int inset);
    void setBarsPerGroup (int barsPerGroup);
    void setSymmetricalScale (bool symmetrical);
    void setGainReductionStyle (bool gainReduction) { gainReductionStyle = gainReduction; }

    /** Components lined up with the bars; held weakly, never owned. Only a DiagramWithAxes
        and LevelControls take part. */
    void setAttachedDiagram (juce::Component* diagram);
    void addAttachedLevelControl (juce::Component* control);

    bool isResetPeakRequested() const noexcept { return resetPeakRequested; }
    bool isResetRmsRequested() const noexcept { return resetRmsRequested; }
    bool isSineWeighted() const noexcept { return sineWeighted; }
    juce::Label& getResetLabel() noexcept { return resetLabel; }
    juce::Rectangle<int> getHeaderArea() const noexcept { return headerArea; }

    /** Rebuilds the scale paths from the bars' bounds and the range. */
    void updateScalePath();
    juce::Path createScalePath (const TickFilter& filter, float bottomDb, float topDb) const;
    /** Adds the ticks and labels of one gap; tickCount and labelHeight are shared by all gaps of one build. */
    static void addScaleTicks (juce::Path& path, juce::Rectangle<int> gap, bool labels, bool leftTicks, bool rightTicks,
                               float bottomDb, float topDb, bool fullLines, int& tickCount, float& labelHeight,
                               const TickFilter& filter);
    const juce::Path& getScalePath() const noexcept { return scalePath; }
    const juce::Path& getPositiveScalePath() const noexcept { return positiveScalePath; }

    /** Places the attached diagram and level controls beside the bars. */
    void positionAttachedComponents();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void applyLabelColours();
    void applySettings();
    void handOverConverters();
    juce::String channelNameOf (int index) const;
    int headerSpace() const noexcept { return showHeader ? 52 : 0; }

    bool symmetricalScale = false;
    int barsPerGroup = 0;
    float minDb = -60.0f, maxDb = 12.0f;
    juce::WeakReference<juce::Component> attachedDiagram;
    juce::Array<juce::WeakReference<juce::Component>> attachedLevelControls;
    int numChannels = 0;
    juce::OwnedArray<VuMeterComponent> bars;
    juce::Label resetLabel, maxPeakCaption, maxPeakValue, maxRmsCaption, maxRmsValue;
    const bool showChannelNames;
    const int topInset;
    int bottomInset = 0;
    const int nameRowHeight;
    SkinColourReference labelColour, scaleColour, positiveScaleColour;
    const bool flatDesign;
    const bool showScale;
    ChannelNameSource* channelNameSource;
    const bool useAlternateChannelNames;
    const bool showClipIndicators;
    bool gainReductionStyle = false;
    juce::Path scalePath, positiveScalePath;
    VuMeterSettings* settings = nullptr;
    bool showHeader = false;
    bool resetPeakRequested = false, resetRmsRequested = false;
    bool sineWeighted = false;
    juce::Rectangle<int> headerArea;
    bool menuEnabled = true;
    bool namesAtTop = false;
    SkinDb::SharedSkinStore skinStore;

    JUCE_DECLARE_NON_COPYABLE (VuMeterArrayComponent)
};
} // namespace VxLib
