#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/VirtualDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

// Every test program runs on JUCE's message thread: the message manager is
// created here, on the main thread, before any test starts.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // A test whose open menu or keyboard focus must not be taken by another program's
    // window runs on a display of its own; it outlives JUCE's connection to it.
    std::unique_ptr<plakoris::test::PrivateDisplay> ownDisplay;

    if (std::getenv ("PLAKORIS_OWN_DISPLAY") != nullptr && std::getenv ("DISPLAY") != nullptr)
    {
        ownDisplay = std::make_unique<plakoris::test::PrivateDisplay>();

        if (ownDisplay->name().empty())
        {
            std::fprintf (stderr, "no virtual display of the test's own could be started\n");
            return 1;
        }

        ::setenv ("DISPLAY", ownDisplay->name().c_str(), 1);
    }

    plakoris::test::prepareVirtualDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    return result;
}
