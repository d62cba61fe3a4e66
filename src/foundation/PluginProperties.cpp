/*
 * Picks and opens one settings file for a product, saves it through StoredFileWriter and passes
 * its change messages on. The constructor tries the candidate places in order and opens the chosen
 * one through openSettingsFile, which checks the file before JUCE parses it. From then on a
 * changed value starts JUCE's delayed-save timer, whose callback lands in SettingsFile and writes
 * the values as XML. The JUCE base is constructed with doNotSave, so the writing is left to
 * SettingsFile::save.
 */
#include "foundation/PluginProperties.h"

#include "foundation/DamagedSettingsFiles.h"
#include "foundation/StoredFileWriter.h"
#include "foundation/XmlText.h"

namespace VxLib
{
namespace
{
bool isHomeFolder (const juce::String& baseFolder)
{
    return baseFolder == "~";
}

juce::File libraryFolder (const juce::String& baseFolder)
{
    return isHomeFolder (baseFolder) ? juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                     : juce::File (baseFolder + "/Library/Application Support");
}

juce::File musicFolder (const juce::String& baseFolder)
{
    return isHomeFolder (baseFolder) ? juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                                     : juce::File (baseFolder + "/Music");
}

juce::PropertiesFile::Options optionsFor (const juce::String& name, bool doNotSave)
{
    juce::PropertiesFile::Options options;
    options.applicationName = name;
    options.filenameSuffix = "settings";
    // SettingsFile hands its file to JUCE explicitly, so the folder entries here do not decide
    // where the settings live.
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = doNotSave;
    options.millisecondsBeforeSaving = 100;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// juce::PropertiesFile parses its file with the file as input source, which would follow a
// DOCTYPE's external references and read past the end of malformed UTF-8. Such a file is
// kept aside for the user and the settings start empty in its place.
std::unique_ptr<PluginProperties::SettingsFile> openSettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    if (XmlText::isSafeForFileParser (file))
        return std::make_unique<PluginProperties::SettingsFile> (file, options);

    // doNotSave is tested first, so in that mode the damaged file is not even moved.
    if (! options.doNotSave && DamagedSettingsFiles::keepAside (file) != juce::File())
    {
        auto replacement = std::make_unique<PluginProperties::SettingsFile> (file, options);
        // Written at once so that the place stays occupied: without a file at path1, the next
        // start would move on to path2 or path3.
        replacement->save();
        return replacement;
    }

    // Not to be moved (or not allowed to write): the values live in memory only.
    return std::make_unique<PluginProperties::SettingsFile> (juce::File(), options);
}
} // namespace

// The lambda changes its own copy of the options, so writes still sees the caller's doNotSave.
PluginProperties::SettingsFile::SettingsFile (const juce::File& file, juce::PropertiesFile::Options options)
    : juce::PropertiesFile (file, [options]() mutable {
          // JUCE's save must never write; this class does.
          options.doNotSave = true;
          return options;
      }()),
      writes (! options.doNotSave)
{
}

// A value changed less than 100 ms ago, whose delayed save has not run yet, is still written here.
PluginProperties::SettingsFile::~SettingsFile()
{
    // Before JUCE's destructor, whose own saveIfNeeded writes nothing.
    saveIfNeeded();
}

bool PluginProperties::SettingsFile::saveIfNeeded()
{
    return ! needsToBeSaved() || save();
}

bool PluginProperties::SettingsFile::save()
{
    // Held from reading the values to clearing the flag, so a value set on another thread in
    // between cannot be marked as saved without having been written.
    const juce::ScopedLock lock (getLock());

    // Only stops the delayed save (the timer is JUCE's private base): the base has doNotSave.
    juce::PropertiesFile::save();

    const auto file = getFile();

    // writes comes first, so a file that must not be saved does not get its folder created either.
    // Settings that live in memory only have no file and also end here.
    if (! writes || file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    const auto result = StoredFileWriter::replaceWithText (file, XmlText::propertiesFileText (getAllProperties()));

    if (result.failed())
    {
        juce::Logger::writeToLog ("The settings were not saved. " + result.getErrorMessage());
        return false;
    }

    // Reached only after a successful write; after a failure the flag stays set and the next
    // saveIfNeeded tries again.
    setNeedsToBeSaved (false);
    return true;
}

void PluginProperties::SettingsFile::timerCallback()
{
    // JUCE's own callback would call its non-virtual saveIfNeeded, which writes nothing under
    // doNotSave.
    saveIfNeeded();
}

PluginProperties::PluginProperties (juce::String name, juce::String maker, juce::String baseFolder, bool doNotSave)
{
    auto options = optionsFor (name, doNotSave);
    const auto fileName = name + ".settings";

    const auto path1 = libraryFolder (baseFolder).getChildFile (maker).getChildFile (name).getChildFile (fileName);
    const auto appsFolder = musicFolder (baseFolder).getChildFile ("Audio Music Apps").getChildFile (maker);
    const auto path2 = appsFolder.getChildFile (fileName);
    const auto path3 = appsFolder.getChildFile (name).getChildFile (fileName);

    if (path1.existsAsFile())
    {
        propertiesFile = openSettingsFile (path1, options);
    }
    else if (path2.existsAsFile())
    {
        propertiesFile = openSettingsFile (path2, options);
    }
    else
    {
        propertiesFile = openSettingsFile (path3, options);

        if (! path3.existsAsFile())
        {
            // Setting a value and saving creates the file, and the check that follows then tells
            // whether this place can be written. With doNotSave nothing is created, so a missing
            // path3 leads on to the default file.
            propertiesFile->setValue ("Touch_", 1);
            propertiesFile->save();
        }

        if (! path3.existsAsFile())
        {
            options.folderName = maker + "/" + name;
            options.osxLibrarySubFolder = "Application Support";
            // With baseFolder "~" this is path1 again; with any other base it leaves that folder
            // for the user's real one.
            const auto defaultFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                         .getChildFile (options.folderName)
                                         .getChildFile (fileName);
            propertiesFile = openSettingsFile (defaultFile, options);
        }
    }

    // Attached last, when propertiesFile can no longer be exchanged by the fallback above, so the
    // listener sits on the object that stays.
    fileListener.addCallback (*propertiesFile, [this] { sendChangeMessage(); });
}

PluginProperties::~PluginProperties()
{
    // The callback captures this, so it is detached before the members and the broadcaster base
    // are destroyed.
    fileListener.removeAllCallbacks();
}
} // namespace VxLib
