/*
 * Keeps typed values in a value tree and listens to that same tree, so setters and direct property
 * writes are announced alike. Setters pass through setIfDifferent, which compares in the setter's
 * own type before writing. The write calls valueTreePropertyChanged back at once, still under
 * settingsLock.
 */
#include "foundation/Settings.h"

#include "foundation/VarConversion.h"

namespace VxLib
{
Settings::Settings (const juce::Identifier& type)
    : state (type)
{
    state.addListener (this);
}

Settings::~Settings()
{
    state.removeListener (this);
}

bool Settings::getBool (const juce::Identifier& key, bool defaultValue) const
{
    const juce::ScopedLock sl (settingsLock);
    return state.getProperty (key, defaultValue);
}

int Settings::getInt (const juce::Identifier& key, int defaultValue) const
{
    const juce::ScopedLock sl (settingsLock);
    return varToInt (state.getProperty (key, defaultValue));
}

float Settings::getFloat (const juce::Identifier& key, float defaultValue) const
{
    const juce::ScopedLock sl (settingsLock);
    // A var has no float type, so floats are stored as doubles; widening is exact and the caller
    // gets the same float back.
    return (float) (double) state.getProperty (key, (double) defaultValue);
}

double Settings::getDouble (const juce::Identifier& key, double defaultValue) const
{
    const juce::ScopedLock sl (settingsLock);
    return state.getProperty (key, defaultValue);
}

template <typename Equal>
void Settings::setIfDifferent (const juce::Identifier& key, const juce::var& value, Equal isEqual)
{
    const juce::ScopedLock sl (settingsLock);

    // An absent key is written even if the value equals a getter's default: setBool (key, false)
    // then stores false. The nullptr means no undo step.
    if (const auto* present = state.getPropertyPointer (key); present == nullptr || ! isEqual (*present))
        state.setProperty (key, value, nullptr);
}

void Settings::setInt (const juce::Identifier& key, int value)
{
    setIfDifferent (key, value, [value] (const juce::var& v) { return varToInt (v) == value; });
}

void Settings::setBool (const juce::Identifier& key, bool value)
{
    setIfDifferent (key, value, [value] (const juce::var& v) { return (bool) v == value; });
}

void Settings::setFloat (const juce::Identifier& key, float value)
{
    // Compared after narrowing: a stored double 0.1 equals 0.1f here, while as doubles they would
    // differ.
    setIfDifferent (key, (double) value, [value] (const juce::var& v) { return (float) (double) v == value; });
}

void Settings::setDouble (const juce::Identifier& key, double value)
{
    setIfDifferent (key, value, [value] (const juce::var& v) { return (double) v == value; });
}

void Settings::setString (const juce::Identifier& key, const juce::String& value)
{
    // Compared as text, so a stored int 5 equals "5" and stays an int.
    setIfDifferent (key, value, [&value] (const juce::var& v) { return v.toString() == value; });
}

void Settings::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // Only posts a message, so listeners do not run inside the writer's lock.
    sendChangeMessage();
}
} // namespace VxLib
