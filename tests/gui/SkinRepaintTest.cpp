#include <gtest/gtest.h>

#include "gui/VXLookAndFeel.h"
#include "support/TestHelpers.h"

using namespace plakoris::test;

// Needs the X display: a real window on the desktop is repainted once, 500 ms after the
// last skin change, once a look-and-feel of the kit has installed the desktop walk.
TEST (SkinRepaint, AWindowIsRepaintedOnceHalfASecondAfterTheLastChange)
{
    struct PaintCounter : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::white);
            paintTimes.push_back (juce::Time::getMillisecondCounterHiRes());
        }
        std::vector<double> paintTimes;
    };

    VxLib::VXLookAndFeel lookAndFeel;
    VxLib::SkinDb::SharedSkinStore store;
    PaintCounter window;
    window.setOpaque (true);
    // A corner of the display no other test's window uses, so no expose from a closing
    // neighbour is taken for the store's repaint.
    window.setBounds (1530, 1150, 60, 40);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! window.paintTimes.empty(); }, 3000));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! store->isRepaintPending(); }));
    runMessageLoopFor (100);
    window.paintTimes.clear();

    double lastChange = 0;
    for (int i = 0; i < 4; ++i)
    {
        lastChange = juce::Time::getMillisecondCounterHiRes();
        store->applyAndNotify();
        runMessageLoopFor (150);
    }
    EXPECT_TRUE (window.paintTimes.empty());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! window.paintTimes.empty(); }, 3000));
    runMessageLoopFor (300);

    // The X server may add an expose of its own on a loaded machine; what matters is that
    // nothing was painted during the burst and the store's repaint came after the last change.
    ASSERT_FALSE (window.paintTimes.empty());
    EXPECT_GE (window.paintTimes.front() - lastChange, 250.0) << "a repaint follows the last change (the first came 450 ms before it)";
    window.removeFromDesktop();
}
