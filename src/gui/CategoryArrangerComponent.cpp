/*
 * Arranges controls in a scrolled panel with one tab per visible category and passes the user's
 * input on to bound setters. Most changes go through setVisibleCategories, which rebuilds the
 * tabs, shows the items of the current tab's category and starts the layout. The layout works on
 * whichever components are visible, so visibility has to be set before it runs. The content
 * component places the controls and paints their captions, reading the arranger's items and
 * shownCategoryId directly.
 */
#include "gui/CategoryArrangerComponent.h"

#include "gui/ContrastColour.h"

namespace VxLib
{
namespace
{
// Room for captions while shownCategoryId matches no category. Layout and painting both fall back
// to it, so they agree on where captions end.
constexpr int defaultLabelSize = 50;
}

//==============================================================================
CategoryArrangerComponent::Item::Item (juce::Component* control, int sizeAlongFlow, int maxSizeAcrossFlow,
                                       bool fillsFreeSpace, const juce::String& caption,
                                       juce::BorderSize<int> itemMargins, int category1, int category2, int category3,
                                       int category4, int category5, int category6)
    : size (sizeAlongFlow),
      margins (itemMargins),
      component (control),
      text (caption),
      maxCrossSize (maxSizeAcrossFlow),
      fill (fillsFreeSpace)
{
    // An id of 0 means an unused argument: 3, 0, 5, 0, 0, 0 stores the categories 3 and 5.
    for (int id : { category1, category2, category3, category4, category5, category6 })
        if (id != 0)
            categories.add (id);
}

//==============================================================================
CategoryArrangerComponent::Nested::Nested (CategoryArrangerComponent& arranger) : owner (arranger) {}

CategoryArrangerComponent::Nested::~Nested()
{
    stopTimer();
}

// Returns the control's binding, appending an empty one if there is none, so an int and a float
// setter can be bound to one control in separate calls. The reference points into bindings and may
// be invalidated by a later bindingFor or unbind, so use it at once.
CategoryArrangerComponent::Nested::Binding& CategoryArrangerComponent::Nested::bindingFor (juce::Component& control)
{
    // Bindings of deleted controls go here, so that a new control at a reused address
    // never inherits one.
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(),
                                    [] (const Binding& b) { return b.control == nullptr; }),
                    bindings.end());

    for (auto& b : bindings)
        if (b.control.getComponent() == &control)
            return b;

    bindings.push_back ({ juce::Component::SafePointer<juce::Component> (&control), {}, {} });
    return bindings.back();
}

// Unlike bindingFor this leaves the list untouched. Null is an ordinary answer: the listener
// callbacks then write nothing but still post the control's command.
const CategoryArrangerComponent::Nested::Binding* CategoryArrangerComponent::Nested::findBinding (
    const juce::Component& control) const
{
    for (auto& b : bindings)
        if (b.control != nullptr && b.control.getComponent() == &control)
            return &b;
    return nullptr;
}

void CategoryArrangerComponent::Nested::bindSelectedItem (juce::Component& control, std::function<void (int)> setter)
{
    bindingFor (control).writeInt = std::move (setter);
}

void CategoryArrangerComponent::Nested::bindSelectedItem (juce::Component& control, juce::Value value)
{
    // A copied juce::Value refers to the same source, so the lambda reaches the caller's value
    // even after the caller's own Value object is gone.
    bindSelectedItem (control, [value] (int v) mutable { value = v; });
}

void CategoryArrangerComponent::Nested::bindFloat (juce::Component& control, std::function<void (float)> setter)
{
    bindingFor (control).writeFloat = std::move (setter);
}

void CategoryArrangerComponent::Nested::bindFloat (juce::Component& control, juce::Value value)
{
    bindFloat (control, [value] (float v) mutable { value = v; });
}

void CategoryArrangerComponent::Nested::unbind (juce::Component& control)
{
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(),
                                    [&] (const Binding& b) { return b.control == nullptr || b.control.getComponent() == &control; }),
                    bindings.end());
}

// Entries of deleted controls stay in the list until the next bindingFor or unbind, so they are
// skipped here instead of taking the list's size.
int CategoryArrangerComponent::Nested::getNumBindings() const
{
    return (int) std::count_if (bindings.begin(), bindings.end(), [] (const Binding& b) { return b.control != nullptr; });
}

void CategoryArrangerComponent::Nested::postCommandOf (const juce::Component& control)
{
    // A control without the property yields -1 and posts nothing; 0 is a usable command id. The
    // command message is delivered asynchronously, after the bound setter has run.
    const int commandId = control.getProperties().getWithDefault ("sendCommandId", -1);
    if (commandId >= 0)
        owner.postCommandMessage (commandId);
}

void CategoryArrangerComponent::Nested::buttonClicked (juce::Button* button)
{
    // The setter receives the button's radioNumber property, not its toggle state, and -1 when the
    // property is absent.
    if (auto* b = findBinding (*button); b != nullptr && b->writeInt)
        b->writeInt ((int) button->getProperties().getWithDefault ("radioNumber", -1));
    postCommandOf (*button);
}

void CategoryArrangerComponent::Nested::sliderValueChanged (juce::Slider* slider)
{
    if (auto* b = findBinding (*slider); b != nullptr && b->writeFloat)
        b->writeFloat ((float) slider->getValue());
    postCommandOf (*slider);
}

void CategoryArrangerComponent::Nested::comboBoxChanged (juce::ComboBox* box)
{
    if (auto* b = findBinding (*box); b != nullptr && b->writeInt)
        b->writeInt (box->getSelectedId());
    postCommandOf (*box);
}

// Flips the phase of visible blinking items; the content's paint then draws or omits the box
// behind them. Hidden items keep their phase.
void CategoryArrangerComponent::Nested::timerCallback()
{
    for (auto* item : owner.items)
    {
        if (item->component != nullptr && item->component->isVisible() && item->blink)
        {
            item->blinkPhase = ! item->blinkPhase;
            owner.content->repaint();
        }
    }
}

//==============================================================================
void CategoryArrangerComponent::myChangeListener::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Rebuilding the tabs makes the bar send a change message too. That message arrives later,
    // when currentTab already equals the bar's index, so the comparison stops it from causing
    // another pass.
    if (source == owner.tabs.get())
    {
        if (owner.tabs->getCurrentTabIndex() != owner.currentTab)
            owner.setVisibleCategories (juce::Array<int> (owner.visibleCategories), false);
    }
    else
    {
        // Any source other than the tab bar is taken to be the skin store.
        owner.takeSkinColourForTabs();
    }
}

//==============================================================================
CategoryArrangerComponent::CategoryArrangerComponent (int tabBarHeightToUse, int inset,
                                                      const SkinColourReference& background,
                                                      const juce::String& panelName)
    : nested (*this),
      name (panelName),
      tabBarHeight (tabBarHeightToUse),
      backgroundColour (background),
      contentInset (inset)
{
    tabs = std::make_unique<juce::TabbedButtonBar> (juce::TabbedButtonBar::TabsAtTop);
    addAndMakeVisible (*tabs);
    changeListener = std::make_unique<myChangeListener> (*this);
    tabs->addChangeListener (changeListener.get());

    viewport = std::make_unique<juce::Viewport> ("viewport");
    content = new InViewPortComponent (*this);
    // The true hands ownership of the content to the viewport; the content member is just a way to
    // reach it.
    viewport->setViewedComponent (content, true);
    addAndMakeVisible (*viewport);

    // Both stay hidden until a category gives a tab, and paint() then has the whole area for the
    // panel name.
    tabs->setVisible (false);
    viewport->setVisible (false);
    skinStore->addChangeListener (changeListener.get());
}

CategoryArrangerComponent::~CategoryArrangerComponent()
{
    // The broadcasters let go of the listener first, since it is destroyed further down and reads
    // the tabs and the items.
    tabs->removeChangeListener (changeListener.get());
    skinStore->removeChangeListener (changeListener.get());
    // Deletes the content component as well, so the pointer to it is cleared right after.
    viewport.reset();
    content = nullptr;
    tabs.reset();
    categories.clear();
    items.clear();
    visibleCategories.clear();
    for (int i = ownedComponents.size(); --i >= 0;)
        ownedComponents.remove (i);
    changeListener.reset();
    nested.stopTimer();
}

const CategoryArrangerComponent::Category* CategoryArrangerComponent::findCategory (int id) const noexcept
{
    for (auto* c : categories)
        if (c->id == id)
            return c;
    return nullptr;
}

void CategoryArrangerComponent::addCategory (std::unique_ptr<Category> category)
{
    // Id 0 stands for "no category" in items and in shownCategoryId, so a category must not use
    // it. A refused category is deleted with its unique_ptr.
    if (category == nullptr || category->id == 0)
        return;
    categories.add (category.release());
}

// Takes ownership of the item and returns a plain pointer to it, or null for a null item. A
// component belongs to one item at a time, so adding it again drops its earlier item and moves it
// to the end of the flow.
CategoryArrangerComponent::Item* CategoryArrangerComponent::addItem (std::unique_ptr<Item> item)
{
    if (item == nullptr)
        return nullptr;

    auto* component = item->component.getComponent();
    while (component != nullptr && removeItemFromList (component))
    {
    }

    auto* added = items.add (item.release());
    if (component != nullptr)
    {
        // The component joins the content hidden; the forced pass below shows it if its category
        // is the current one. Without force the unchanged list and tab would leave it hidden.
        component->setVisible (false);
        content->addChildComponent (component);
    }

    setVisibleCategories (juce::Array<int> (visibleCategories), true);
    return added;
}

// Removes at most one item, the last that holds the component, and tells whether it found one. It
// neither lays out nor touches ownedComponents; both are left to the caller.
bool CategoryArrangerComponent::removeItemFromList (juce::Component* component)
{
    for (int i = items.size(); --i >= 0;)
    {
        if (items.getUnchecked (i)->component.getComponent() == component)
        {
            content->removeChildComponent (component);
            items.remove (i);
            return true;
        }
    }
    return false;
}

// Creates a label that the arranger owns and returns it for further setup. No layout follows, so
// the label stays hidden until a later setVisibleCategories call selects visible items again;
// several labels can thus be added before one pass.
juce::Label* CategoryArrangerComponent::addLabel (const juce::String& labelText, const juce::String& caption, int size,
                                                  int maxCrossSize, int category, juce::BorderSize<int> margins)
{
    auto* label = new juce::Label ("__Label__", labelText);
    ownedComponents.add (label);
    removeItemFromList (label);
    items.add (new Item (label, size, maxCrossSize, false, caption, margins, category));
    content->addChildComponent (label);
    return label;
}

bool CategoryArrangerComponent::removeItemForComponent (juce::Component* component)
{
    if (component == nullptr || ! removeItemFromList (component))
        return false;

    // Components made by addLabel are deleted here, so the pointer must not be used afterwards.
    // Other components are merely detached and remain the caller's.
    for (int i = ownedComponents.size(); --i >= 0;)
        if (ownedComponents.getUnchecked (i) == component)
            ownedComponents.remove (i);

    setVisibleCategories (juce::Array<int> (visibleCategories), true);
    return true;
}

// Zeros are skipped, so showCategories with 4 and 7 gives two tabs in that order. With nothing but
// zeros the tabs and the viewport are hidden.
void CategoryArrangerComponent::showCategories (int c1, int c2, int c3, int c4, int c5, int c6, int c7, int c8, int c9,
                                                int c10, int c11)
{
    juce::Array<int> ids;
    for (int id : { c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11 })
        if (id != 0)
            ids.add (id);
    setVisibleCategories (ids, false);
}

// Works in three steps: tabs are rebuilt if the list changed or force is set; visibility and
// layout follow in those cases and also after a tab switch; enabled states and updateShownItem are
// applied on every call. Use force when the items changed but the ids did not.
void CategoryArrangerComponent::setVisibleCategories (const juce::Array<int>& ids, bool force)
{
    const bool listChanged = ids != visibleCategories;

    if (listChanged || force)
    {
        // Read before clearTabs, which loses the selection. The position is kept, not the
        // category: index 2 of three tabs falls back to 0 when two remain.
        const int remembered = tabs->getCurrentTabIndex();
        tabs->clearTabs();
        tabCategoryIds.clearQuick();

        for (int id : ids)
        {
            // An id without a category gets no tab, so tab indexes can differ from positions in
            // ids. For ids 4, 8, 9 without a category 8, tab 1 stands for 9, which tabCategoryIds
            // records.
            for (auto* category : categories)
            {
                if (category->id == id)
                {
                    tabs->addTab (category->name.isEmpty() ? juce::String ("empty") : category->name,
                                  backgroundColour.getColour(), -1);
                    tabCategoryIds.add (id);
                }
            }
        }

        const bool wasVisible = tabs->isVisible();
        if (tabs->getNumTabs() > 0)
        {
            tabs->setVisible (true);
            viewport->setVisible (true);
            currentTab = 0;
            tabs->setCurrentTabIndex (juce::isPositiveAndBelow (remembered, tabs->getNumTabs()) ? remembered : 0, true);
        }
        else
        {
            tabs->setVisible (false);
            viewport->setVisible (false);
        }

        // paint() chooses between background and panel name by the tab bar's visibility, so a
        // change of it needs a repaint of the arranger itself.
        if (wasVisible != tabs->isVisible())
            repaint();
    }

    for (auto* item : items)
        if (auto* c = item->component.getComponent())
            c->setEnabled (item->enabled);

    // A click on a tab changes neither the ids nor force; it shows as a difference between the
    // bar's index and currentTab.
    if (listChanged || tabs->getCurrentTabIndex() != currentTab || force)
    {
        visibleCategories = ids;
        currentTab = tabs->getCurrentTabIndex();
        // Without tabs the index is -1, which gives 0 here and hides the components of all items.
        shownCategoryId = juce::isPositiveAndBelow (currentTab, tabCategoryIds.size()) ? tabCategoryIds[currentTab] : 0;

        for (auto* item : items)
            if (auto* c = item->component.getComponent())
                c->setVisible (shownCategoryId != 0 && item->categories.contains (shownCategoryId));

        layOutAll();
    }

    // updateShownItem may change the items; walk a snapshot of the visible components.
    juce::Array<juce::Component::SafePointer<juce::Component>> shown;
    for (auto* item : items)
        if (auto* c = item->component.getComponent(); c != nullptr && c->isVisible())
            shown.add (c);

    // The safe pointers turn null if an earlier update deleted a component that is still waiting
    // in the list.
    for (auto& c : shown)
        if (c != nullptr)
            updateShownItem (c.getComponent());
}

// Calls resized() on the content directly, because setBounds triggers it only when the size
// changes. resized() then lays out again on purpose: layOut decides on scroll bar room from the
// content size of the pass before, so a newly overflowing content needs another pass to make room.
void CategoryArrangerComponent::layOutAll()
{
    content->resized();
    content->setBounds (0, 0, content->getContentWidth(), content->getContentHeight());
    resized();
    content->repaint();
}

void CategoryArrangerComponent::resized()
{
    tabs->setBounds (0, 0, getWidth(), tabBarHeight);
    viewport->setBounds (0, tabBarHeight, getWidth(), getHeight() - tabBarHeight);
    // The layout runs first because it computes the content size that the next line applies.
    content->resized();
    content->setBounds (0, 0, content->getContentWidth(), content->getContentHeight());
}

void CategoryArrangerComponent::paint (juce::Graphics& g)
{
    const auto colour = backgroundColour.getColour();

    // With tabs, only the area below the bar is filled. Without them the panel name appears as a
    // hint, provided hintShown is set.
    if (tabs->isVisible())
    {
        g.setColour (colour);
        g.fillRect (0, tabBarHeight, getWidth(), getHeight() - tabBarHeight);
        return;
    }

    if (! hintShown)
        return;

    g.setColour (contrastColourFor (colour));
    g.drawFittedText (name, getLocalBounds(), juce::Justification::centred, 3);
}

// Each tab holds the colour it was given when added, so a skin change has to be carried over to
// the existing tabs.
void CategoryArrangerComponent::takeSkinColourForTabs()
{
    const auto colour = backgroundColour.getColour();
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        if (tabs->getTabBackgroundColour (i) != colour)
            tabs->setTabBackgroundColour (i, colour);
    tabs->repaint();
}

//==============================================================================
InViewPortComponent::InViewPortComponent (CategoryArrangerComponent& arranger) : owner (arranger) {}

void InViewPortComponent::resized()
{
    const auto* category = owner.findCategory (owner.shownCategoryId);
    const int labelSize = category != nullptr ? category->labelSize : defaultLabelSize;

    layOut (category != nullptr && category->horizontal, labelSize);
}

// Places the visible items in list order and leaves the total size in contentWidth and
// contentHeight for the caller to apply. Items share a row until one has breakAfter set; a filling
// item moves the flow on in either case.
void InViewPortComponent::layOut (bool rightwards, int labelSize)
{
    // The flow runs "along" (down the rows, or right along the columns); each row extends
    // "across". A rightward flow is the downward one with the axes exchanged.
    const int A = owner.getWidth();
    const int V = owner.getHeight() - owner.tabBarHeight;
    const int alongExtent = rightwards ? A : V;
    const int acrossExtent = rightwards ? V : A;
    const int scrollBar = owner.viewport->getScrollBarThickness();
    // Must be read before the sizes are overwritten at the end. If the last pass gave a height of
    // 300 for a view of 270, this pass keeps room for the scroll bar.
    const bool scrolledBefore = rightwards ? contentWidth > A : contentHeight > V;

    const auto alongMargins = [rightwards] (const juce::BorderSize<int>& m) {
        return std::pair { rightwards ? m.getLeft() : m.getTop(), rightwards ? m.getRight() : m.getBottom() };
    };
    const auto acrossMargins = [rightwards] (const juce::BorderSize<int>& m) {
        return std::pair { rightwards ? m.getTop() : m.getLeft(), rightwards ? m.getBottom() : m.getRight() };
    };
    const auto place = [rightwards] (juce::Component& c, int along, int across, int alongSize, int acrossSize) {
        if (rightwards)
            c.setBounds (along, across, alongSize, acrossSize);
        else
            c.setBounds (across, along, acrossSize, alongSize);
    };
    const auto alongSizeOf = [rightwards] (const juce::Component& c) { return rightwards ? c.getWidth() : c.getHeight(); };
    const auto acrossEndOf = [rightwards] (const juce::Component& c) { return rightwards ? c.getBottom() : c.getRight(); };

    juce::Array<CategoryArrangerComponent::Item*> shown;
    for (auto* item : owner.items)
        if (item->component != nullptr && item->component->isVisible())
            shown.add (item);

    int pos = owner.contentInset;
    int rowEnd = 0;
    bool rowEnded = true;
    int available = acrossExtent;

    for (int i = 0; i < shown.size(); ++i)
    {
        auto& item = *shown.getUnchecked (i);
        auto& c = *item.component.getComponent();
        const auto [before, after] = alongMargins (item.margins);
        const auto [acrossBefore, acrossAfter] = acrossMargins (item.margins);
        // A filling item is shrunk to the free length and so gets the full breadth; other items
        // give up the scroll bar's thickness once the content overflowed.
        available = acrossExtent - (scrolledBefore && ! item.fill ? scrollBar : 0);

        if (item.fill)
        {
            // Only later items that end a row are counted, since they are the ones that advance
            // the flow. With an extent of 270, 60 needed later, pos 10 and margins of 5 and 5, 190
            // remain; item.size is the upper limit, so 300 becomes 190 and 100 stays 100.
            int later = 0;
            for (int j = i + 1; j < shown.size(); ++j)
                if (auto* next = shown.getUnchecked (j); next->breakAfter)
                    later += next->size + alongMargins (next->margins).first + alongMargins (next->margins).second;

            place (c, pos + before, acrossBefore,
                   juce::jmin (item.size, juce::jmax (0, alongExtent - later - pos - before - after)),
                   juce::jmax (0, juce::jmin (item.maxCrossSize, available - acrossBefore - acrossAfter)));
            // Uses the size the component really got, which may be less than item.size.
            pos += before + after + alongSizeOf (c);
            rowEnded = item.breakAfter;
            rowEnd = item.breakAfter ? 0 : acrossEndOf (c) + acrossAfter;
            continue;
        }

        // A captioned item that opens a row starts behind the caption space, others where the
        // previous item ended. With a label size of 50 and margins of 3, an 80 wide control lies
        // at 53 to 133, and the next one starts from 136 plus its own margin.
        const int start = item.text.isNotEmpty() && rowEnded ? labelSize : rowEnd;
        place (c, pos + before, start + acrossBefore, item.size,
               juce::jmax (0, juce::jmin (item.maxCrossSize, available - start - acrossBefore - acrossAfter)));

        // The item that ends a row decides how far the flow moves: size 24 with margins 2 and 2
        // adds 28. Sizes of earlier items in the row do not count.
        if (item.breakAfter)
        {
            pos += before + after + item.size;
            rowEnd = 0;
            rowEnded = true;
        }
        else
        {
            rowEnd = acrossEndOf (c) + acrossAfter;
            rowEnded = false;
        }
    }

    // The breadth is the one available to the last item, so once scroll bar room was kept for it,
    // the content is narrower by that amount too.
    contentHeight = rightwards ? available : pos;
    contentWidth = rightwards ? pos : available;
}

// Paints what belongs to the controls but lies outside them, using the bounds layOut left. It must
// take the same label size and direction as the layout, or captions would run into the controls.
void InViewPortComponent::paint (juce::Graphics& g)
{
    const auto* category = owner.findCategory (owner.shownCategoryId);
    const int labelSize = category != nullptr ? category->labelSize : defaultLabelSize;
    const bool rightwards = category != nullptr && category->horizontal;
    const auto ink = contrastColourFor (owner.backgroundColour.getColour());

    for (auto* item : owner.items)
    {
        auto* c = item->component.getComponent();
        if (c == nullptr || ! c->isVisible())
            continue;

        const auto colour = item->enabled ? ink : ink.withAlpha ((juce::uint8) 0x80);
        g.setColour (colour);

        if (item->text.isNotEmpty())
        {
            // In a rightward flow captions lie in a strip of labelSize along the top, each as wide
            // as its control; otherwise they fill a column at the left, 3 pixels from the edge.
            if (rightwards)
                g.drawFittedText (item->text, c->getX(), 0, c->getWidth(), labelSize,
                                  juce::Justification::centredRight, 2, 0.7f);
            else
                g.drawFittedText (item->text, 3, c->getY(), labelSize - 3, c->getHeight(),
                                  juce::Justification::centredRight, 2, 0.7f);
        }

        // Children are painted over their parent, so an opaque control covers the middle of this
        // box and a rim of 2 pixels remains visible.
        if (item->blinkPhase)
            g.fillRect (c->getBounds().expanded (2));
    }
}
} // namespace VxLib
