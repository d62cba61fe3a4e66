#pragma once

#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace VxLib
{
class CategoryArrangerComponent;

/** The scrolled content of a category arranger: parent of every item component. Its layout
    places the shown category's items in a flow of rows (or columns) and records the size it
    needed; its painting writes the captions and the blink frames. */
class InViewPortComponent : public juce::Component
{
public:
    explicit InViewPortComponent (CategoryArrangerComponent& owner);

    void paint (juce::Graphics&) override;
    void resized() override;

    int getContentWidth() const noexcept { return contentWidth; }
    int getContentHeight() const noexcept { return contentHeight; }

private:
    void layOut (bool rightwards, int labelSize);

    CategoryArrangerComponent& owner;
    int contentHeight = 0;
    int contentWidth = 0;

    JUCE_DECLARE_NON_COPYABLE (InViewPortComponent)
};

/** An abstract panel that shows many small controls (items) in named categories: the
    categories offered appear as tabs across the top, and the selected tab's items are laid
    out below it in a scrolled flow of rows (downward categories, captions in a label column
    on the left) or columns (rightward categories, captions in a band on top).

    Subclasses add categories and items, choose the categories shown with showCategories,
    and refresh each visible control in updateShownItem after every visibility pass. They
    attach `nested` to their buttons, sliders and combo boxes to have the control's result
    written through a binding and turned into a command message to the arranger.

    The tab colours follow the skin background colour. Message thread only; a tab click is
    applied on the next turn of the message loop (the tab bar's change message is async).
*/
class CategoryArrangerComponent : public juce::Component
{
public:
    /** One category: its id (0 is no id), tab text, flow direction and label size. */
    struct Category
    {
        Category (int categoryId, const juce::String& categoryName, bool flowsRightwards = false, int labelSizeInFlow = 50)
            : id (categoryId), name (categoryName), horizontal (flowsRightwards), labelSize (labelSizeInFlow)
        {
        }

        int id;
        juce::String name;
        bool horizontal;
        int labelSize;
    };

    /** One control in the flow. Ids of 0 are left out of the categories. */
    struct Item
    {
        Item (juce::Component* control, int sizeAlongFlow, int maxSizeAcrossFlow, bool fillsFreeSpace,
              const juce::String& caption, juce::BorderSize<int> itemMargins, int category1 = 0, int category2 = 0,
              int category3 = 0, int category4 = 0, int category5 = 0, int category6 = 0);

        int size;
        juce::BorderSize<int> margins;
        juce::Component::SafePointer<juce::Component> component;
        juce::SortedSet<int> categories;
        juce::String text;
        int maxCrossSize;
        bool fill;
        bool breakAfter = true;
        bool enabled = true;
        bool blink = false;
        bool blinkPhase = false;
    };

    /** The shared control listener. A control reports its result through the binding the
        arranger holds for it (a button its "radioNumber" property, -1 when absent; a combo
        box its selected id; a slider its value), then posts its "sendCommandId" property to
        the arranger as a command message when that is 0 or more. A control without a
        binding writes nothing; a binding is dropped when its control is deleted. Its timer
        (started by a subclass) makes the items marked `blink` blink. */
    class Nested : public juce::Button::Listener,
                   public juce::Slider::Listener,
                   public juce::ComboBox::Listener,
                   public juce::Timer
    {
    public:
        explicit Nested (CategoryArrangerComponent& arranger);
        ~Nested() override;

        /** Binds the int a button or combo box writes. Replaces an earlier int binding. */
        void bindSelectedItem (juce::Component& control, std::function<void (int)> setter);
        void bindSelectedItem (juce::Component& control, juce::Value value);

        /** Binds the float a slider writes. Replaces an earlier float binding. */
        void bindFloat (juce::Component& control, std::function<void (float)> setter);
        void bindFloat (juce::Component& control, juce::Value value);

        /** Drops both bindings of a control. */
        void unbind (juce::Component& control);

        /** The number of controls that still exist and have a binding. */
        int getNumBindings() const;

        void buttonClicked (juce::Button*) override;
        void sliderValueChanged (juce::Slider*) override;
        void comboBoxChanged (juce::ComboBox*) override;
        void timerCallback() override;

    private:
        struct Binding
        {
            juce::Component::SafePointer<juce::Component> control;
            std::function<void (int)> writeInt;
            std::function<void (float)> writeFloat;
        };

        Binding& bindingFor (juce::Component& control);
        const Binding* findBinding (const juce::Component& control) const;
        void postCommandOf (const juce::Component& control);

        CategoryArrangerComponent& owner;
        std::vector<Binding> bindings;

        JUCE_DECLARE_NON_COPYABLE (Nested)
    };

    /** Listens to the tab bar (a new tab shows its items) and to the skin store (the tabs
        take the background colour again). */
    class myChangeListener : public juce::ChangeListener
    {
    public:
        explicit myChangeListener (CategoryArrangerComponent& arranger) : owner (arranger) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

    private:
        CategoryArrangerComponent& owner;
    };

    CategoryArrangerComponent (int tabBarHeight, int contentInset, const SkinColourReference& backgroundColour,
                               const juce::String& name);
    ~CategoryArrangerComponent() override;

    /** Takes the category over; one with id 0 is deleted and ignored. The tabs change with
        the next visibility pass. */
    void addCategory (std::unique_ptr<Category> category);

    /** Takes the item over, replacing an earlier item of the same component, adds the
        component to the content (hidden) and runs a forced visibility pass. Returns the item,
        whose flags the caller may still change. */
    Item* addItem (std::unique_ptr<Item> item);

    /** Makes a label (name "__Label__") that the arranger owns and adds it as an item of one
        category (none for 0) with the caption; it shows with the next visibility pass. */
    juce::Label* addLabel (const juce::String& labelText, const juce::String& caption, int size, int maxCrossSize,
                           int category, juce::BorderSize<int> margins);

    /** Removes the last item of the component (deleting the component when the arranger made
        it) and runs a forced visibility pass; false when there was no such item. */
    bool removeItemForComponent (juce::Component* component);

    /** Offers the non-zero ids as tabs, in argument order. */
    void showCategories (int c1, int c2 = 0, int c3 = 0, int c4 = 0, int c5 = 0, int c6 = 0, int c7 = 0, int c8 = 0,
                         int c9 = 0, int c10 = 0, int c11 = 0);

    /** The visibility pass: rebuilds the tabs when the list changed (or force), shows the
        selected tab's items, lays out and calls updateShownItem for every visible item. */
    void setVisibleCategories (const juce::Array<int>& categoryIds, bool force);

    /** Called after every visibility pass for each visible item's component. */
    virtual void updateShownItem (juce::Component* component) = 0;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The category id of the selected tab, 0 when none. */
    int getShownCategoryId() const noexcept { return shownCategoryId; }
    int getCurrentTab() const noexcept { return currentTab; }
    const juce::Array<int>& getVisibleCategories() const noexcept { return visibleCategories; }
    juce::TabbedButtonBar& getTabs() const noexcept { return *tabs; }
    juce::Viewport& getViewport() const noexcept { return *viewport; }
    InViewPortComponent& getContent() const noexcept { return *content; }
    const juce::OwnedArray<Item>& getItems() const noexcept { return items; }
    int getTabBarHeight() const noexcept { return tabBarHeight; }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour.getColour(); }

    /** The category shown now, or null when it is not known. */
    const Category* findCategory (int id) const noexcept;

    Nested nested;

    /** While no tab is shown, the panel's name is painted as a hint only while this is set;
        the owner sets it (an empty panel may have nothing to say). */
    bool hintShown = true;

protected:
    std::unique_ptr<myChangeListener> changeListener;
    juce::OwnedArray<juce::Component> ownedComponents;
    juce::String name;
    juce::Array<int> visibleCategories;
    int currentTab = 0;
    juce::OwnedArray<Item> items;
    juce::OwnedArray<Category> categories;
    std::unique_ptr<juce::TabbedButtonBar> tabs;
    std::unique_ptr<juce::Viewport> viewport;
    InViewPortComponent* content = nullptr;
    int tabBarHeight;
    SkinColourReference backgroundColour;
    int contentInset;

private:
    friend class InViewPortComponent;
    friend class myChangeListener;

    void layOutAll();
    bool removeItemFromList (juce::Component* component);
    void takeSkinColourForTabs();

    SkinDb::SharedSkinStore skinStore;
    // The category id of each tab, in tab order: the selected tab names the shown category.
    juce::Array<int> tabCategoryIds;
    int shownCategoryId = 0;

    JUCE_DECLARE_NON_COPYABLE (CategoryArrangerComponent)
};
} // namespace VxLib
