#include "foundation/RelativePath.h"

namespace VxLib
{
namespace
{
// File names are case-sensitive on this platform.
constexpr juce::juce_wchar separator = '/';

juce::String withTrailingSeparator (const juce::String& path)
{
    return path.endsWithChar (separator) ? path : path + separator;
}

/** True when juce::File keeps the path as it is: from the root, with no empty, "." or
    ".." name (nor a name ending in a dot before a separator, which JUCE checks as well),
    and no separator at the end. */
bool isFullPath (const juce::String& path) noexcept
{
    const auto* p = path.toRawUTF8();

    if (*p != separator || p[1] == 0)
        return false;

    for (; *p != 0; ++p)
        if (*p == separator && (p[1] == separator || p[1] == 0))
            return false;
        else if (*p == '.' && p[1] == separator)
            return false;

    return true;
}
} // namespace

RelativePathMaker::RelativePathMaker (const juce::File& folderToUse)
    : folder (folderToUse),
      folderPath (withTrailingSeparator (folderToUse.existsAsFile() ? folderToUse.getParentDirectory().getFullPathName()
                                                                    : folderToUse.getFullPathName()))
{
}

juce::String RelativePathMaker::relativePathOf (const juce::File& file) const
{
    return relativePathOfFullPath (file.getFullPathName());
}

juce::String RelativePathMaker::relativePathOf (const juce::String& absolutePath) const
{
    return isFullPath (absolutePath) ? relativePathOfFullPath (absolutePath)
                                     : relativePathOf (juce::File (absolutePath));
}

juce::String RelativePathMaker::relativePathOfFullPath (const juce::String& fullPath) const
{
    if (fullPath == folder.getFullPathName())
        return ".";

    auto path = fullPath;

    while (path.endsWithChar (separator))
        path = path.dropLastCharacters (1);

    // The longest common run of whole names, ending at a separator of both paths.
    int commonLength = 0;
    auto pathAfterCommon = path.getCharPointer();
    auto folderAfterCommon = folderPath.getCharPointer();

    {
        auto p = path.getCharPointer();
        auto f = folderPath.getCharPointer();

        for (int i = 0;;)
        {
            const auto c1 = p.getAndAdvance();
            const auto c2 = f.getAndAdvance();

            if (c1 != c2 || c1 == 0)
                break;

            ++i;

            if (c1 == separator)
            {
                pathAfterCommon = p;
                folderAfterCommon = f;
                commonLength = i;
            }
        }
    }

    // Only the root in common: the full path.
    if (commonLength == 0 || (commonLength == 1 && path[1] == separator))
        return fullPath;

    int levelsUp = 0;

    for (auto f = folderAfterCommon; ! f.isEmpty();)
        if (f.getAndAdvance() == separator)
            ++levelsUp;

    if (levelsUp == 0)
        return juce::String (pathAfterCommon);

    auto result = juce::String::repeatedString ("../", levelsUp);
    result.appendCharPointer (pathAfterCommon);
    return result;
}
} // namespace VxLib
