#include "equalizer/EqualizerSkins.h"

#include "resources/FactorySkins.h"

namespace VxLib::EqualizerSkins
{
const juce::Array<FactorySkin>& getFactorySkins()
{
    static const juce::Array<FactorySkin> skins = []
    {
        const auto text = [] (const unsigned char* data, std::size_t size)
        {
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
        };

        using namespace FactorySkins;
        juce::Array<FactorySkin> made;
        made.add ({ "Classic", text (classicSkinXml, classicSkinXmlSize) });
        made.add ({ "Jet Black", text (jetBlackSkinXml, jetBlackSkinXmlSize) });
        made.add ({ "Monochrome", text (monochromeSkinXml, monochromeSkinXmlSize) });
        made.add ({ "Pure Blue", text (pureBlueSkinXml, pureBlueSkinXmlSize) });
        made.add ({ "Standard", text (standardSkinXml, standardSkinXmlSize) });
        return made;
    }();

    return skins;
}

void installAndRestore (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& client, PluginProperties&)
{
    store.findOrCreateClient (client);
}

void storeAppearance (SkinDb::SkinStoreInternal&, const SkinDbClientDescription&, PluginProperties&)
{
}
} // namespace VxLib::EqualizerSkins
