#include "foundation/PluginProperties.h"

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
std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    if (XmlText::isSafeForFileParser (file))
        return std::make_unique<juce::PropertiesFile> (file, options);

    if (! options.doNotSave && file.moveFileTo (file.getSiblingFile (file.getFileName() + ".damaged")))
    {
        auto replacement = std::make_unique<juce::PropertiesFile> (file, options);
        replacement->save();
        return replacement;
    }

    // Not to be moved (or not allowed to write): the values live in memory only.
    return std::make_unique<juce::PropertiesFile> (juce::File(), options);
}
} // namespace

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
            propertiesFile->setValue ("Touch_", 1);
            propertiesFile->save();
        }

        if (! path3.existsAsFile())
        {
            options.folderName = maker + "/" + name;
            options.osxLibrarySubFolder = "Application Support";
            const auto defaultFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                         .getChildFile (options.folderName)
                                         .getChildFile (fileName);
            propertiesFile = openSettingsFile (defaultFile, options);
        }
    }

    fileListener.addCallback (*propertiesFile, [this] { sendChangeMessage(); });
}

PluginProperties::~PluginProperties()
{
    fileListener.removeAllCallbacks();
}
} // namespace VxLib
