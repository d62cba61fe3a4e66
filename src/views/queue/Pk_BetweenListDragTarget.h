#pragma once

#include "model/Trigger.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainEditor;
class MainEditorServices;
class Project;

/** The thin drop gap across the top edge of a queue entry. Items, file-browser files,
    element boxes and desktop files dropped on it are inserted at the gap's position: the
    entries from there on move down by as many positions as the drop brings, and the drop
    fills the room. Dropping on an entry itself (the key component) replaces entries.

    A drop is one undo step that restores the queue as it was. What the editor places (files,
    new elements) is handed to it inside that step, through the editor's action-message
    handler, rather than posted for later. A drop that brings nothing, a drop on the gap
    right above a selected entry, and a drop that would push an entry past the last queue
    position change nothing.

    While entries are shifted they wait in the key mapping on the shift trigger (type 52,
    code = old position), so the pool keeps their files.

    Threads: message thread only. The services and the editor outlive the gap.
*/
class Pk_BetweenListDragTarget : public juce::Component,
                                 public juce::DragAndDropTarget,
                                 public juce::FileDragAndDropTarget,
                                 public juce::ActionBroadcaster
{
public:
    static constexpr const char* itemsMovedUndoText = "Items Moved";
    static constexpr const char* filesDroppedUndoText = "Files Dropped";
    static constexpr juce::uint32 highlightArgb = 0xffff0000;

    Pk_BetweenListDragTarget (MainEditorServices* global, MainEditor* editor);
    ~Pk_BetweenListDragTarget() override;

    void setTrigger (const VxLib::Trigger& newTrigger) { trigger = newTrigger; }
    const VxLib::Trigger& getTrigger() const noexcept { return trigger; }
    bool isHighlighted() const noexcept { return highlighted; }

    //==============================================================================
    /** Takes the entries from the gap's position to the queue's last entry out of the
        queue, in position order (empty positions leave no child): an "Array" tree of their
        "TriggerAction" trees. A copy of each waits on the shift trigger of its old position.
        An empty tree, and no change, without the project or its queue. */
    juce::ValueTree parkFollowingEntries();

    /** Puts parked entries back from the gap's position + shift on, one after the other,
        then removes the waiting copies and the pool files nobody uses any more. */
    void reinsertParkedEntries (const juce::ValueTree& parked, int shift);

    /** How many entries the queue holds from the gap's position on. */
    int countFollowingEntries() const;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void setHighlighted (bool shouldBeHighlighted);
    bool isTriggerSelected() const;
    Project* getProjectWithQueue() const;

    /** Whether inserting `count` positions here keeps every entry within the queue's
        positions: the moved entries end at position + count + the number of following
        entries that stay (those not among `leaving`) - 1. */
    bool insertionFits (int count, const std::vector<VxLib::Trigger>& leaving) const;

    MainEditorServices* global;
    MainEditor* editor;
    VxLib::Trigger trigger;
    bool highlighted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pk_BetweenListDragTarget)
};
