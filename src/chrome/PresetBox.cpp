/*
 * Shows a store's presets as a scrolling list of rows with tag buttons above it. A rebuild asks
 * the storage interface for names and groups, filters them by the chosen tags and writes plain
 * rows; a second step turns those in the viewport into components and drops the others. Clicks on
 * rows, tags and menus come back to the box, which calls the store and then asks for another
 * rebuild through the async updater. That delay lets a row or tag finish its own callback before
 * the rebuild deletes it. A timer started by each choice holds back the "*" until the load has
 * settled.
 */
#include "chrome/PresetBox.h"

#include "gui/ComponentSwitcher.h"
#include "gui/ContrastColour.h"
#include "gui/TextFitting.h"

#include <unordered_set>

namespace VxLib
{
namespace
{
// The same two characters at which tagsOf splits a name.
bool isTagSeparator (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t';
}

// The end of the tag is checked too, so "#pad" is found in "Warm #pad" but not in "Warm #pads".
bool carriesTag (const juce::String& storedName, const juce::String& tag)
{
    const auto marked = "#" + tag;
    return storedName.containsIgnoreCase (marked + " ") || storedName.endsWithIgnoreCase (marked);
}
} // namespace

//==============================================================================
std::pair<juce::String, juce::String> PresetBox::splitNameAndTags (const juce::String& text)
{
    juce::String namePart, tagPart;
    bool inTag = false;

    // "Warm Pad #soft #long" gives "Warm Pad" and "soft long". The blank that ends a tag goes to
    // the name part, so "Warm #soft Pad" keeps two blanks between its words.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '#')
        {
            // A "#" inside a tag starts the next one: "#a#b" gives "a b".
            inTag = true;
            tagPart << ' ';
            continue;
        }

        if (inTag && isTagSeparator (c))
            inTag = false;

        if (inTag)
            tagPart << juce::String::charToString (c);
        else
            namePart << juce::String::charToString (c);
    }

    return { namePart.trim(), tagPart.trim() };
}

juce::StringArray PresetBox::tagsOf (const juce::String& storedName)
{
    juce::StringArray tags;

    // Most names carry no tag: they cost no tokens.
    if (! storedName.containsChar ('#'))
        return tags;

    // Only a "#" at the start of a token counts: "Lead#2" carries no tag, and a lone "#" is
    // dropped. A tag written twice is returned twice; rebuild lists it once.
    for (const auto& token : juce::StringArray::fromTokens (storedName, " \t", {}))
        if (token.startsWithChar ('#'))
            if (const auto tag = token.substring (1).toLowerCase(); tag.isNotEmpty())
                tags.add (tag);

    return tags;
}

//==============================================================================
PresetBox::PresetBox (const juce::String& typeName)
    : addButton ("Add " + typeName + " Preset"),
      editButton ("...")
{
    hashTagTable = std::make_unique<HashTagTable> (*this);
    portContent = std::make_unique<PortContent> (*this);
    // Set before the content goes in, as the viewport reports its changes through this pointer.
    viewport.owner = this;

    addButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    editButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    addButton.addListener (this);
    editButton.addListener (this);
    addAndMakeVisible (addButton);
    addChildComponent (editButton);
    addChildComponent (*hashTagTable);
    // False: the viewport must not delete the content, which portContent owns.
    viewport.setViewedComponent (portContent.get(), false);
    addAndMakeVisible (viewport);
    // The storage methods are pure virtual and belong to the derived class, which is not
    // constructed yet, so the first rebuild has to wait for the message loop.
    triggerAsyncUpdate();
}

PresetBox::~PresetBox()
{
    stopTimer();
    cancelPendingUpdate();
    // Taking the content out changes the visible area; without an owner that no longer leads to
    // updateShownRows.
    viewport.owner = nullptr;
    viewport.setViewedComponent (nullptr, false);
    items.clear();
    groupItems.clear();
    shownRows.clear();
}

juce::Component& PresetBox::getPortContent() noexcept
{
    return *portContent;
}

void PresetBox::setFooter (std::unique_ptr<juce::Component> newFooter)
{
    // The old footer leaves the box before the assignment deletes it. Null just removes it. The
    // new one gets its bounds at the next resized, which a rebuild also calls.
    if (footer != nullptr)
        removeChildComponent (footer.get());

    footer = std::move (newFooter);

    if (footer != nullptr)
        addAndMakeVisible (*footer);
}

//==============================================================================
void PresetBox::selectPreset (int index)
{
    // This also makes selecting preset 0 of an empty store do nothing.
    if (index < 0 || index >= getNumPresets())
        return;

    // Hides the "*" from here on, so that changes reported during the load don't show as edits.
    settled = false;
    // Called before the new name is set, so the store can still read which preset was active until
    // now.
    loadPreset (index);
    setActivePresetName (getPresetPath (index));
    setActivePresetModified (false);
    repaint();
    portContent->repaint();
    // Choosing again within the time restarts it, so the wait counts from the last choice.
    startTimer (settleMs);
}

void PresetBox::stepPreset (bool forward)
{
    if (! isIdle())
        return;

    const auto active = getActivePresetName();

    if (active.isEmpty())
    {
        selectPreset (0);
        return;
    }

    // Steps go through the whole store, including presets the chosen tags hide. An active name
    // that no preset has leaves everything as it is.
    const auto count = getNumPresets();

    for (int i = 0; i < count; ++i)
    {
        if (getPresetPath (i) == active)
        {
            // With 5 presets, forward from 4 gives 5 % 5 = 0 and back from 0 gives 4 % 5 = 4.
            // Adding count - 1 keeps the left side of % from going negative.
            selectPreset (forward ? (i + 1) % count : (i + count - 1) % count);
            return;
        }
    }
}

void PresetBox::removePreset (int index)
{
    // Must be read before the deletion, after which the index may mean another preset. The test
    // for an empty name keeps an index out of range, whose path is empty too, from matching "no
    // active preset".
    const auto wasActive = getActivePresetName().isNotEmpty() && getPresetPath (index) == getActivePresetName();
    deletePreset (index);

    if (wasActive)
        setActivePresetName ({});

    triggerAsyncUpdate();
}

bool PresetBox::presetExists (const juce::String& name, const juce::String& group)
{
    const auto count = getNumPresets();

    if (count == 0)
        return false;

    // Reserved and disallowed names count as taken, so addPreset moves on to a numbered name.
    if (name.equalsIgnoreCase ("Snapshots") || ! isNameAllowed (name))
        return true;

    // Case and outer blanks don't make a name different: "Pad " collides with "pad".
    const auto wanted = name.trim().toLowerCase();

    for (int i = 0; i < count; ++i)
        if (getPresetGroup (i).equalsIgnoreCase (group) && getPresetName (i).trim().toLowerCase() == wanted)
            return true;

    return false;
}

void PresetBox::startAddingPreset()
{
    juce::String suggestion = "new Preset";
    const auto active = getActivePresetName();

    // Suggests the active preset's shown name; "new Preset" stays when no listed preset is active.
    for (int i = 0; i < getNumPresets(); ++i)
    {
        if (getPresetPath (i) == active)
        {
            suggestion = getDisplayName (getPresetName (i));
            break;
        }
    }

    nameInputBox.showInputBox ("Enter Preset Name", suggestion, this, this, addPresetCommand, cancelCommand);
}

PresetBox::SaveAnswer PresetBox::addPreset (const juce::String& typedName)
{
    auto unique = typedName;

    // The number is put behind the typed name, not behind the last try: with "Pad" and "Pad (1)"
    // taken the result is "Pad (2)".
    for (int m = 1; presetExists (unique, {}); ++m)
        unique = typedName + " (" + juce::String (m) + ")";

    // savePreset may rewrite its argument. The key in its answer, not this text, identifies the
    // preset from then on.
    auto written = unique;
    const auto answer = savePreset (written, {});

    // After a failed save the active preset and its modified flag stay as they were.
    if (answer.saved)
    {
        setActivePresetModified (false);
        setActivePresetName (answer.key);
    }

    triggerAsyncUpdate();
    return answer;
}

void PresetBox::toggleTag (const juce::String& tag)
{
    // rebuild compares the chosen tags with the lower-case ones from tagsOf, so they are kept in
    // that form.
    const auto lower = tag.toLowerCase();

    if (selectedTags.contains (lower))
        selectedTags.removeString (lower);
    else
        selectedTags.add (lower);

    triggerAsyncUpdate();
}

void PresetBox::handleCommandMessage (int commandId)
{
    if (commandId == addPresetCommand && nameInputBox.editor != nullptr)
        addPreset (nameInputBox.editor->getText());
}

void PresetBox::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
        startAddingPreset();
    else if (button == &editButton)
        editButtonPressed (&editButton);
}

void PresetBox::timerCallback()
{
    // A JUCE timer repeats until stopped; one call per choice is wanted.
    stopTimer();
    // Clears the flag a second time, dropping whatever the load itself changed after selectPreset
    // had cleared it.
    setActivePresetModified (false);
    triggerAsyncUpdate();
    settled = true;
}

void PresetBox::cancelSettling()
{
    // A timer left running would still clear the modified flag later.
    stopTimer();
    settled = true;
    repaint();
}

void PresetBox::handleAsyncUpdate()
{
    rebuild();
}

//==============================================================================
void PresetBox::rebuild()
{
    // Works in order: collect names and tags, drop chosen tags that are gone, list headers and
    // matching presets, remake the tag buttons, then discard the row components so that new ones
    // are made for the new list.
    hashTags.clear();
    listedRows.clear();

    const auto count = getNumPresets();
    juce::StringArray names;
    std::vector<juce::StringArray> tagsOfPresets;
    names.ensureStorageAllocated (count);
    tagsOfPresets.reserve ((size_t) juce::jmax (0, count));
    std::unordered_set<juce::String> knownTags;

    for (int i = 0; i < count; ++i)
    {
        // Names and tags are read once here and reused by the filter below.
        names.add (getPresetName (i));
        tagsOfPresets.push_back (tagsOf (names[i]));

        for (const auto& tag : tagsOfPresets.back())
            if (knownTags.insert (tag).second)
                hashTags.add ({ tag, true });
    }

    // Natural order puts "take2" before "take10".
    std::sort (hashTags.begin(), hashTags.end(), [] (const HashTagEntry& a, const HashTagEntry& b)
               { return a.tag.compareNatural (b.tag, false) < 0; });

    // A chosen tag that no preset carries any more would hide every preset and have no button to
    // switch it off. Counting down keeps the remaining indices valid after a removal.
    for (int i = selectedTags.size(); --i >= 0;)
        if (knownTags.count (selectedTags[i]) == 0)
            selectedTags.remove (i);

    // Starts empty, so presets without a group at the top of the list get no header.
    juce::String lastGroup;
    std::unordered_set<juce::String> tagsInView;

    for (int i = 0; i < count; ++i)
    {
        const auto group = getPresetGroup (i);

        // A header is written whenever the group changes, so a group whose presets are not
        // adjacent gets several. It comes before the filter: a group stays listed even when no
        // preset of it matches.
        if (group != lastGroup)
        {
            listedRows.push_back ({ -1, group });
            lastGroup = group;
        }

        const auto& name = names[i];

        // A preset must carry all chosen tags; with none chosen, every preset passes.
        if (! std::all_of (selectedTags.begin(), selectedTags.end(), [&] (const juce::String& t) { return carriesTag (name, t); }))
            continue;

        listedRows.push_back ({ i, {} });

        for (const auto& tag : tagsOfPresets[(size_t) i])
            tagsInView.insert (tag);
    }

    // A tag no listed preset carries would narrow the list to nothing; its button is shown
    // disabled.
    for (auto& entry : hashTags)
        entry.inView = tagsInView.count (entry.tag) > 0;

    hashTagTable->tags.clear();

    for (const auto& entry : hashTags)
    {
        auto* tag = hashTagTable->tags.add (new HashTagTable::Tag (*this, entry.tag, selectedTags.contains (entry.tag)));
        tag->setEnabled (entry.inView);
        // The width is estimated from the length: "bass" gets 8 * 4 + 6 = 38 pixels.
        tag->setSize (8 * entry.tag.length() + 6, 25);
        hashTagTable->addAndMakeVisible (tag);
    }

    hashTagTable->setVisible (! hashTags.isEmpty());

    // Tags are made anew on every rebuild, after the editor set its controls never to take
    // the keyboard focus: the keys must keep reaching the program.
    preventKeyboardFocusRecursively (hashTagTable.get());

    // Every row shows another preset now: the rows in view are made anew.
    items.clearQuick();
    // Both arrays only point at components that shownRows owns, so they are emptied first.
    groupItems.clearQuick();
    shownRows.clear();

    resized();
    updateShownRows();
    repaint();
}

std::unique_ptr<juce::Component> PresetBox::makeRow (const ListedRow& row)
{
    std::unique_ptr<juce::Component> made;

    if (row.presetIndex < 0)
    {
        made = std::make_unique<GroupItem> (*this, row.group);
    }
    else
    {
        auto item = std::make_unique<Item> (*this, row.presetIndex);
        item->optionsButton.setVisible (! isFactoryPreset (row.presetIndex) && editable);
        made = std::move (item);
    }

    // The parent does not own the row; the caller keeps the returned pointer in shownRows.
    portContent->addAndMakeVisible (*made);
    // Made after the editor set its controls never to take the keyboard focus: the keys
    // must keep reaching the program.
    made->setWantsKeyboardFocus (false);
    made->setMouseClickGrabsKeyboardFocus (false);
    preventKeyboardFocusRecursively (made.get());
    return made;
}

juce::Rectangle<int> PresetBox::getRowBounds (int row, int width)
{
    // Row 3 in a list 200 wide lies at x 5, y 5 + 96 = 101, 190 wide and 25 high.
    return { 5, 5 + rowPitch * row, juce::jmax (0, width - 10), rowHeight };
}

juce::Range<int> PresetBox::getRowsInView() const
{
    const auto view = viewport.getViewArea();
    const auto numRows = (int) listedRows.size();

    if (view.isEmpty() || numRows == 0)
        return {};

    // Row r covers y from 5 + 32 r to 30 + 32 r; the borders between rows belong to none.
    const auto top = getRowBounds (0, 0).getY();
    // For a view from y 40 to 140, first is 10 / 32 + 1 = 1 and end is 134 / 32 + 1 = 5: rows 1 to
    // 4. Integer division rounds toward zero, so a view starting above row 0's lower edge, or
    // ending above its top, needs the separate case to avoid being one row off.
    const int first = view.getY() < top + rowHeight ? 0 : (view.getY() - top - rowHeight) / rowPitch + 1;
    const int end = view.getBottom() <= top ? 0 : (view.getBottom() - top - 1) / rowPitch + 1;
    // The end is exclusive, and both are held within the list for a view that reaches past its
    // last row.
    return { juce::jmin (first, numRows), juce::jlimit (0, numRows, end) };
}

void PresetBox::updateShownRows()
{
    const auto inView = getRowsInView();

    for (auto it = shownRows.begin(); it != shownRows.end();)
    {
        if (inView.contains (it->first))
        {
            ++it;
            continue;
        }

        // Gone from the screen now, while ownership moves to retiredRows until the next loop turn.
        portContent->removeChildComponent (it->second.get());
        retiredRows.rows.push_back (std::move (it->second));
        retiredRows.triggerAsyncUpdate();
        it = shownRows.erase (it);
    }

    // Rows that stayed in view keep their component; only missing ones are made.
    for (int row = inView.getStart(); row < inView.getEnd(); ++row)
        if (shownRows.count (row) == 0)
            shownRows[row] = makeRow (listedRows[(size_t) row]);

    // Refilled from the map, whose keys are row numbers, which gives list order whatever order the
    // rows were made in.
    items.clearQuick();
    groupItems.clearQuick();

    for (auto& [row, component] : shownRows)
    {
        component->setBounds (getRowBounds (row, portContent->getWidth()));

        if (auto* item = dynamic_cast<Item*> (component.get()))
            items.add (item);
        else if (auto* header = dynamic_cast<GroupItem*> (component.get()))
            groupItems.add (header);
    }
}

void PresetBox::ListViewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    // Null while the box is being taken apart.
    if (owner != nullptr)
        owner->updateShownRows();
}

void PresetBox::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (hasEditButton())
    {
        editButton.setVisible (editable);
        addButton.setBounds (0, 0, w - editButtonWidth, buttonHeight);
        editButton.setBounds (w - editButtonWidth, 0, editButtonWidth, buttonHeight);
    }
    else
    {
        addButton.setBounds (0, 0, w, buttonHeight);
        editButton.setVisible (false);
    }

    // With the add button hidden, the list takes the whole box.
    auto area = addButton.isVisible() ? juce::Rectangle<int> (0, buttonHeight + listGap, w, h - buttonHeight - listGap)
                                      : getLocalBounds();

    if (footer != nullptr)
    {
        // The footer's own height decides how much it takes, so it needs one before it is handed
        // over.
        const auto footerHeight = juce::jmin (footer->getHeight() > 0 ? footer->getHeight() : 0, area.getHeight());
        footer->setBounds (area.removeFromBottom (footerHeight));
    }

    if (hashTagTable->isVisible())
    {
        // The width is set first, because the height depends on how the tags wrap in it.
        hashTagTable->setBounds (0, 0, w, juce::jmax (1, hashTagTable->getHeight()));
        // Called directly, since setBounds does not call it when the size is unchanged, though the
        // tags may be new.
        hashTagTable->resized();
        const auto tableHeight = juce::jmin (area.getHeight(),
                                             hashTagTable->tags.isEmpty() ? 5 : hashTagTable->tags.getLast()->getBottom() + 5);
        // With the last tag ending at 56 the table takes 61 pixels, the top 2 of them left as a
        // gap.
        const auto tableArea = area.removeFromTop (tableHeight);
        hashTagTable->setBounds (tableArea.withTrimmedTop (2));
    }

    const auto contentHeight = rowPitch * (int) listedRows.size();
    // A list taller than its area is made 20 pixels narrower to leave room for the scroll bar: 10
    // rows need 320 pixels.
    portContent->setSize (contentHeight > area.getHeight() ? w - 20 : w, contentHeight);
    viewport.setBounds (area);
    // Needed when neither size changed above, as then neither component calls back.
    updateShownRows();
}

//==============================================================================
PresetBox::Item::Item (PresetBox& ownerBox, int presetIndex)
    : owner (ownerBox), index (presetIndex)
{
    optionsButton.addListener (this);
    addAndMakeVisible (optionsButton);
}

PresetBox::Item::~Item()
{
    optionsButton.removeListener (this);
}

bool PresetBox::Item::isTicked() const
{
    // Asked anew at each paint, so a repaint is enough to move the tick.
    return owner.getActivePresetName() == owner.getPresetPath (index);
}

std::pair<juce::String, juce::String> PresetBox::Item::getShownTexts() const
{
    const auto text = owner.getDisplayName (owner.getPresetName (index));
    const juce::String suffix = owner.isSettled() && isTicked() && owner.isActivePresetModified() ? "*" : "";

    if (! text.containsChar ('#'))
        return { text + suffix, {} };

    const auto [namePart, tagPart] = splitNameAndTags (text);
    // The "*" goes behind the name, not the tags: an edited "Pad #soft" shows as "Pad* " and
    // "soft". The blank separates the two when they are drawn in one line.
    return { namePart + suffix + " ", tagPart };
}

void PresetBox::Item::mouseDown (const juce::MouseEvent&)
{
    owner.selectPreset (index);
}

void PresetBox::Item::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    getLookAndFeel().drawTickBox (g, *this, 0.0f, 0.0f, (float) h, (float) h, isTicked(), isEnabled(), false, false);

    auto [name, tags] = getShownTexts();
    const juce::Colour colour = owner.textColour;
    // Leaves a square of the row's height on each side for the tick box and the options button. A
    // row of 190 by 25 has 135 pixels for text, from x 25 to 160; the width never drops below 0.
    const juce::Rectangle<int> area (h, 5, juce::jmax (w - 2 * h, 5) - 5, h - 5);
    const juce::Font font (15.0f);

    // A text longer than the row ends in "...": the name first, the tags in what is left.
    const auto width = (float) area.getWidth();
    const auto nameWidth = font.getStringWidthFloat (name);

    if (nameWidth + font.getStringWidthFloat (tags) > width)
    {
        // A name that fills the row alone leaves no room for tags. Otherwise a name 100 wide in
        // 135 pixels leaves 35 for them.
        if (nameWidth >= width)
        {
            name = ellipsisedToFit (name.trimEnd(), font, width);
            tags = {};
        }
        else
        {
            tags = ellipsisedToFit (tags, font, width - nameWidth);
        }
    }

    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::none);
    text.setJustification (juce::Justification::topLeft);
    text.append (name, font, colour);

    if (tags.isNotEmpty())
        text.append (tags, font, colour.withAlpha ((juce::uint8) 0x80));

    text.draw (g, area.toFloat());
}

void PresetBox::Item::resized()
{
    const auto h = getHeight();
    optionsButton.setBounds (getWidth() - h, 0, h, h);
}

void PresetBox::Item::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (1, "delete");
    // The menu answers later, when the row may have scrolled away or been rebuilt; the pointer is
    // null then.
    juce::Component::SafePointer<Item> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton), [safe] (int result)
                        {
                            if (result == 1 && safe != nullptr)
                                safe->deleteFromMenu();
                        });
}

void PresetBox::Item::deleteFromMenu()
{
    // The rebuild that follows is deferred, so this row still exists when the call returns.
    owner.removePreset (index);
}

//==============================================================================
PresetBox::GroupItem::GroupItem (PresetBox& ownerBox, const juce::String& groupName)
    : name (groupName), owner (ownerBox)
{
    setInterceptsMouseClicks (false, false);
}

void PresetBox::GroupItem::paint (juce::Graphics& g)
{
    g.setColour (owner.textColour);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (name, getLocalBounds(), juce::Justification::topLeft, true);
}

//==============================================================================
PresetBox::PortContent::PortContent (PresetBox& ownerBox) : owner (ownerBox)
{
}

void PresetBox::PortContent::resized()
{
    owner.updateShownRows();
}

//==============================================================================
PresetBox::HashTagTable::HashTagTable (PresetBox&)
{
    layout.border = { 3, 3, 3, 3 };
}

PresetBox::HashTagTable::~HashTagTable()
{
    // Deletes the tags while the layout still exists; as the later member, it would otherwise go
    // first.
    tags.clear();
}

void PresetBox::HashTagTable::resized()
{
    layout.performLayout (this);
}

PresetBox::HashTagTable::Tag::Tag (PresetBox& ownerBox, const juce::String& tagText, bool isSelected)
    : selected (isSelected), owner (ownerBox)
{
    // The component's name holds the tag: paint draws it and mouseDown passes it to toggleTag.
    setName (tagText);
}

void PresetBox::HashTagTable::Tag::mouseDown (const juce::MouseEvent&)
{
    owner.toggleTag (getName());
}

void PresetBox::HashTagTable::Tag::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto base = colour.getColour().withAlpha ((juce::uint8) (isEnabled() ? 0xff : 0x80));
    g.setColour (base);
    auto textColour = base;

    if (selected)
    {
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
        // Weighs the channels by how bright they look and picks the readable text colour: full
        // green gives about 0.83 and black text, full blue about 0.26 and white.
        textColour = std::sqrt (0.241 * base.getFloatRed() * base.getFloatRed() + 0.691 * base.getFloatGreen() * base.getFloatGreen()
                                + 0.068 * base.getFloatBlue() * base.getFloatBlue())
                             >= 0.5
                         ? juce::Colours::black
                         : juce::Colours::white;
    }
    else
    {
        // The half-pixel inset puts the 1-pixel outline on whole pixels inside the bounds.
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);
    }

    g.setColour (textColour);
    g.setFont (12.0f);
    g.drawText (getName(), getLocalBounds().reduced (3), juce::Justification::centred, true);
}
} // namespace VxLib
