#pragma once

#include "foundation/SystemOpener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Help > "Online Help": the manual's page, handed to the desktop's web browser. Where no
    browser takes it (no handler, or none for web pages), a message box says so and holds
    the address, selected in a read-only field, for the user to copy into a browser
    elsewhere. A new choice replaces the watch of the one before.

    Message thread only. */
class OnlineHelp
{
public:
    static constexpr const char* noBrowserTitle = "Online Help";
    static constexpr const char* noBrowserMessage =
        "No web browser could be opened for the online help. Its address, to copy into a browser:";
    /** The name of the message box's field with the address. */
    static constexpr const char* addressFieldName = "address";

    void open (const juce::String& address);

    /** The message box that no browser opened; it returns at once and the box goes with
        its button. */
    static void showNoBrowserMessage (const juce::String& address);

private:
    std::unique_ptr<VxLib::WatchedSystemHandler> launch;
};
