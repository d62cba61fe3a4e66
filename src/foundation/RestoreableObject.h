#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VxLib
{
/** Base of every object that is saved and restored: its persistent form is a value tree
    (the state tree) whose type is the object's name, written out as XML text.

    A derived class names itself (getName), writes its fields into `*state` (store) and
    reads them back (restore); the base does the rest: saving to and restoring from value
    trees, nesting child objects in a parent's tree, XML text in and out, and the hash of
    the text last saved, against which holders test whether the object has changed.

    Threads: stateLock serialises the saves and restores of one object; store() and
    restore() run with it held. A parent's store()/restore() takes its children's locks
    inside its own, so locks are always taken parent first. The child operations only work
    inside a store() or restore() in progress. updateSavedStateHash and the changed test run
    on the message thread.

    Copying a RestoreableObject copies none of the base's fields: a copy has hash 0, no
    state tree and a lock of its own. Derived copy operations copy only their own fields.
*/
class RestoreableObject
{
public:
    RestoreableObject() = default;
    RestoreableObject (const RestoreableObject&) noexcept {}
    RestoreableObject& operator= (const RestoreableObject&) noexcept { return *this; }
    virtual ~RestoreableObject();

    /** The object's name: the type of its state tree and its XML root tag. */
    virtual juce::Identifier getName() const = 0;

    //==============================================================================
    /** Replaces the state tree by an empty tree of the given type, calls store() and
        returns the state tree (the same node, not a copy). */
    juce::ValueTree saveToValueTree (const juce::Identifier& type);

    /** Makes the state tree refer to the given node (no copy, type not tested), then calls
        restore(). */
    void restoreFromValueTree (const juce::ValueTree& tree);

    //==============================================================================
    // Child operations: only from within this object's store() or restore().

    /** Saves the child under a role name and appends it, unless a child of that type is
        there already (the first one stays). */
    void addChildState (const juce::Identifier& type, RestoreableObject& child);

    /** Restores the child from the first child tree of the given type; false when there is
        none (the child is left untouched). */
    bool restoreChild (const juce::Identifier& type, RestoreableObject& child);

    /** Appends the child, saved under its own name, to the list node of the given type
        (created on first use). */
    void addChildToList (const juce::Identifier& listType, RestoreableObject& child);

    /** Restores the child from entry `index` of the list node of the given type inside
        `tree`; does nothing when the list or the entry doesn't exist. */
    static void restoreChildFromList (const juce::ValueTree& tree, const juce::Identifier& listType,
                                      int index, RestoreableObject& child);

    /** Appends the node itself (no copy) to the state tree, moving it out of an earlier
        parent. */
    void storeChildTree (const juce::ValueTree& tree);

    /** Makes `tree` refer to the state's first child of the same type; without such a
        child, removes the children of `tree` and keeps its properties. */
    void restoreChildTree (juce::ValueTree& tree);

    //==============================================================================
    /** Saves the object and writes it as XML text: optional default header, line wrap 60,
        new lines "\r\n" (the last line included). */
    std::unique_ptr<juce::MemoryOutputStream> createXmlStream (bool withHeader);

    /** Writes a state tree as document text in the format of createXmlStream. The one
        writer of that format: a file written from a copy of the state (the project file)
        must hash exactly as the changed test does. False when the tree has no XML form. */
    static bool writeXmlText (const juce::ValueTree& tree, bool withHeader, juce::OutputStream& out);

    /** The same text as the bytes of `text` (replaced), without a copy into a stream. */
    static bool writeXmlText (const juce::ValueTree& tree, bool withHeader, std::string& text);

    /** createXmlStream's bytes as a string. */
    juce::String createXmlText (bool withHeader);

    /** Changes a save into text makes to the stored trees of some objects before they are
        written (the file's own name, paths relative to its folder), leaving the objects as
        they are. */
    struct StoreAdjustments
    {
        /** Objects whose state is built as a whole tree, with its children, when the saved
            object is written as text. */
        std::vector<const RestoreableObject*> wholeTrees;

        /** Called with the saved object and each object of wholeTrees, and the tree that is
            about to be written for it. The saved object's tree may hold only its
            properties: only those may be changed there. */
        std::function<void (const RestoreableObject&, juce::ValueTree&)> adjust;
    };

    /** Saves the object and writes it as text: the bytes writeXmlText writes of
        saveToValueTree's tree, without building that tree. Each object stores itself into
        a tree of its own properties, and its element is written as soon as its store() has
        returned. Objects whose store() appends children to the state tree itself are
        written from that tree. False when no text can be made (the text is then empty). */
    bool writeStateText (bool withHeader, std::string& text, const StoreAdjustments* adjustments = nullptr);

    /** The buffer this thread keeps for the text of a document (the project's, read or
        written), lent for the object's life; a lender asked again meanwhile lends a
        buffer of its own. A project's text is large: a buffer grown anew for each text
        would be faulted in again page by page. */
    class DocumentBuffer
    {
    public:
        DocumentBuffer();
        ~DocumentBuffer();

        std::string& text() noexcept { return *buffer; }

        /** The size of this thread's last document, to reserve room by. */
        static size_t lastDocumentSize() noexcept;
        static void noteDocumentSize (size_t size) noexcept;

    private:
        std::string own;
        std::string* buffer = &own;
        bool lent = false;

        JUCE_DECLARE_NON_COPYABLE (DocumentBuffer)
    };

    /** Lets go of a tree. When this was the last holder of a root, the tree is taken apart
        leaves first: the toolkit's own destructor walks every node again at each level
        above it. Nodes others hold are only detached, as the destructor would do. */
    static void releaseTree (juce::ValueTree& tree);

    /** Stores the hash of the text with header in savedStateHash. */
    void updateSavedStateHash();

    /** Writes the text with header again and compares its hash with savedStateHash. */
    bool hasChangedSinceSavedState();

    /** The saved text around the element of one child object (one stored with
        addChildState): what lets the saved-state hash follow a change of that child alone,
        writing only the child's element. */
    struct SavedTextAroundPart
    {
        const RestoreableObject* part = nullptr; ///< set by the caller
        bool found = false;                      ///< the part's element was written on its own
        juce::Identifier type;
        int indentation = 0;
        juce::uint64 hashBefore = 0; ///< of the text before the part's element
        juce::int64 partHash = 0;    ///< of the part's element as saved
        std::string after;           ///< the text after the part's element
        juce::int64 savedHash = 0;   ///< the saved-state hash this text stands for
    };

    /** updateSavedStateHash, noting the text around `around.part`'s element. */
    void updateSavedStateHash (SavedTextAroundPart& around);

    /** For a change of the part alone (a node the graph adds by itself): runs `change`,
        and when the part's element read as saved before it, the saved-state hash becomes
        that of the saved text with the part's new element, so that the change does not
        count as one while other edits since the save still do. Writes the part's element
        only, never the whole text, unless the saved state was taken another way since
        (a save): then the whole text tells, as before it. False (and the hash as it was)
        when the part, or the object, had changed already. */
    bool followPartInSavedState (SavedTextAroundPart& around, const std::function<void()>& change);

    /** Restores from XML text whose root tag is exactly getName(). Any other text (not XML,
        another root, a DOCTYPE, broken UTF-8 that no longer parses) leaves the object,
        its state tree and its hash unchanged. */
    void restoreFromXmlText (const juce::String& text);

    /** The hash of a text: h = h * 101 + code point over the text, unsigned 64-bit with
        wrap-around (the value of juce::String::hashCode64). */
    static juce::int64 hashOfText (const juce::String& text) noexcept;

    /** The same hash of UTF-8 bytes (up to the first zero byte, if any), without making a
        string of them. */
    static juce::int64 hashOfText (const void* utf8, size_t numBytes) noexcept;

    /** Hash of the XML text (with header) at the last updateSavedStateHash; 0 before. */
    juce::int64 savedStateHash = 0;

protected:
    /** Writes the fields into `*state`, which is a fresh empty tree; stateLock is held. */
    virtual void store() = 0;

    /** Reads the fields from `*state`; stateLock is held. An absent property yields the
        default passed to juce::ValueTree::getProperty. */
    virtual void restore() = 0;

    /** For store(): sets a property of the state, as state->setProperty does. When the
        state is being written as text, the property goes straight into the text without
        a tree: then each name may be stored once, and all properties before the first
        child. */
    void storeProperty (const juce::Identifier& name, const juce::var& value);

    juce::CriticalSection stateLock;

    /** The tree of the last save or restore; null before the first one. */
    std::unique_ptr<juce::ValueTree> state;

private:
    class TextStore;
    struct TextFrame;

    juce::ValueTree getStateTree() const;

    /** While store() writes text (writeStateText): where the children go. Null otherwise. */
    TextFrame* textFrame = nullptr;

    /** Makes the state tree refer to `emptyTree` (which may already have a parent) and
        calls store(). */
    void saveInto (const juce::ValueTree& emptyTree);

    /** Saves the object and hashes its text with header; `isEmpty` tells whether there was
        any text. */
    juce::int64 hashOfCurrentText (bool& isEmpty);
};
} // namespace VxLib
