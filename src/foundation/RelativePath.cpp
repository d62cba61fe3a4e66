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
} // namespace

RelativePathMaker::RelativePathMaker (const juce::File& folderToUse)
    : folder (folderToUse),
      folderPath (withTrailingSeparator (folderToUse.existsAsFile() ? folderToUse.getParentDirectory().getFullPathName()
                                                                    : folderToUse.getFullPathName()))
{
}

juce::String RelativePathMaker::relativePathOf (const juce::File& file) const
{
    const auto& fullPath = file.getFullPathName();

    if (file == folder)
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
