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
            paints.push_back (changesMade);
        }
        int changesMade = 0;
        std::vector<int> paints; // the changes made when each paint came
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
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! window.paints.empty(); }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! store->isRepaintPending(); }));

    // Changes 150 ms apart keep pushing the repaint back: nothing is painted during the
    // burst, and the store's repaint comes after the last of eight (without the push-back
    // one would come 500 ms into it). A machine that stalls for longer than the delay
    // between two changes, or an expose of the X server's own, paints in between: that
    // burst is tried again.
    constexpr int burst = 8;
    bool firstAfterTheLast = false;
    juce::String seen;

    for (int attempt = 0; attempt < 5 && ! firstAfterTheLast; ++attempt)
    {
        // The paint of the store's last repaint may still wait for the display.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! store->isRepaintPending(); }));
        window.getPeer()->performAnyPendingRepaintsNow();
        window.paints.clear();
        window.changesMade = 0;

        for (int i = 0; i < burst; ++i)
        {
            store->applyAndNotify();
            ++window.changesMade;
            runMessageLoopFor (150);
        }

        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! window.paints.empty() && ! store->isRepaintPending(); }));
        firstAfterTheLast = ! window.paints.empty() && window.paints.front() == burst;

        for (auto changes : window.paints)
            seen << changes << ' ';
        seen << "/ ";
    }

    EXPECT_TRUE (firstAfterTheLast) << "every burst was painted before its last change (changes made at each paint: "
                                    << seen << ")";
    window.removeFromDesktop();
}
