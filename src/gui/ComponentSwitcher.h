#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace VxLib
{
/** Switches off keyboard focus, and focus on mouse click, for every descendant of the
    component (not the component itself). */
void preventKeyboardFocusRecursively (juce::Component* component);

/** Shows at most one of several pages of an editor at a time. Showing a page fades it in
    while it moves from a start rectangle (its origin component's bounds, or its own bounds
    moved to the top edge) to its bounds, and fades the previous page out; showing the page
    that is shown hides it. 185 ms after the last call a layout pass settles every page:
    the shown one at its bounds, the others invisible.

    A page marked detachable carries a close ("x") and a detach ("+") button while shown;
    detaching moves it into an ExternalWindow of its own, and closing that window puts the
    page back, hidden, into the component it came from.

    Pages belong to the editor and are never deleted here; the caller makes each page a
    child of its editor. A change message follows every showComponent, every layout pass
    and every setItemBounds that moves the shown page.

    Message thread only.
*/
class ComponentSwitcher : public juce::Timer,
                          public juce::ChangeBroadcaster,
                          public juce::Button::Listener,
                          public juce::ChangeListener
{
public:
    class ExternalWindow;

    /** One registered page. */
    class Item
    {
    public:
        Item (juce::Component* page, juce::Component* originComponent);
        virtual ~Item();

        juce::WeakReference<juce::Component> component;
        juce::WeakReference<juce::Component> origin;
        juce::Rectangle<int> bounds;
        bool detachable = false;
        std::unique_ptr<ExternalWindow> window;

    private:
        JUCE_DECLARE_NON_COPYABLE (Item)
    };

    /** The window a detached page lives in. Closing it asks the switcher to delete it, which
        returns the page, hidden, to its former parent when that still exists. */
    class ExternalWindow : public juce::DocumentWindow,
                           public juce::ChangeBroadcaster
    {
    public:
        ExternalWindow (ComponentSwitcher& owner, juce::Component* formerParent);
        ~ExternalWindow() override;

        void closeButtonPressed() override;

        juce::WeakReference<juce::Component> formerParent;
        ComponentSwitcher* owner;

    private:
        JUCE_DECLARE_NON_COPYABLE (ExternalWindow)
    };

    static constexpr int fadeMs = 175;
    static constexpr int layoutDelayMs = 185;

    ComponentSwitcher();
    ~ComponentSwitcher() override;

    /** Registers a page with an optional origin component; its bounds start empty. */
    void addComponent (juce::Component* page, juce::Component* origin);

    /** Forgets a page before its owner deletes it: the switcher no longer shows, animates
        or lays it out, and a window it was detached into goes. Nothing for an unknown page. */
    void removeComponent (juce::Component* page);

    /** Stores the bounds of a page (applied at once when it is shown); with null, the bounds
        of every item whose page is null or gone. */
    void setItemBounds (juce::Component* page, juce::Rectangle<int> bounds);

    /** Marks a page detachable (it then carries the close and detach buttons). */
    void setDetachable (juce::Component* page, bool detachable);

    /** Shows the page, or hides it when it is shown now; null hides whatever is shown. A
        detached page's window is only brought to the front. */
    void showComponent (juce::Component* page);

    juce::Component* getCurrentComponent() const noexcept { return current.get(); }

    const juce::OwnedArray<Item>& getItems() const noexcept { return items; }
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }

    /** How many layout passes have run, for owners and tests that wait for one. */
    int getLayoutPassCount() const noexcept { return layoutPasses; }

    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void runLayoutPass();
    void animate (juce::Component& page, juce::Rectangle<int> target, float finalAlpha);
    void detachCurrentPage();

    static juce::Rectangle<int> startBoundsOf (const Item& item);

    juce::WeakReference<juce::Component> current;
    juce::OwnedArray<Item> items;
    juce::ComponentAnimator animator;

public:
    juce::TextButton closeButton { "x" };
    juce::TextButton detachButton { "+" };

private:
    int layoutPasses = 0;

    JUCE_DECLARE_NON_COPYABLE (ComponentSwitcher)
};
} // namespace VxLib
