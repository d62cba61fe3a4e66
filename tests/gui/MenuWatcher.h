#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plakoris::test
{
/** Installed as the default look-and-feel, it sees every popup-menu window as it is made
    (a menu window without a parent menu takes the default look-and-feel). Programs sharing
    the display may take the focus and close a menu at once, so tests look at the window
    when it is made rather than wait for it to show. */
struct MenuWatcher : public juce::LookAndFeel_V4
{
    MenuWatcher() { juce::LookAndFeel::setDefaultLookAndFeel (this); }
    ~MenuWatcher() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void preparePopupMenuWindow (juce::Component& menuWindow) override
    {
        ++opened;
        menuWidth = menuWindow.getWidth();
        juce::LookAndFeel_V4::preparePopupMenuWindow (menuWindow);
    }

    int opened = 0;
    int menuWidth = 0;
};
} // namespace plakoris::test
