#include "hosting/MultiProcessPropertiesFileWrapper.h"

#include "foundation/XmlText.h"

MultiProcessPropertiesFileWrapper::MultiProcessPropertiesFileWrapper (juce::PropertiesFile& file)
    : properties (file), lastModificationTime (currentModificationTime())
{
}

juce::int64 MultiProcessPropertiesFileWrapper::currentModificationTime() const
{
    const auto file = properties.getFile();
    return file.existsAsFile() ? file.getLastModificationTime().toMilliseconds() : 0;
}

void MultiProcessPropertiesFileWrapper::reloadIfChanged()
{
    if (currentModificationTime() != lastModificationTime)
        reload();
}

void MultiProcessPropertiesFileWrapper::reload()
{
    if (VxLib::XmlText::isSafeForFileParser (properties.getFile()))
        properties.reload();

    lastModificationTime = currentModificationTime();
}

void MultiProcessPropertiesFileWrapper::setValue (const juce::String& key, const juce::var& value)
{
    reloadIfChanged();
    properties.setValue (key, value);
    saveIfNeeded();
}

void MultiProcessPropertiesFileWrapper::saveIfNeeded()
{
    {
        const juce::ScopedLock sl (properties.getLock());
        properties.saveIfNeeded();
    }

    lastModificationTime = currentModificationTime();
}
