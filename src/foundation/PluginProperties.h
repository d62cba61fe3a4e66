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
    absurd nesting) is moved aside as "N.settings.damaged" and replaced by an empty one.

    Threads: message thread. The file guards its values with its own lock; its delayed save
    is a timer on the message thread, and so is the re-broadcast change message.
*/
class PluginProperties : public juce::ChangeBroadcaster
{
public:
    PluginProperties (juce::String name, juce::String maker, juce::String baseFolder, bool doNotSave);
    ~PluginProperties() override;

    /** The settings file; owners read and write its values directly. */
    std::unique_ptr<juce::PropertiesFile> propertiesFile;

private:
    ScopedChangeListener fileListener;

    JUCE_DECLARE_NON_COPYABLE (PluginProperties)
};
} // namespace VxLib
