#pragma once

#include "foundation/RestoreableObject.h"

#include <functional>

/** The application-wide user options that survive a restart: whether a triggered item
    becomes the selection, the num-lock warning switch, the day of the last update check
    and the chosen keyboard layout. Stored as the XML text of its "Pk_AppOptions" tree
    under the settings key "AppOptions".

    Every change through a setter calls onChange, through which the global state writes
    the options into the settings file at once (a crash must not lose them).

    Threads: message thread.
*/
class Pk_AppOptions : public VxLib::RestoreableObject
{
public:
    static constexpr juce::int64 neverChecked = -1;

    Pk_AppOptions() = default;

    juce::Identifier getName() const override;

    bool getAutoSelect() const noexcept { return autoSelect; }
    bool getShowNumLockWarning() const noexcept { return showNumLockWarning; }
    juce::int64 getLastUpdateCheck() const noexcept { return lastUpdateCheck; }
    int getKeyboardLayout() const noexcept { return keyboardLayout; }

    void setAutoSelect (bool value);
    void setShowNumLockWarning (bool value);
    void setLastUpdateCheck (juce::int64 dayNumber);
    void setKeyboardLayout (int layout);

    /** Whole days since 1 January 1970 UTC. */
    static juce::int64 dayNumber (juce::Time time) noexcept;

    /** Called after a setter changed a value. */
    std::function<void()> onChange;

protected:
    void store() override;
    void restore() override;

private:
    template <typename Type>
    void change (Type& field, Type value);

    bool autoSelect = true;
    bool showNumLockWarning = true;
    juce::int64 lastUpdateCheck = neverChecked;
    int keyboardLayout = 0;
};
