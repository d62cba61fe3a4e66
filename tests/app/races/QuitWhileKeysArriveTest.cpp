// The quit path and the key delivery with their threads: keys arrive at a window on the
// display from another connection while a further thread makes requests on the toolkit's
// own connection (the delivery's after function then runs on that thread), and the run
// loop is ended by a termination signal or by a menu's Exit. Each case runs in a process of
// its own: a process takes one termination signal, and its run loop ends once.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/QueuedWindowEventsPump.h"
#include "app/QuitRequest.h"
#include "support/TestHelpers.h"

#include "XKeyboardDriver.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// After gtest: the toolkit's X headers define None.
#include "KeyCountingWindow.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace plakoris::test;

namespace
{
enum class QuitBy
{
    terminationSignal,
    menu
};

// What a case's process ends with, besides 0.
enum Failure : int
{
    noKeyboardDriver = 2,
    noPump,
    loopDidNotEnd,
    noKeyDelivered,
    signalNotHandled
};

/** The application object JUCEApplicationBase::quit() needs; the case runs the loop itself. */
struct LoopOnlyApplication : public juce::JUCEApplicationBase
{
    const juce::String getApplicationName() override { return "quit races"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { QuitRequest::requestQuit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
};

/** Ends the process when the run loop has not ended within the hang bound, saying how many
    key presses were handled by then: a timer would wake the loop and hide the very sleep
    this guards against. */
class HangGuard
{
public:
    explicit HangGuard (const std::atomic<int>& presses)
        : thread ([this, &presses]
          {
              std::unique_lock<std::mutex> lock (mutex);

              if (! done.wait_for (lock, std::chrono::milliseconds (hangBoundMs), [this] { return over; }))
              {
                  std::fprintf (stderr, "the run loop did not end; %d key presses handled\n", presses.load());
                  std::_Exit (loopDidNotEnd);
              }
          })
    {
    }

    ~HangGuard()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            over = true;
        }

        done.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool over = false;
    std::thread thread;
};

/** Runs one case in this process; returns what the process should end with. */
int quitWhileKeysArrive (QuitBy quitBy)
{
    auto keys = XKeyboardDriver::open();

    if (keys == nullptr)
        return noKeyboardDriver;

    LoopOnlyApplication application;
    std::atomic<int> signalsHandled { 0 };
    QuitRequest quitRequest ([&] { signalsHandled.fetch_add (1); QuitRequest::requestQuit(); });
    std::optional<QueuedWindowEventsPump> pump (std::in_place);

    if (! pump->isInstalled())
        return noPump;

    KeyCountingWindow window;
    window.grabKeyboardFocus();
    const auto handle = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    const auto keycode = keys->keycodeOfSymbol ('a');

    if (keycode == 0)
        return noKeyboardDriver;

    std::atomic<bool> stop { false };

    // The other threads act once for each turn of the run loop, as fast as it turns: acting
    // faster, they would hold it up in ways no user can. The toolkit handles the display's
    // events until none waits, so keys sent as fast as they are handled would keep it
    // there; and a thread that takes the display's lock back the moment it lets go keeps
    // the message thread waiting for it.
    const auto waitForATurnOfTheLoop = [&stop]
    {
        const auto turned = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([turned] { turned->store (true); });

        while (! turned->load() && ! stop.load())
            std::this_thread::yield();
    };

    // Keys come one after the other: each once the one before has been handled.
    std::thread typist ([&]
    {
        for (int sent = 0; ! stop.load();)
        {
            if (window.presses.load() < sent)
            {
                std::this_thread::yield();
                continue;
            }

            waitForATurnOfTheLoop();
            keys->sendKeyTo (handle, keycode, true);
            keys->sendKeyTo (handle, keycode, false);
            ++sent;
        }
    });

    // Requests on the toolkit's connection from a thread of their own: the after function
    // runs here too, beside the message thread's requests.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    std::thread requester ([&]
    {
        while (! stop.load())
        {
            waitForATurnOfTheLoop();
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            ::Window root = 0, child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned int mask = 0;
            juce::X11Symbols::getInstance()->xQueryPointer (display, juce::X11Symbols::getInstance()->xRootWindow (display, 0),
                                                             &root, &child, &rootX, &rootY, &x, &y, &mask);
        }
    });

    // Once keys flow, the quit comes: by signal from another thread, or on the message
    // thread as the Exit menu item's command does.
    std::thread signaller;
    struct QuitOnceKeysFlow : public juce::Timer
    {
        std::function<void()> quit;
        const KeyCountingWindow* counted = nullptr;

        void timerCallback() override
        {
            if (counted->presses.load() < 20)
                return;

            stopTimer();
            quit();
        }
    } quitOnceKeysFlow;

    quitOnceKeysFlow.counted = &window;
    quitOnceKeysFlow.quit = [&]
    {
        if (quitBy == QuitBy::terminationSignal)
            signaller = std::thread ([] { ::kill (::getpid(), SIGTERM); });
        else
            QuitRequest::requestQuit();
    };
    quitOnceKeysFlow.startTimer (5);

    {
        HangGuard guard (window.presses);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    const int delivered = window.presses.load();

    // The pump goes while the requester still speaks to the display.
    pump.reset();
    stop = true;
    typist.join();
    requester.join();

    if (signaller.joinable())
        signaller.join();

    if (delivered < 20)
        return noKeyDelivered;

    if (quitBy == QuitBy::terminationSignal && signalsHandled.load() != 1)
        return signalNotHandled;

    return 0;
}

class QuitWhileKeysArrive : public ::testing::TestWithParam<QuitBy>
{
};
} // namespace

TEST_P (QuitWhileKeysArrive, TheRunLoopEndsAndEveryThreadLeavesCleanly)
{
    // The case's process opens the keyboard driver itself: this one only looks, and lets go.
    if (XKeyboardDriver::open() == nullptr)
        GTEST_SKIP() << "no display with the X test extension";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (quitWhileKeysArrive (GetParam())), ::testing::ExitedWithCode (0), "")
        << "exit codes: 2 no keyboard driver, 3 no pump, 4 the loop did not end, 5 no key delivered, 6 the signal not handled once";
}

INSTANTIATE_TEST_SUITE_P (QuitBy, QuitWhileKeysArrive, ::testing::Values (QuitBy::terminationSignal, QuitBy::menu),
                          [] (const auto& info) { return info.param == QuitBy::terminationSignal ? "Signal" : "Menu"; });
