#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The application's settings file as several processes share it (the application and
    its plug-in scanning child): before every write, and on request, the file is
    reloaded when another process has changed it since this one last read or wrote it.

    The file is only reloaded when it is safe to hand to JUCE's own XML reader; a damaged
    file is left alone and overwritten by the next save.

    Message thread only. The properties file must outlive the wrapper.
*/
class MultiProcessPropertiesFileWrapper
{
public:
    explicit MultiProcessPropertiesFileWrapper (juce::PropertiesFile& file);

    juce::PropertiesFile& getPropertiesFile() noexcept { return properties; }

    /** Reloads the file when its modification time differs from the remembered one. */
    void reloadIfChanged();

    /** Reloads from disk now, whatever the modification time. */
    void reload();

    /** Reloads if changed, sets the value, saves when needed and remembers the new time. */
    void setValue (const juce::String& key, const juce::var& value);

    /** Saves when the file needs writing and remembers the new time. */
    void saveIfNeeded();

private:
    juce::int64 currentModificationTime() const;

    juce::PropertiesFile& properties;
    juce::int64 lastModificationTime = 0;
};
