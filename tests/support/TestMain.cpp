#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/VirtualDisplay.h"

// Every test program runs on JUCE's message thread: the message manager is
// created here, on the main thread, before any test starts.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    plakoris::test::prepareVirtualDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    return result;
}
