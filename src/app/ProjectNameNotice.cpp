/*
 * Finds the file browser it sits in, listens for changes of its root folder and lists that
 * folder's project files whose paths are not valid UTF-8.
 */
#include "app/ProjectNameNotice.h"

#include "foundation/FileNameText.h"
#include "model/ProjectContainer.h"

#include <cstring>

ProjectNameNotice::ProjectNameNotice()
{
    text.setJustificationType (juce::Justification::topLeft);
    // A minimum scale of 1 keeps the label from squeezing long names horizontally.
    text.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (text);
}

ProjectNameNotice::~ProjectNameNotice()
{
    if (browser != nullptr)
        browser->removeListener (this);
}

void ProjectNameNotice::parentHierarchyChanged()
{
    auto* newBrowser = findParentComponentOfClass<juce::FileBrowserComponent>();

    // Ancestors can change while the browser stays the same; returning here avoids registering
    // again and rereading the folder.
    if (newBrowser == browser.getComponent())
        return;

    if (browser != nullptr)
        browser->removeListener (this);

    browser = newBrowser;

    if (browser != nullptr)
    {
        browser->addListener (this);
        // The browser may have had its root before this began listening, so the current folder is
        // read at once.
        showFolder (browser->getRoot());
    }
}

void ProjectNameNotice::browserRootChanged (const juce::File& newRoot)
{
    showFolder (newRoot);
}

void ProjectNameNotice::showFolder (const juce::File& folder)
{
    const auto extensionLength = std::strlen (ProjectContainer::fileExtension);
    juce::StringArray names;
    int read = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        // Every file counts towards the read limit, whether listed or not. With five names found,
        // the loop stops at the next entry.
        if (++read > maxEntriesRead || names.size() >= maxNamesShown)
            break;

        // The ending compared as bytes: the toolkit's character walk decodes broken bytes.
        const auto path = entry.getFile().getFullPathName();
        const auto* bytes = path.toRawUTF8();
        const auto length = std::strlen (bytes);

        if (length > extensionLength && std::strcmp (bytes + length - extensionLength, ProjectContainer::fileExtension) == 0
            && ! VxLib::FileNameText::isValidUtf8 (path))
            names.add (VxLib::FileNameText::forMessage (path));
    }

    // Setting an empty text clears the notice left from the previous folder.
    text.setText (names.isEmpty() ? juce::String() : ProjectContainer::nameNotUtf8Error + names.joinIntoString ("\n"),
                  juce::dontSendNotification);
}

void ProjectNameNotice::resized()
{
    text.setBounds (getLocalBounds().reduced (4));
}
