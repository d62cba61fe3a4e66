/*
 * Keeps the user options in plain fields and copies them to and from the state tree when the base
 * class stores or restores. Setters share change, which reports a value only if it differs from
 * the current one.
 */
#include "app/Pk_AppOptions.h"

#include "app/AppKeys.h"
#include "model/StoredValue.h"

juce::Identifier Pk_AppOptions::getName() const { return AppKeys::Pk_AppOptions; }

template <typename Type>
void Pk_AppOptions::change (Type& field, Type value)
{
    if (field == value)
        return;

    // Assigned before onChange runs, so a callback that stores the options writes the new value.
    field = value;

    if (onChange)
        onChange();
}

void Pk_AppOptions::setAutoSelect (bool value) { change (autoSelect, value); }
void Pk_AppOptions::setShowNumLockWarning (bool value) { change (showNumLockWarning, value); }
void Pk_AppOptions::setLastUpdateCheck (juce::int64 dayNumber) { change (lastUpdateCheck, dayNumber); }
void Pk_AppOptions::setKeyboardLayout (int layout) { change (keyboardLayout, layout); }

juce::int64 Pk_AppOptions::dayNumber (juce::Time time) noexcept
{
    const auto ms = time.toMilliseconds();
    constexpr juce::int64 msPerDay = 86400000;
    // Rounded down without negating ms, which has no positive counterpart at the smallest value.
    const auto quotient = ms / msPerDay;
    // Division truncates towards zero, so a negative remainder needs one day less: -1 ms gives
    // quotient 0 and day -1, while -86400000 ms divides evenly and stays at -1.
    return ms % msPerDay < 0 ? quotient - 1 : quotient;
}

void Pk_AppOptions::store()
{
    state->setProperty (AppKeys::autoSelect, autoSelect, nullptr);
    state->setProperty (AppKeys::showNumLockWarning, showNumLockWarning, nullptr);
    state->setProperty (AppKeys::lastUpdateCheck, lastUpdateCheck, nullptr);
    state->setProperty (AppKeys::keyboardLayout, keyboardLayout, nullptr);
}

void Pk_AppOptions::restore()
{
    // The settings file is outside text: numbers out of range are limited, not undefined.
    using namespace VxLib::StoredValue;
    // The defaults match the field initialisers, so a tree lacking a property gives the value of a
    // fresh object.
    autoSelect = getBool (*state, AppKeys::autoSelect, true);
    showNumLockWarning = getBool (*state, AppKeys::showNumLockWarning, true);
    lastUpdateCheck = getInt64 (*state, AppKeys::lastUpdateCheck, neverChecked);
    keyboardLayout = getInt (*state, AppKeys::keyboardLayout, 0);
}
