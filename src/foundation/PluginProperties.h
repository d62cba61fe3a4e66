#pragma once

#include "foundation/ScopedChangeListener.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace VxLib
{
/** The settings file of one of the built-in products (the equalizer, the analyser): an XML
    properties file in the maker's folder, saved 100 ms after the last change, whose change
    messages this object re-broadcasts as its own.

    The file is chosen once, in the constructor, by a fixed search (M = maker, N = name):
      1. <library>/M/N/N.settings when that is a file,
      2. else <music>/Audio Music Apps/M/N.settings when that is a file,
      3. else <music>/Audio Music Apps/M/N/N.settings, created with the value "Touch_" = 1
         when it is missing,
      4. and when that cannot be created, the default file <application data>/M/N/N.settings
         of the real home folder.
    With baseFolder "~", <library> is the user's application data folder and <music> the
    user's music folder; any other baseFolder B stands for a home folder of its own, with
    B/Library/Application Support and B/Music.

    A settings file that JUCE's file parser cannot read safely (malformed UTF-8, a DOCTYPE,
    absurd nesting) is moved aside as "N.settings.damaged" (numbered when an earlier one is
    kept there, see DamagedSettingsFiles::keepAside) and replaced by an empty one.

    Saving replaces the file as one step through StoredFileWriter: a symbolic link at its
    place is written through and stays, and the file keeps its permission bits.

    Threads: message thread. The file guards its values with its own lock; its delayed save
    is a timer on the message thread, and so is the re-broadcast change message.
*/
class PluginProperties : public juce::ChangeBroadcaster
{
public:
    /** A juce::PropertiesFile that saves through StoredFileWriter, in the same XML form.

        JUCE's own save renames a temporary file over the target, which replaces a link by
        a plain file and drops the file's mode; it never writes here. save() and
        saveIfNeeded() hide JUCE's (which are not virtual), so call them through this type:
        through a juce::PropertiesFile pointer they only stop the delayed save.
    */
    class SettingsFile : public juce::PropertiesFile
    {
    public:
        SettingsFile (const juce::File& file, juce::PropertiesFile::Options options);
        ~SettingsFile() override;

        /** Saves when a value changed since the last save; true when nothing is left unsaved. */
        bool saveIfNeeded();

        /** Replaces the file with the current values; false (the file intact) when that fails. */
        bool save();

    private:
        void timerCallback() override;

        const bool writes;

        JUCE_DECLARE_NON_COPYABLE (SettingsFile)
    };

    PluginProperties (juce::String name, juce::String maker, juce::String baseFolder, bool doNotSave);
    ~PluginProperties() override;

    /** The settings file; owners read and write its values directly. */
    std::unique_ptr<SettingsFile> propertiesFile;

private:
    ScopedChangeListener fileListener;

    JUCE_DECLARE_NON_COPYABLE (PluginProperties)
};
} // namespace VxLib
