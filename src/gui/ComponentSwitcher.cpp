/*
 * Moves pages in and out of view with short fades and then settles them in a delayed layout pass.
 * showComponent records the new current page, starts the animations and restarts the timer;
 * timerCallback ends the animations and lets runLayoutPass set final visibility, bounds and button
 * placement from the item list. Detaching clears the current page, runs a pass and hands the page
 * to a window, whose close request comes back as a change message. Pages and origins are held
 * weakly, so the loops compare live pointers and pass over pages that are gone.
 */
#include "gui/ComponentSwitcher.h"

namespace VxLib
{
void preventKeyboardFocusRecursively (juce::Component* component)
{
    if (component == nullptr)
        return;

    for (auto* child : component->getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
        preventKeyboardFocusRecursively (child);
    }
}

//==============================================================================
ComponentSwitcher::Item::Item (juce::Component* page, juce::Component* originComponent)
    : component (page), origin (originComponent)
{
}

ComponentSwitcher::Item::~Item()
{
    // Resetting the window first runs its destructor, which takes the page out and hands it back
    // to its former parent.
    window.reset();
    component = nullptr;
    origin = nullptr;
}

//==============================================================================
ComponentSwitcher::ExternalWindow::ExternalWindow (ComponentSwitcher& switcher, juce::Component* parent)
    : juce::DocumentWindow ({}, juce::Colour (0xffe7e7e7), juce::DocumentWindow::closeButton, true),
      formerParent (parent),
      owner (&switcher)
{
}

ComponentSwitcher::ExternalWindow::~ExternalWindow()
{
    removeChangeListener (owner);

    // The page pointer must be read before clearContentComponent, which empties it. The page was
    // set as non-owned content, so clearing detaches it without deleting it.
    auto* page = getContentComponent();
    clearContentComponent();

    if (auto* parent = formerParent.get(); parent != nullptr && page != nullptr)
    {
        parent->addChildComponent (page);
        // The page was visible in its window and would appear in the former parent at once, so it
        // is hidden explicitly.
        page->setVisible (false);
    }
}

void ComponentSwitcher::ExternalWindow::closeButtonPressed()
{
    // The message is delivered later from the message loop, so the window is not deleted while its
    // own close button handler is still running.
    sendChangeMessage();
}

//==============================================================================
ComponentSwitcher::ComponentSwitcher()
{
    for (auto* b : { &closeButton, &detachButton })
    {
        b->getProperties().set ("__QLayout_Ignore__", true);
        b->addListener (this);
    }
}

ComponentSwitcher::~ComponentSwitcher()
{
    // The timer stops first so that no layout pass can start during teardown. The buttons are
    // members and leave their page before they are destroyed; false leaves animated pages where
    // they are.
    stopTimer();
    closeButton.removeListener (this);
    detachButton.removeListener (this);
    for (auto* b : { &closeButton, &detachButton })
        if (auto* parent = b->getParentComponent())
            parent->removeChildComponent (b);
    animator.cancelAllAnimations (false);

    // Removing an item also destroys its window, whose destructor unregisters this switcher as
    // listener, so the items go while the switcher still exists.
    for (int i = items.size(); --i >= 0;)
        items.remove (i);
}

void ComponentSwitcher::addComponent (juce::Component* page, juce::Component* origin)
{
    items.add (new Item (page, origin));
}

void ComponentSwitcher::removeComponent (juce::Component* page)
{
    if (page == nullptr)
        return;

    // The animation is cancelled before the item goes, without a jump to its target, as the page
    // may be about to be deleted.
    animator.cancelAnimation (page, false);

    if (current.get() == page)
        current = nullptr;

    // Counting down keeps the remaining indices valid after a removal, and the loop goes on after
    // a match, so a page registered twice is forgotten completely.
    for (int i = items.size(); --i >= 0;)
        if (items.getUnchecked (i)->component.get() == page)
            items.remove (i);
}

void ComponentSwitcher::setItemBounds (juce::Component* page, juce::Rectangle<int> bounds)
{
    if (page == nullptr)
    {
        for (auto* item : items)
            if (item->component == nullptr)
                item->bounds = bounds;
        return;
    }

    for (auto* item : items)
        if (item->component.get() == page)
            item->bounds = bounds;

    // Other pages just store their bounds and take them up when they are next shown.
    if (page == current.get())
    {
        page->setBounds (bounds);
        sendChangeMessage();
    }
}

void ComponentSwitcher::setDetachable (juce::Component* page, bool detachable)
{
    for (auto* item : items)
        if (item->component.get() == page)
            item->detachable = detachable;
}

juce::Rectangle<int> ComponentSwitcher::startBoundsOf (const Item& item)
{
    // The origin's bounds are used as they stand, in the coordinates of its own parent, so they
    // fit the page when both share that parent. Without an origin, bounds of 10, 50, 200, 100
    // start at 10, 0, 200, 100.
    if (auto* origin = item.origin.get())
        return origin->getBounds();
    return { item.bounds.getX(), 0, item.bounds.getWidth(), item.bounds.getHeight() };
}

void ComponentSwitcher::animate (juce::Component& page, juce::Rectangle<int> target, float finalAlpha)
{
    // The fade lasts 175 ms, which ends it before the layout pass at 185 ms. False animates the
    // page itself instead of a snapshot; the last two values are the start and end speeds.
    animator.animateComponent (&page, target, finalAlpha, fadeMs, false, 0.2, 0.8);
}

void ComponentSwitcher::showComponent (juce::Component* page)
{
    // A detached page is already visible in its own window, so this returns before touching the
    // current page or the timer.
    for (auto* item : items)
    {
        if (item->detachable && item->window != nullptr && page != nullptr && item->component.get() == page)
        {
            item->window->setVisible (true);
            item->window->toFront (true);
            return;
        }
    }

    // Starting a running timer restarts its countdown, so several quick calls lead to one layout
    // pass after the last.
    startTimer (layoutDelayMs);

    // This also catches null while nothing is shown. A page without an origin gets no fade here
    // and stays visible until the layout pass hides it.
    if (page == current.get())
    {
        if (page != nullptr)
            for (auto* item : items)
                if (item->component.get() == page)
                    if (auto* origin = item->origin.get())
                        animate (*page, origin->getBounds(), 0.0f);

        current = nullptr;
    }
    else
    {
        if (auto* shown = current.get())
            for (auto* item : items)
                if (item->component.get() == shown)
                    animate (*shown, startBoundsOf (*item), 0.0f);

        // The current page changes before the timer can fire, because the layout pass decides from
        // it which page stays visible.
        current = page;

        if (page != nullptr)
        {
            page->toFront (false);

            for (auto* item : items)
            {
                if (item->component.get() != page)
                    continue;

                // Transparency and start bounds come before visibility, so the page does not flash
                // up fully drawn at its old place.
                page->setAlpha (0.0f);
                page->setBounds (startBoundsOf (*item));
                page->setVisible (true);
                animate (*page, item->bounds, 1.0f);
            }
        }
    }

    sendChangeMessage();
}

void ComponentSwitcher::timerCallback()
{
    // True jumps each running animation to its end, so the new page reaches full alpha even if its
    // fade was late. The pass must follow, since it hides the faded pages and applies the stored
    // bounds; stopping the timer makes it a single shot.
    animator.cancelAllAnimations (true);
    runLayoutPass();
    stopTimer();
    sendChangeMessage();
}

void ComponentSwitcher::runLayoutPass()
{
    ++layoutPasses;
    auto* shown = current.get();
    bool shownIsDetachable = false;

    for (auto* item : items)
    {
        auto* page = item->component.get();
        if (page == nullptr)
            continue;

        if (page == shown)
        {
            page->setVisible (true);
            page->setBounds (item->bounds);

            // The buttons go onto the shown page when it is detachable.
            if (item->detachable)
            {
                shownIsDetachable = true;
                for (auto* b : { &closeButton, &detachButton })
                {
                    // A component has one parent, so the buttons are moved only when they sit on
                    // another page or on none.
                    if (b->getParentComponent() != page)
                    {
                        if (auto* oldParent = b->getParentComponent())
                            oldParent->removeChildComponent (b);
                        page->addChildComponent (b);
                    }
                    b->toFront (false);
                }
            }
        }
        else if (item->window == nullptr)
        {
            // Detached pages are skipped here, as hiding them would leave their windows blank.
            page->setVisible (false);
        }
    }

    // The two buttons are attached and removed together, so the close button's parent stands for
    // both. On a page 300 wide the close button covers x 280 to 295 and the detach button 265 to
    // 280.
    if (auto* parent = closeButton.getParentComponent())
    {
        if (shownIsDetachable)
        {
            closeButton.setBounds (parent->getWidth() - 20, 5, 15, 15);
            detachButton.setBounds (parent->getWidth() - 35, 5, 15, 15);
            closeButton.setVisible (true);
            detachButton.setVisible (true);
        }
        else
        {
            parent->removeChildComponent (&closeButton);
            if (auto* other = detachButton.getParentComponent())
                other->removeChildComponent (&detachButton);
        }
    }

    sendChangeMessage();
}

void ComponentSwitcher::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        showComponent (nullptr);
    else if (button == &detachButton)
        detachCurrentPage();
}

void ComponentSwitcher::detachCurrentPage()
{
    auto* page = current.get();
    if (page == nullptr)
        return;

    // Clearing the current page before the pass takes the buttons off the page and hides it, so it
    // enters the window without them.
    current = nullptr;
    runLayoutPass();

    for (auto* item : items)
    {
        if (item->component.get() != page || item->window != nullptr)
            continue;

        // The parent and the screen position are read while the page still has its parent; once
        // removed, it can supply neither.
        item->window = std::make_unique<ExternalWindow> (*this, page->getParentComponent());
        const auto screenPosition = page->localPointToGlobal (juce::Point<int>());

        if (auto* parent = page->getParentComponent())
            parent->removeChildComponent (page);

        auto& window = *item->window;
        window.setUsingNativeTitleBar (true);
        // True sizes the window to the page. Adding the page as content also makes it visible
        // again after the pass above hid it.
        window.setContentNonOwned (page, true);
        window.setResizable (true, true);
        window.setVisible (true);
        window.setTopLeftPosition (screenPosition);
        window.setAlwaysOnTop (true);
        window.toFront (true);
        window.addChangeListener (this);
    }
}

void ComponentSwitcher::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The sender is matched to its item by address. Resetting the pointer deletes the window, and
    // its destructor returns the page.
    for (auto* item : items)
        if (item->window != nullptr && item->window.get() == source)
            item->window.reset();
}
} // namespace VxLib
