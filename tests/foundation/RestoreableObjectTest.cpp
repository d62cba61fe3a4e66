/*
 * Checks how RestoreableObject turns an object's state into XML text and back, and how its
 * saved-state hash tells whether the object has changed. The small classes here implement store()
 * and restore() on the state tree, and the base class calls them when a test saves, restores or
 * asks for text. The text is compared with literals, with JUCE's own XML writer, and between two
 * routes: written while store() runs, or written from the finished tree. referenceHash works
 * character by character and is the yardstick for the hashes.
 */
#include <gtest/gtest.h>

#include "foundation/RestoreableObject.h"
#include "foundation/NumberText.h"

#include <functional>
#include <iterator>
#include <string>
#include <limits>
#include <vector>

using VxLib::RestoreableObject;

namespace
{
// The fallbacks in restore() (0 and -1) differ from the starting values (1 and 105), so a restore
// that found no properties would be visible. restoreCount shows whether restore() ran at all.
struct Trigger : public RestoreableObject
{
    juce::Identifier getName() const override { return "Trigger"; }

    void store() override
    {
        state->setProperty ("type", type, nullptr);
        state->setProperty ("code", code, nullptr);
    }

    void restore() override
    {
        type = state->getProperty ("type", 0);
        code = state->getProperty ("code", -1);
        ++restoreCount;
    }

    // Null until the object has first been saved or restored.
    const juce::ValueTree* getState() const { return state.get(); }

    int type = 1, code = 105, restoreCount = 0;
};

// A restore from a tree without these properties gives -1 and "none", values no test stores, so it
// can be told apart from a restore that did not happen.
struct Leaf : public RestoreableObject
{
    Leaf (int v = 0, juce::String t = {}) : value (v), text (std::move (t)) {}
    juce::Identifier getName() const override { return "Leaf"; }

    void store() override
    {
        state->setProperty ("value", value, nullptr);
        state->setProperty ("text", text, nullptr);
    }

    void restore() override
    {
        value = state->getProperty ("value", -1);
        text = state->getProperty ("text", "none");
    }

    const juce::ValueTree* getState() const { return state.get(); }

    int value;
    juce::String text;
};

// A parent using every child operation: a single child under a role name, a list and a
// free-form tree kept beside its fields.
struct Composite : public RestoreableObject
{
    juce::Identifier getName() const override { return "Composite"; }

    // The order here is the order in the text. The single child is stored under the name "single"
    // instead of its own name "Leaf", while list entries keep "Leaf" inside "Entries".
    void store() override
    {
        state->setProperty ("description", description, nullptr);
        state->setProperty ("owner", owner, nullptr);
        state->setProperty ("version", version, nullptr);
        addChildState ("single", single);
        for (auto& entry : entries)
            addChildToList ("Entries", entry);
        storeChildTree (data);
    }

    void restore() override
    {
        description = state->getProperty ("description", "");
        owner = state->getProperty ("owner", "");
        version = state->getProperty ("version", 0);
        childFound = restoreChild ("single", single);
        entries.clear();
        // A missing list gives an invalid tree with no children, so the vector ends up empty. It
        // gets its full size first and each entry is then restored in place.
        entries.resize ((size_t) state->getChildWithName ("Entries").getNumChildren());
        for (size_t i = 0; i < entries.size(); ++i)
            restoreChildFromList (*state, "Entries", (int) i, entries[i]);
        restoreChildTree (data);
    }

    const juce::ValueTree* getState() const { return state.get(); }

    juce::String description { "wraps after sixty" }, owner { "somebody with a long name" };
    int version = 3;
    Leaf single { 7, "seven" };
    std::vector<Leaf> entries { Leaf (1, "one"), Leaf (2, "two") };
    juce::ValueTree data { "data", { { "flag", 1 } } };
    bool childFound = false;
};

// The declaration is followed by a line end and an empty line, both with CR and LF. The hash of
// the saved state covers it too.
const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n");

// h = h * 101 + code point, unsigned 64-bit with wrap-around.
juce::int64 referenceHash (const juce::String& text)
{
    // Unsigned so that overflow wraps in a defined way. For "ab" the loop gives 97 first and then
    // 97 * 101 + 98 = 9895.
    juce::uint64 h = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        h = h * 101u + (juce::uint64) p.getAndAdvance();
    return (juce::int64) h;
}
} // namespace

TEST (RestoreableObject, WritesTheExactTextWithAndWithoutHeader)
{
    Trigger trigger;
    EXPECT_EQ (trigger.createXmlText (false), "<Trigger type=\"1\" code=\"105\"/>\r\n");
    EXPECT_EQ (trigger.createXmlText (true), header + "<Trigger type=\"1\" code=\"105\"/>\r\n");

    // The second attribute ends past column 60, so the third goes on the next line, aligned
    // under the first; children are indented two spaces per level.
    const juce::String composite =
        "<Composite description=\"wraps after sixty\" owner=\"somebody with a long name\"\r\n"
        "           version=\"3\">\r\n"
        "  <single value=\"7\" text=\"seven\"/>\r\n"
        "  <Entries>\r\n"
        "    <Leaf value=\"1\" text=\"one\"/>\r\n"
        "    <Leaf value=\"2\" text=\"two\"/>\r\n"
        "  </Entries>\r\n"
        "  <data flag=\"1\"/>\r\n"
        "</Composite>\r\n";

    Composite object;
    EXPECT_EQ (object.createXmlText (false), composite);
    EXPECT_EQ (object.createXmlText (true), header + composite);
}

TEST (RestoreableObject, TextRoundTripBetweenTwoInstances)
{
    Composite a;
    a.description = juce::String (juce::CharPointer_UTF8 ("quotes \" & <brackets> and \xc3\xa9"));
    a.single = Leaf (-4, "minus four");
    a.entries = { Leaf (10, "ten"), Leaf (20, "twenty"), Leaf (30, "thirty") };
    a.data.setProperty ("extra", "kept", nullptr);

    Composite b;
    // Emptied so that the three entries found later can only come from the text.
    b.entries.clear();
    b.restoreFromXmlText (a.createXmlText (true));

    EXPECT_EQ (b.description, a.description);
    EXPECT_TRUE (b.childFound);
    EXPECT_EQ (b.single.value, -4);
    EXPECT_EQ (b.single.text, "minus four");
    ASSERT_EQ (b.entries.size(), 3u);
    EXPECT_EQ (b.entries[2].value, 30);
    EXPECT_EQ (b.entries[1].text, "twenty");
    EXPECT_EQ (b.data.getProperty ("extra").toString(), "kept");

    // After a restore each child's state tree is the very node inside the parent's tree.
    EXPECT_EQ (*b.single.getState(), b.getState()->getChildWithName ("single"));
    EXPECT_EQ (b.data, b.getState()->getChildWithName ("data"));
    // Equal texts show that nothing was lost or reordered, including the fields not compared one
    // by one above.
    EXPECT_EQ (b.createXmlText (true), a.createXmlText (true));
}

TEST (RestoreableObject, TextThatDoesNotMatchLeavesTheObjectUnchanged)
{
    const juce::String goodBody ("<Trigger type=\"3\" code=\"20001\"/>");
    // The cases cover text that is no XML, names differing just in case, another object's name, an
    // element left open and a document type declaration. The last is refused even where the rest
    // is well formed, so neither an entity nor an outside file can supply a value.
    const juce::String cases[] = {
        "",
        "plain words that are not XML",
        "<trigger type=\"3\" code=\"20001\"/>",
        "<TRIGGER type=\"3\" code=\"20001\"/>",
        "<Action type=\"3\" code=\"20001\"/>",
        "<Trigger type=\"3\" code=\"20001\">",
        "<?xml version=\"1.0\"?><!DOCTYPE Trigger [<!ENTITY e \"3\">]><Trigger type=\"&e;\" code=\"1\"/>",
        "<!DOCTYPE Trigger SYSTEM \"/etc/passwd\"><Trigger type=\"3\" code=\"1\"/>",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);
        Trigger trigger;
        trigger.restoreFromXmlText (goodBody);
        // Makes the object differ from the text it was restored from, so a restore that went ahead
        // would put back 3 or another value in place of 9.
        trigger.type = 9;
        trigger.updateSavedStateHash();
        const auto hash = trigger.savedStateHash;
        // Copying a ValueTree copies a reference to the same node, and == compares nodes, not
        // contents. The check at the end therefore notices if the state has been exchanged for
        // another tree, even one with equal properties.
        const auto stateBefore = *trigger.getState();

        trigger.restoreFromXmlText (text);

        EXPECT_EQ (trigger.type, 9);
        EXPECT_EQ (trigger.code, 20001);
        // The one restore counted is that of the good text at the start.
        EXPECT_EQ (trigger.restoreCount, 1);
        EXPECT_EQ (trigger.savedStateHash, hash);
        EXPECT_EQ (*trigger.getState(), stateBefore);
    }
}

TEST (RestoreableObject, BrokenUtf8IsRepairedBeforeParsing)
{
    // Raw bytes as a careless reader would make them: a lone lead byte inside an attribute
    // and a four-byte lead byte at the very end.
    const char bytes[] = "<Leaf value=\"5\" text=\"a\xf0" "b\"/>\xf0";
    const auto text = juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1);

    Leaf leaf;
    leaf.restoreFromXmlText (text);
    EXPECT_EQ (leaf.value, 5);
    // The stray lead byte becomes the replacement character U+FFFD, and the one after the element
    // leaves no trace. The literals are split before the b because it is a hex digit and would
    // otherwise be taken into the escape.
    EXPECT_EQ (leaf.text, juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbd" "b")));
}

TEST (RestoreableObject, SavedStateHashFollowsTheTextWithHeader)
{
    Trigger trigger;
    // An object that has not been saved has the hash 0, which counts as changed.
    EXPECT_EQ (trigger.savedStateHash, 0);
    EXPECT_TRUE (trigger.hasChangedSinceSavedState());

    trigger.updateSavedStateHash();
    EXPECT_EQ (trigger.savedStateHash, referenceHash (header + "<Trigger type=\"1\" code=\"105\"/>\r\n"));
    EXPECT_FALSE (trigger.hasChangedSinceSavedState());

    trigger.code = 106;
    EXPECT_TRUE (trigger.hasChangedSinceSavedState());
    // The comparison is made on the text and not on a flag set by edits, so going back to the
    // saved value makes the object count as unchanged again.
    trigger.code = 105;
    EXPECT_FALSE (trigger.hasChangedSinceSavedState());
}

TEST (RestoreableObject, TheSavedStateHashFollowsAChangeOfOneChildWithoutTheWholeText)
{
    // The child's element wraps its attributes at its own indentation, and holds text
    // beyond ASCII: written alone it must read exactly as inside the document.
    Composite composite;
    // Remembers what surrounds one child in the saved text. The part has to be named before the
    // hash is taken; the call then fills in the rest and sets found when it came across that
    // child.
    RestoreableObject::SavedTextAroundPart around;
    around.part = &composite.single;
    composite.updateSavedStateHash (around);
    ASSERT_TRUE (around.found);
    EXPECT_EQ (composite.savedStateHash, referenceHash (composite.createXmlText (true)));

    // Gives back a function that makes the change, so that followPartInSavedState can look at the
    // child before and after it. The text is captured by copy and does not depend on the
    // argument's lifetime.
    const auto changeChild = [&] (const juce::String& text) { return [&composite, text] { composite.single.text = text; }; };

    // Only the child changed: the saved state takes the change in.
    EXPECT_TRUE (composite.followPartInSavedState (around, changeChild (juce::CharPointer_UTF8 ("eight \xc3\xa9l\xc3\xa9ments, a text long enough to wrap"))));
    EXPECT_EQ (composite.savedStateHash, referenceHash (composite.createXmlText (true)));
    EXPECT_FALSE (composite.hasChangedSinceSavedState());

    // An edit elsewhere meanwhile still counts, and no longer once it is undone.
    composite.version = 4;
    // True although the version differs from the saved one: what counts is that the child itself
    // was still as saved. The new hash describes the saved version 3 with the new child text,
    // which is why undoing the edit makes the two agree.
    EXPECT_TRUE (composite.followPartInSavedState (around, changeChild ("nine")));
    EXPECT_TRUE (composite.hasChangedSinceSavedState());
    composite.version = 3;
    EXPECT_FALSE (composite.hasChangedSinceSavedState());

    // A child already changed since the save: the change happens, the saved state stays.
    const auto saved = composite.savedStateHash;
    // The saved text has 7 here. Taking the change in now would also mark this unsaved 70 as
    // saved, so the call must refuse and leave the hash as it is, though it still makes the
    // change.
    composite.single.value = 70;
    EXPECT_FALSE (composite.followPartInSavedState (around, changeChild ("ten")));
    EXPECT_EQ (composite.single.text, "ten");
    EXPECT_EQ (composite.savedStateHash, saved);
    EXPECT_TRUE (composite.hasChangedSinceSavedState());

    // Saved another way since (a save of an edit elsewhere): the whole text tells.
    composite.single.value = 7;
    composite.owner = "somebody else";
    // Updated without the surroundings, so what was remembered still has the old owner and no
    // longer fits the saved hash. Following must work all the same, and a second call checks that
    // it goes on working afterwards.
    composite.updateSavedStateHash();
    EXPECT_TRUE (composite.followPartInSavedState (around, changeChild ("eleven")));
    EXPECT_FALSE (composite.hasChangedSinceSavedState());
    EXPECT_TRUE (composite.followPartInSavedState (around, changeChild ("twelve")));
    EXPECT_FALSE (composite.hasChangedSinceSavedState());
}

TEST (RestoreableObject, ACopyHasNoHashAndNoState)
{
    Trigger original;
    original.updateSavedStateHash();
    ASSERT_NE (original.getState(), nullptr);

    // The fields come across, but the state and the hash belong to the object that was saved. A
    // copy starts like an object not saved yet, and assignment is held to the same rule.
    Trigger copy (original);
    EXPECT_EQ (copy.savedStateHash, 0);
    EXPECT_EQ (copy.getState(), nullptr);
    EXPECT_EQ (copy.code, 105);

    Trigger assigned;
    assigned = original;
    EXPECT_EQ (assigned.savedStateHash, 0);
    EXPECT_EQ (assigned.getState(), nullptr);
}

TEST (RestoreableObject, ChildOperationsOnMissingOrRepeatedEntries)
{
    struct Parent : public RestoreableObject
    {
        juce::Identifier getName() const override { return "Parent"; }
        void store() override
        {
            addChildState ("role", first);
            // Takes a name already in use. The first child keeps it and the second is not stored,
            // so the saved tree has one child, with the value 1.
            addChildState ("role", second);
        }
        void restore() override
        {
            missingFound = restoreChild ("absent", first);
            restoreChildFromList (*state, "List", listIndex, first);
            restoreChildTree (tree);
        }
        Leaf first { 1, "first" }, second { 2, "second" };
        int listIndex = 0;
        bool missingFound = true;
        juce::ValueTree tree { "free", { { "kept", 1 } } };
    };

    Parent parent;
    const auto saved = parent.saveToValueTree ("Parent");
    ASSERT_EQ (saved.getNumChildren(), 1);
    EXPECT_EQ ((int) saved.getChild (0).getProperty ("value"), 1);

    // The tree has no "absent" and no "free" child, and its one list entry has no text, so one
    // restore meets several kinds of missing data.
    const auto list = juce::ValueTree ("Parent", {}, { juce::ValueTree ("List", {}, { juce::ValueTree ("Leaf", { { "value", 42 } }) }) });

    // The list has one entry, so these are the indices just outside it on either side. Both must
    // leave the object's own value of 1 in place.
    for (const int index : { -1, 1 })
    {
        SCOPED_TRACE (index);
        Parent p;
        p.tree.appendChild (juce::ValueTree ("child"), nullptr);
        p.listIndex = index;
        p.restoreFromValueTree (list);
        EXPECT_FALSE (p.missingFound);
        EXPECT_EQ (p.first.value, 1);
        // With no stored tree of that name the free-form tree loses its children but keeps its
        // properties.
        EXPECT_EQ (p.tree.getNumChildren(), 0);
        EXPECT_EQ ((int) p.tree.getProperty ("kept"), 1);
    }

    Parent p;
    p.restoreFromValueTree (list);
    EXPECT_EQ (p.first.value, 42);
    // The fallback from Leaf::restore(), which proves that the entry was restored and not just
    // patched with the one property present.
    EXPECT_EQ (p.first.text, "none");
}

TEST (RestoreableObject, AnInvalidTreeRestoresDefaults)
{
    Composite object;
    object.restoreFromValueTree (juce::ValueTree());
    // The object does take over a state, but an invalid one. restore() still runs on it, so plain
    // fields get their fallbacks and the list becomes empty, whereas the single child is not found
    // and keeps its 7.
    EXPECT_FALSE (object.getState()->isValid());
    EXPECT_EQ (object.version, 0);
    EXPECT_FALSE (object.childFound);
    EXPECT_TRUE (object.entries.empty());
    EXPECT_EQ (object.single.value, 7);
}

TEST (RestoreableObject, AStoredChildTreeMovesToTheNewState)
{
    Composite object;
    object.saveToValueTree ("Composite");
    // Holds on to the first state, which the second save replaces, so that it can still be
    // examined afterwards.
    const auto firstState = *object.getState();
    ASSERT_EQ (object.data.getParent(), firstState);

    object.saveToValueTree ("Composite");
    EXPECT_EQ (object.data.getParent(), *object.getState());
    // A node has at most one parent. The tree itself is stored, not a copy, so the second save has
    // to take it out of the old state before adding it to the new one.
    EXPECT_FALSE (firstState.getChildWithName ("data").isValid());
}

TEST (RestoreableObject, TreeTextIsByteForByteWhatJuceWritesOfTheTree)
{
    juce::XmlElement::TextFormat format;
    // The same wrapping and line ends as the text under test. JUCE's writer with these settings is
    // the reference for the bytes.
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";

    const auto juceText = [&] (const juce::ValueTree& tree, bool withHeader)
    {
        auto f = format;
        f.addDefaultHeader = withHeader;
        juce::MemoryOutputStream out;
        // The doubles are turned into text beforehand, because JUCE's own conversion loses digits
        // for some of them.
        VxLib::NumberText::withDoublesAsText (tree).createXml()->writeTo (out, f);
        return out.toUTF8();
    };

    const auto ourText = [] (const juce::ValueTree& tree, bool withHeader)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (RestoreableObject::writeXmlText (tree, withHeader, out));
        return out.toUTF8();
    };

    juce::ValueTree values ("values");
    // A mix of signs, whole numbers, fractions and very large or small magnitudes, with infinities
    // and NaN, which have no ordinary decimal form.
    const double doubles[] = { 1.0594630943592953e-5, 0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 1.0 / 3.0, -2.0 / 3.0, 1e-5, 1.5e-5, 9.99e-6, 1e6, 999999.5,
                               123456.789, 3.0e300, -4.0e-300, 44100.0, 2147483648.0, 1e-3, 0.05, 12.25, 5e-324,
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN() };
    for (size_t i = 0; i < std::size (doubles); ++i)
        values.setProperty ("d" + juce::String ((int) i), doubles[i], nullptr);

    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus is applied.
    values.setProperty ("int", -2147483647 - 1, nullptr);
    values.setProperty ("int64", (juce::int64) -9000000000000000000LL, nullptr);
    values.setProperty ("yes", true, nullptr);
    values.setProperty ("no", false, nullptr);
    values.setProperty ("void", juce::var(), nullptr);
    values.setProperty ("undefined", juce::var::undefined(), nullptr);
    values.setProperty ("float", 0.1f, nullptr);

    juce::ValueTree texts ("texts");
    const char* strings[] = { "", "plain", "a&b<c>d\"e'f", "tab\there", "line\r\nbreak\n", "semi;colon:(x)[y]{z}|~%*@#$!?+=/\\",
                              "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", "`^", "\x7f" };
    for (size_t i = 0; i < std::size (strings); ++i)
        texts.setProperty ("s" + juce::String ((int) i), juce::String (juce::CharPointer_UTF8 (strings[i])), nullptr);

    // Wrapping: attributes of varied lengths, some exactly at the limit.
    juce::ValueTree wrapped ("w");
    // The lengths run 0, 7, 14, 21, 5 and so on. As 7 and 23 have no common factor, 40 steps reach
    // each length from 0 to 22, which puts line ends at many different columns.
    for (int i = 0; i < 40; ++i)
        wrapped.setProperty ("attribute" + juce::String (i), juce::String::repeatedString ("x", (i * 7) % 23), nullptr);

    juce::ValueTree root ("Root");
    root.setProperty ("name", "root", nullptr);
    root.appendChild (values, nullptr);
    root.appendChild (texts, nullptr);
    root.appendChild (wrapped, nullptr);
    juce::ValueTree deep ("deep");
    root.appendChild (deep, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        juce::ValueTree next (juce::Identifier ("level" + juce::String (i)));
        next.setProperty ("i", i, nullptr);
        deep.appendChild (next, nullptr);
        deep.appendChild (juce::ValueTree ("empty"), nullptr);
        // Points the handle at the new node and leaves the old one unchanged, so each pass adds a
        // level inside the previous one, beside an empty element.
        deep = next;
    }
    juce::ValueTree unicodeTag (juce::Identifier (juce::String (juce::CharPointer_UTF8 ("t\xc3\xa4g"))));
    unicodeTag.setProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 ("\xc3\xa4ttr"))), 1, nullptr);
    root.appendChild (unicodeTag, nullptr);

    // Binary data takes JUCE's own path, with the same result.
    juce::ValueTree binary ("binary");
    binary.setProperty ("data", juce::MemoryBlock ("abc", 3), nullptr);

    // Some of these are written twice, as part of root and on their own, so the same attributes
    // are wrapped at different indentations.
    for (const auto& tree : { root, values, texts, wrapped, juce::ValueTree ("single"), binary })
    {
        for (const bool withHeader : { false, true })
        {
            const auto expected = juceText (tree, withHeader);
            const auto text = ourText (tree, withHeader);
            EXPECT_EQ (text, expected) << tree.getType().toString();

            // The hash of the bytes is the hash of the string they make.
            const auto bytes = text.toStdString();
            EXPECT_EQ (RestoreableObject::hashOfText (bytes.data(), bytes.size()), referenceHash (text));
        }
    }

    juce::MemoryOutputStream out;
    // An invalid tree has no element to write, which is reported by the result.
    EXPECT_FALSE (RestoreableObject::writeXmlText (juce::ValueTree(), true, out));
}

// The hash of bytes reads plain ASCII in blocks: every length, every position of a
// multi-byte character or of a zero byte (where the text ends) must still hash as the
// string the bytes make.
TEST (RestoreableObject, HashOfBytesAtEveryLengthAndPosition)
{
    // The zero byte needs the constructor with a count, as a string made from the literal "\0"
    // would be empty.
    const std::string pieces[] = { "\xc3\xa4", "\xe2\x82\xac", "\xf0\x9f\x8e\xb9", std::string (1, '\0') };

    for (size_t length = 0; length <= 26; ++length)
    {
        std::string plain;
        // Gives codes from 33 to 122: plain ASCII without a zero, and varied enough for characters
        // swapped or skipped in a block to change the hash.
        for (size_t i = 0; i < length; ++i)
            plain += (char) ('!' + (i * 7) % 90);

        EXPECT_EQ (RestoreableObject::hashOfText (plain.data(), plain.size()),
                   referenceHash (juce::String::fromUTF8 (plain.data(), (int) plain.size()))) << length;

        for (const auto& piece : pieces)
        {
            // Runs up to and including the length, so the piece is also tried after the last
            // character.
            for (size_t at = 0; at <= length; ++at)
            {
                auto bytes = plain;
                bytes.insert (at, piece);
                // Without a zero find() gives npos and substr() takes the whole text. With a zero
                // inserted at position 2 of five characters, just the first two count.
                const auto untilZero = bytes.substr (0, bytes.find ('\0'));
                EXPECT_EQ (RestoreableObject::hashOfText (bytes.data(), bytes.size()),
                           referenceHash (juce::String::fromUTF8 (untilZero.data(), (int) untilZero.size())))
                    << "length " << length << ", at " << at << ", piece of " << piece.size();
            }
        }
    }
}

namespace
{
/** An object whose store() is given by a test: each shape of store() that objects use, or
    could use, must give the same text written while storing as written from the tree. */
struct Shaped : public RestoreableObject
{
    using Store = std::function<void (Shaped&)>;

    explicit Shaped (Store s, juce::Identifier n = "Shaped") : storeFunction (std::move (s)), name (n) {}

    juce::Identifier getName() const override { return name; }
    void store() override { storeFunction (*this); }
    void restore() override {}

    // Goes through storeProperty, which lets the value be written straight into the text.
    // treeProperty below sets it on the state tree instead, and the tests mix the two on purpose.
    void property (const juce::Identifier& key, const juce::var& value) { storeProperty (key, value); }
    void treeProperty (const juce::Identifier& key, const juce::var& value) { state->setProperty (key, value, nullptr); }
    void child (const juce::Identifier& type, RestoreableObject& c) { addChildState (type, c); }
    void listEntry (const juce::Identifier& list, RestoreableObject& c) { addChildToList (list, c); }
    void tree (const juce::ValueTree& t) { storeChildTree (t); }
    // Appends a copy because a node can have just one parent, and the same tree is handed over
    // each time store() runs.
    void appendToState (const juce::ValueTree& t) { state->appendChild (t.createCopy(), nullptr); }

    Store storeFunction;
    juce::Identifier name;
};

void leafProperties (Shaped& s)
{
    s.property ("number", 42);
    // Long enough to pass column 60, so the attribute after it moves to a new line, aligned by the
    // indentation of the place where the object is stored.
    s.property ("text", "a long enough text to need the wrapping of attributes");
    s.property ("gain", 0.5);
}
} // namespace

TEST (RestoreableObject, TextWrittenWhileStoringIsTheTreesText)
{
    Shaped leaf (leafProperties, "Leaf");
    Shaped other ([] (Shaped& s) { s.property ("x", -1); }, "Other");
    // Refers to the two objects above by reference, so they have to outlive it.
    Shaped nested ([&] (Shaped& s)
    {
        s.property ("level", 1);
        s.child ("inner", leaf);
        s.listEntry ("Entries", other);
    }, "Nested");
    const juce::ValueTree data ("data", { { "flag", true }, { "name", "free & \"quoted\"" } },
                                { juce::ValueTree ("deeper", { { "v", 2.25 } }) });
    const auto unicode = juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 <\xe2\x82\xac>\r\n"));

    struct Case
    {
        const char* name;
        Shaped::Store store;
    };

    const Case cases[] = {
        { "nothing", [] (Shaped&) {} },
        { "streamed properties only", leafProperties },
        { "streamed properties, then every kind of child", [&] (Shaped& s)
          {
              leafProperties (s);
              s.child ("single", leaf);
              s.listEntry ("Entries", leaf);
              s.listEntry ("Entries", nested);
              s.tree (data);
              s.listEntry ("Other", other);
          } },
        { "tree properties, then children", [&] (Shaped& s)
          {
              s.treeProperty ("a", "first");
              s.treeProperty ("b", 2);
              s.child ("single", nested);
          } },
        { "a streamed property after a child", [&] (Shaped& s)
          {
              s.property ("before", 1);
              s.child ("single", leaf);
              // Attributes belong in the start tag, which comes before the child in the text. Text
              // written strictly in the order of the calls would already be past it.
              s.property ("after", 2);
          } },
        { "a tree property after a child", [&] (Shaped& s)
          {
              s.treeProperty ("before", 1);
              s.child ("single", leaf);
              s.treeProperty ("after", 2);
          } },
        { "streamed and tree properties", [&] (Shaped& s)
          {
              s.property ("streamed", 1);
              s.treeProperty ("tree", 2);
          } },
        { "a tree property set again", [&] (Shaped& s)
          {
              s.treeProperty ("value", 1);
              s.treeProperty ("other", 2);
              // Setting a property again changes its value and keeps its place, so "value" must
              // come out as 3 and still stand before "other".
              s.treeProperty ("value", 3);
          } },
        { "a list interrupted by another child", [&] (Shaped& s)
          {
              s.listEntry ("Entries", leaf);
              s.child ("single", other);
              // Joins the list begun before "single", so the entry belongs in an element that
              // precedes the child stored last.
              s.listEntry ("Entries", nested);
          } },
        { "a role taken twice", [&] (Shaped& s)
          {
              s.child ("role", leaf);
              s.child ("role", other);
              s.tree (juce::ValueTree ("role"));
          } },
        { "children appended by store() itself", [&] (Shaped& s)
          {
              s.treeProperty ("a", 1);
              s.appendToState (data);
          } },
        { "appended children beside child operations", [&] (Shaped& s)
          {
              s.child ("single", leaf);
              s.appendToState (data);
          } },
        { "texts to escape", [&] (Shaped& s)
          {
              s.property ("unicode", unicode);
              s.property ("empty", juce::String());
              s.property ("yes", true);
              // 2 to the power of 40, too large for 32 bits.
              s.property ("big", (juce::int64) 1 << 40);
              s.child ("single", leaf);
          } },
        { "a value with no plain text", [&] (Shaped& s)
          {
              s.property ("binary", juce::MemoryBlock ("abc", 3));
              s.child ("single", leaf);
          } },
    };

    for (const auto& c : cases)
    {
        for (const bool withHeader : { false, true })
        {
            SCOPED_TRACE (c.name + juce::String (withHeader ? " with header" : ""));
            Shaped object (c.store);

            std::string fromTree;
            // The text from the tree is the reference. The calls after it work on the same object,
            // so the store functions must give the same result however often they run.
            ASSERT_TRUE (RestoreableObject::writeXmlText (object.saveToValueTree (object.getName()), withHeader, fromTree));

            std::string written;
            ASSERT_TRUE (object.writeStateText (withHeader, written));
            EXPECT_EQ (written, fromTree);
            EXPECT_EQ (object.createXmlText (withHeader), juce::String::fromUTF8 (fromTree.data(), (int) fromTree.size()));

            if (withHeader)
            {
                // Checked just for the text with the header, since that is what the saved-state
                // hash covers.
                object.updateSavedStateHash();
                EXPECT_EQ (object.savedStateHash, RestoreableObject::hashOfText (fromTree.data(), fromTree.size()));
            }
        }
    }
}

// A save changes its copy of the state (the file's name, paths relative to its folder)
// without changing the objects: on the saved object's properties, and on a child stored as
// a whole tree, the same whether the text is written while storing or from the tree.
TEST (RestoreableObject, AdjustmentsChangeOnlyTheWrittenText)
{
    Shaped single (leafProperties, "Leaf"), entry (leafProperties, "Leaf");

    for (const bool streamed : { true, false })
    {
        SCOPED_TRACE (streamed ? "written while storing" : "written from the tree");
        Shaped object ([&] (Shaped& s)
        {
            s.treeProperty ("name", "old");
            s.child ("single", single);
            s.listEntry ("Entries", entry);

            // A property after a child makes the text come from the tree.
            if (! streamed)
                s.treeProperty ("late", 1);
        });

        RestoreableObject::StoreAdjustments adjustments;
        // Asks for this child to be stored as a tree of its own, so that adjust gets a tree it can
        // change. "single" is left out and must keep its text.
        adjustments.wholeTrees = { &entry };
        adjustments.adjust = [&] (const RestoreableObject& o, juce::ValueTree& tree)
        {
            // Called for the object itself, where it changes the name, and for the list entry,
            // where it changes the text.
            tree.setProperty (&o == &object ? "name" : "text", "new", nullptr);
        };

        std::string written;
        ASSERT_TRUE (object.writeStateText (false, written, &adjustments));

        // Built from an ordinary save with the same two changes made by hand, so a difference
        // would mean that too much or too little was adjusted.
        auto expected = object.saveToValueTree (object.getName());
        expected.setProperty ("name", "new", nullptr);
        expected.getChildWithName ("Entries").getChild (0).setProperty ("text", "new", nullptr);
        std::string fromTree;
        ASSERT_TRUE (RestoreableObject::writeXmlText (expected, false, fromTree));

        EXPECT_EQ (written, fromTree);
        // Without adjustments the text must show the old values again, which means that no object
        // took over a change.
        EXPECT_FALSE (object.createXmlText (false).contains ("\"new\""));
    }
}

TEST (RestoreableObject, AReleasedTreeKeepsWhatOthersHold)
{
    juce::ValueTree root ("root");
    juce::ValueTree kept ("kept", { { "p", 1 } }, { juce::ValueTree ("a"), juce::ValueTree ("b", {}, { juce::ValueTree ("c") }) });
    root.appendChild (juce::ValueTree ("level", {}, { kept, juce::ValueTree ("gone", {}, { juce::ValueTree ("x") }) }), nullptr);
    // A handle on the node "x" alone; its parent "gone" is held by nothing but the tree.
    const auto gone = root.getChild (0).getChild (1).getChild (0);

    // A second handle on the same root node. Releasing it may only clear that handle, as the node
    // is still in use.
    auto shared = root;
    RestoreableObject::releaseTree (shared);
    EXPECT_FALSE (shared.isValid());
    EXPECT_EQ (root.getChild (0).getNumChildren(), 2) << "another holder keeps the whole tree";

    // Now the last handle on the root, so the tree is really taken apart. Nodes held elsewhere
    // lose their parent but must keep what is below them: "kept" still has "a" and "b", and "b"
    // still has "c", although nobody holds those directly.
    RestoreableObject::releaseTree (root);
    EXPECT_FALSE (root.isValid());
    EXPECT_FALSE (kept.getParent().isValid());
    EXPECT_EQ (kept.getNumChildren(), 2);
    EXPECT_EQ (kept.getChild (1).getNumChildren(), 1);
    EXPECT_EQ ((int) kept["p"], 1);
    EXPECT_FALSE (gone.getParent().isValid());
}
