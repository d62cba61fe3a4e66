#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

// Every stored key text is defined once: a second constant for the same text (or the
// text spelled out again where a key constant exists) lets the two drift apart, and a
// file written by one reader is then no longer read by the other.

namespace
{
struct Definition
{
    std::string file;
    std::string text;
};

std::vector<juce::File> sourceFiles()
{
    std::vector<juce::File> files;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (PLAKORIS_SOURCE_DIR), true, "*.h;*.cpp"))
        files.push_back (entry.getFile());

    return files;
}

std::string relativeName (const juce::File& file)
{
    return file.getRelativePathFrom (juce::File (PLAKORIS_SOURCE_DIR)).toStdString();
}
} // namespace

TEST (StoredKeyDefinitions, EachKeyTextHasOneConstant)
{
    // juce::Identifier name { "text" } or ("text"), at namespace or class scope.
    const std::regex definition (R"re(Identifier\s+\w+\s*[({]\s*"([^"]+)"\s*[)}])re");
    std::map<std::string, std::vector<std::string>> definitionsByText;

    const auto files = sourceFiles();
    ASSERT_GT (files.size(), 50u);

    for (const auto& file : files)
    {
        const auto text = file.loadFileAsString().toStdString();

        for (std::sregex_iterator it (text.begin(), text.end(), definition), end; it != end; ++it)
            definitionsByText[(*it)[1].str()].push_back (relativeName (file));
    }

    ASSERT_TRUE (definitionsByText.count ("activePreset") == 1);

    for (const auto& entry : definitionsByText)
    {
        juce::StringArray places;

        for (const auto& place : entry.second)
            places.add (place);

        EXPECT_EQ (places.size(), 1) << '"' << entry.first << "\" is defined in " << places.joinIntoString (", ");
    }

    // A defined key is not spelled out again as a property or tree name.
    const std::regex literalUse (R"re((?:Property|ChildWithName|ValueTree)\s*[({]\s*"([^"]+)")re");

    for (const auto& file : files)
    {
        const auto text = file.loadFileAsString().toStdString();

        for (std::sregex_iterator it (text.begin(), text.end(), literalUse), end; it != end; ++it)
            EXPECT_EQ (definitionsByText.count ((*it)[1].str()), 0u)
                << relativeName (file) << " spells out the key \"" << (*it)[1].str() << '"';
    }
}
