#include "model/ProjectContainer.h"

#include "foundation/FileNameText.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/StoredFileReader.h"
#include "foundation/StoredFileWriter.h"
#include "foundation/XmlText.h"
#include "model/ProjectKeys.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Keys = VxLib::ProjectKeys;

//==============================================================================
ProjectContainer::ProjectContainer (ProjectServices& projectServices, juce::Component* meterComponent)
    : juce::FileBasedDocument (fileExtension, fileWildcard, "Open a project", "Save the project"),
      services (projectServices),
      meter (meterComponent)
{
}

ProjectContainer::~ProjectContainer()
{
    // The player may be rendering this project: it only does so holding this lock.
    const juce::ScopedLock sl (services.projectLock);

    if (project != nullptr)
    {
        detachListener (*project);
        project->getAudioPool().setThreadEnabled (false);
        project->getAudioPool().stopPoolThread();
    }

    meter = nullptr;
    project.reset();
}

void ProjectContainer::setLevelMeter (juce::Component* meterComponent)
{
    meter = meterComponent;

    if (project != nullptr && meterComponent != nullptr && services.meterFeed != nullptr)
        project->getPluginHostDocument().setMeter (meterComponent, services.meterFeed);
}

void ProjectContainer::newProject (ProjectServices& services, std::unique_ptr<ProjectContainer>& current, juce::Component* meter)
{
    {
        const juce::ScopedLock sl (services.projectLock);
        std::unique_ptr<ProjectContainer> container (new ProjectContainer (services, meter));
        container->installProject (std::make_unique<Project> (services, meter, true));

        auto previous = std::exchange (current, std::move (container));
        previous.reset();
        services.currentProjectFile = juce::String();
    }

    current->hashOnceTheDefaultGraphIsIn();
}

void ProjectContainer::hashOnceTheDefaultGraphIsIn()
{
    // The project's text is written once; a default node arriving writes the graph's
    // element only.
    auto around = std::make_shared<VxLib::RestoreableObject::SavedTextAroundPart>();
    around->part = &project->getPluginHostDocument();
    project->updateSavedStateHash (*around);

    // A default node arriving is no edit: the saved state takes it in when the graph was
    // as saved just before, and edits made meanwhile elsewhere still count.
    auto& graph = project->getPluginHostDocument().getPluginGraph();
    graph.aroundInstanceDelivery = [target = project.get(), around] (const std::function<void()>& addNode)
    {
        target->followPartInSavedState (*around, addNode);
    };

    // The default nodes arrive with the messages already posted; later ones are the user's.
    juce::MessageManager::callAsync ([checker = std::make_shared<VxLib::DeletionChecker> (*project)]
    {
        if (auto* watched = checker->getWatched())
            static_cast<Project*> (watched)->getPluginHostDocument().getPluginGraph().aroundInstanceDelivery = nullptr;
    });
}

void ProjectContainer::installProject (std::unique_ptr<Project> newProject)
{
    const juce::ScopedLock sl (services.projectLock);

    if (project != nullptr)
    {
        auto& oldPool = project->getAudioPool();
        oldPool.stopPoolThread();
        oldPool.setThreadEnabled (false);
        oldPool.releaseAllVoicesAndBuffers();
        detachListener (*project);
    }

    project = std::move (newProject);
    attachListener (*project);

    auto& pool = project->getAudioPool();
    pool.setUnreadableFilesHandler ([&services = services, &pool] (const std::vector<VxLib::AudioFileIssue>& unreadable)
    {
        if (services.showUnreadableAudioFiles != nullptr)
            services.showUnreadableAudioFiles (unreadable, pool);
    });

    pool.setThreadEnabled (true);
    pool.startPoolThread();
}

void ProjectContainer::attachListener (Project& p)
{
    if (auto* listener = services.changeListener)
    {
        for (auto* broadcaster : { static_cast<juce::ChangeBroadcaster*> (&p.getKeyMapping()),
                                   &p.getAudioPool().getChangeBroadcaster(),
                                   static_cast<juce::ChangeBroadcaster*> (&p) })
        {
            broadcaster->addChangeListener (listener);
            broadcaster->sendChangeMessage();
        }
    }
}

void ProjectContainer::detachListener (Project& p)
{
    if (auto* listener = services.changeListener)
    {
        p.getKeyMapping().removeChangeListener (listener);
        p.getAudioPool().getChangeBroadcaster().removeChangeListener (listener);
        p.removeChangeListener (listener);
    }
}

//==============================================================================
namespace
{
/** The parsed tree when it is a project's; otherwise the message for the user. */
juce::Result acceptProjectTree (const juce::ValueTree& parsed, juce::ValueTree& tree)
{
    if (! parsed.isValid() || ! parsed.getType().toString().equalsIgnoreCase (Keys::projectRoot.toString()))
        return juce::Result::fail (ProjectContainer::notAProjectError);

    if (parsed.getType() != Keys::projectRoot)
        return juce::Result::fail (ProjectContainer::parseError);

    tree = parsed;
    return juce::Result::ok();
}
} // namespace

juce::Result ProjectContainer::parseProjectText (const juce::String& text, juce::ValueTree& tree)
{
    return acceptProjectTree (VxLib::XmlText::parseDocumentTree (text), tree);
}

juce::Result ProjectContainer::loadDocument (const juce::File& file)
{
    // Opened, the name would be kept as UTF-8 text only and come back changed, naming no file.
    if (! VxLib::FileNameText::isValidUtf8 (file.getFullPathName()))
        return juce::Result::fail (nameNotUtf8Error + VxLib::FileNameText::forMessage (file.getFullPathName()));

    juce::ValueTree tree;

    {
        // Parsed where it is read: a large project's text is neither copied nor given new
        // pages, as this thread's buffer for documents already has them (the saved state's
        // text is written there next).
        VxLib::RestoreableObject::DocumentBuffer bytes;

        // With room for that text as well, which can come out a little longer than the
        // file's: a buffer that filled up near its end would be moved, its text copied and
        // the new room faulted in page by page.
        if (const auto fileSize = file.getSize(); fileSize > 0 && fileSize <= VxLib::XmlText::maxFileBytes)
        {
            bytes.text().clear();
            bytes.text().reserve ((size_t) (fileSize + fileSize / 8));
        }

        if (VxLib::StoredFileReader::read (file, VxLib::XmlText::maxFileBytes, bytes.text()).failed())
            return juce::Result::fail (notAProjectError);

        if (const auto parsed = acceptProjectTree (VxLib::XmlText::parseDocumentTree (bytes.text()), tree); parsed.failed())
            return parsed;
    }

    const auto folder = file.getParentDirectory();
    std::vector<VxLib::AudioFileIssue> issues;

    // A file that lost its graph still gets one that plays.
    const auto withDefaultGraph = ! tree.getChildWithName (VxLib::Keys::PluginHost).isValid();

    {
        // Held before the new graph exists: while two graphs run, the player stays silent.
        const juce::ScopedLock sl (services.projectLock);

        auto loaded = std::make_unique<Project> (services, meter.getComponent(), withDefaultGraph);
        loaded->restoreFromValueTree (tree);
        loaded->setDocumentName (file.getFileName());

        // No undo step exists yet, so this keeps exactly the files that entries play.
        loaded->getKeyMapping().removeUnusedPoolItems();
        loaded->getAudioPool().relocateMissingFiles (folder.getFullPathName());
        loaded->updateCuePositionsOfUsedPoolItems();
        loaded->fileBaselineUndoStep (tree);

        installProject (std::move (loaded));
        issues = project->getAudioPool().getFileIssues();
    }

    // The undo baseline keeps the file's tree.
    tree = {};

    // Shown with the lock released and the pool thread running: playback goes on while
    // the user reads it.
    services.reportAudioFileIssues (issues, project->getAudioPool(), folder, issuesDialogWidth, loadIssuesDialogHeight);

    noteFileInUse (file);

    // Once, with what the dialog relocated: the state the file now stands for.
    if (withDefaultGraph)
        hashOnceTheDefaultGraphIsIn();
    else
        project->updateSavedStateHash();

    return juce::Result::ok();
}

juce::Result ProjectContainer::saveDocument (const juce::File& file)
{
    if (project == nullptr)
        return juce::Result::fail (creationError);

    const auto folder = file.getParentDirectory().getFullPathName();

    // The file's name and the paths relative to its folder go into the text only: the
    // project itself changes once the file is safely written.
    auto& poolState = project->getAudioPool().getPersistentState();
    VxLib::RestoreableObject::StoreAdjustments adjustments;
    adjustments.wholeTrees = { &poolState };
    adjustments.adjust = [&] (const VxLib::RestoreableObject& object, juce::ValueTree& tree)
    {
        if (&object == project.get())
            tree.setProperty (Keys::documentName, file.getFileName(), nullptr);
        else if (&object == &poolState)
            project->getAudioPool().setRelativePathsInStoredTree (tree, folder);
    };

    // Written as the changed test writes it, so that the stored hash matches.
    std::string text;

    if (! project->writeStateText (true, text, &adjustments))
        return juce::Result::fail (creationError);

    // Written through a link into the file it points to; the old file stays whole until
    // the new one is complete.
    // The user is told the fixed message with the file's name; the log says why.
    if (const auto written = VxLib::StoredFileWriter::replace (file, text.data(), text.size()); written.failed())
    {
        juce::Logger::writeToLog (written.getErrorMessage());
        return juce::Result::fail (writeError);
    }

    project->setDocumentName (file.getFileName());
    project->getAudioPool().updateRelativePaths (folder);
    project->savedStateHash = VxLib::RestoreableObject::hashOfText (text.data(), text.size());
    noteFileInUse (file);
    return juce::Result::ok();
}

void ProjectContainer::noteFileInUse (const juce::File& file)
{
    setLastDocumentOpened (file);
    services.currentProjectFile = file.getFullPathName();
}

//==============================================================================
void ProjectContainer::updateChangedFlag()
{
    if (project != nullptr)
        setChangedFlag (project->hasChangedSinceSavedState());
}

VxLib::TriggerActionPtr ProjectContainer::findTriggerAction (VxLib::Trigger trigger) const
{
    return project != nullptr ? project->getKeyMapping().findActionForTrigger (trigger) : nullptr;
}

juce::String ProjectContainer::getDocumentTitle()
{
    return project != nullptr ? project->getDocumentName() : juce::String();
}

juce::File ProjectContainer::getLastDocumentOpened()
{
    if (services.recentFiles == nullptr)
        return {};

    const auto file = services.recentFiles->getFile (0);
    const auto application = juce::File::getSpecialLocation (juce::File::currentApplicationFile);
    const auto applications = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);

    if (file == application || file.isAChildOf (application) || file.isAChildOf (applications))
        return {};

    return file;
}

void ProjectContainer::setLastDocumentOpened (const juce::File& file)
{
    if (services.recentFiles != nullptr)
        services.recentFiles->addFile (file);
}

juce::File ProjectContainer::getSuggestedSaveAsFile (const juce::File& defaultFile)
{
    // The toolkit falls back on the documents folder without asking whether it exists; a
    // dialog in a missing folder shows an empty list and nowhere to go from it.
    auto folder = defaultFile.getParentDirectory();

    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return juce::FileBasedDocument::getSuggestedSaveAsFile (folder.getChildFile (defaultFile.getFileName()));
}
