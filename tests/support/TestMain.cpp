#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/VirtualDisplay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

// Every test program runs on JUCE's message thread: the message manager is
// created here, on the main thread, before any test starts.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // A write to a pipe or socket whose other end has gone (the display connection, the
    // message queue's socket pair while it is being torn down) fails with EPIPE instead of
    // ending the program without a word. A handler, not SIG_IGN: programs the tests start
    // get the default back when they run.
    struct sigaction onBrokenPipe {};
    onBrokenPipe.sa_handler = [] (int) {};
    ::sigemptyset (&onBrokenPipe.sa_mask);
    ::sigaction (SIGPIPE, &onBrokenPipe, nullptr);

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
