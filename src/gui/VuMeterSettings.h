#pragma once

#include "foundation/IdentifierKeys.h"
#include "foundation/Settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace VxLib
{
/** The settings a level meter shares with its owner: the meter's decibel range
    ("DbRangeIdFrom", "DbRangeIdTo") and its full-scale reference ("SinusWeightedId": a sine
    reference shows markers 3 dB higher), with the popup menus that change them.

    The creator sets the plain members (menu values, defaults, the gain-reduction flags).
    Menu actions hold this object by plain pointer and the meter by a weak reference: an
    action picked after the meter was deleted does nothing. The settings must outlive the
    menus built from them.

    Threads: message thread; the properties are guarded by the settings lock.
*/
class VuMeterSettings : public Settings
{
public:
    static inline const juce::Identifier& dbRangeFromKey = Keys::DbRangeIdFrom;
    static inline const juce::Identifier& dbRangeToKey = Keys::DbRangeIdTo;
    static inline const juce::Identifier& sinusWeightedKey = Keys::SinusWeightedId;

    explicit VuMeterSettings (const juce::Identifier& treeType);

    /** (bottom, top) in dB. */
    std::pair<float, float> getDbRange() const;
    void setDbRange (float from, float to);
    bool isSineWeighted() const { return getBool (sinusWeightedKey, false); }

    /** The range menu (bottom levels from rangeMenuFirst to rangeMenuLast), optionally with
        the two full-scale reference choices. A step of 0 or below gives no range items. */
    juce::PopupMenu createIOMeterSettingsMenu (juce::Component& meter, bool withReferenceChoices);
    /** Four symmetrical ranges, +-3 to +-12 dB. */
    juce::PopupMenu createGainReductionMenuSymmetrical (juce::Component& meter);
    /** The menu a meter opens from these settings, chosen by the two gain-reduction flags. */
    juce::PopupMenu createMenuForMeter (juce::Component& meter);

    int rangeMenuFirst = 12;
    int rangeMenuLast = 96;
    int rangeMenuStep = 12;
    float defaultTopDb = 12.0f;
    float defaultBottomDb = -60.0f;
    bool isGainReductionMeter = false;
    bool isSymmetrical = false;
};
} // namespace VxLib
