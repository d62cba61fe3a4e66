#pragma once

#include <functional>

/** Quit requests the message loop cannot miss.

    On this platform the toolkit's run loop sleeps in poll() until one of its descriptors
    becomes readable. Once quit has been posted, timers and posted messages no longer
    write to its queue; and a modal loop that ran inside one of the run loop's callbacks
    (the save question of Exit) leaves the outer dispatch believing that nothing was
    dispatched, so it goes back to sleep with the quit flag already set, until some window
    event happens to arrive. This object keeps an eventfd in the run loop's poll set that
    becomes readable, and stays readable, once quit is requested: every later poll
    returns at once and the loop gets back to its quit test.

    SIGTERM, SIGINT and SIGHUP write the same descriptor from their handler (only
    async-signal-safe calls); its callback then runs the termination action on the
    message thread, once per burst of signals. The first of them also gives SIGTERM and
    SIGINT their default action back: when the quit it asked for hangs, the next one ends
    the process at once.

    One object at a time (the application owns it from initialise to shutdown).
    Threads: construction, destruction and requestQuit on the message thread; the signal
    handler on whichever thread the signal arrives.
*/
class QuitRequest
{
public:
    /** Installs the descriptor in the run loop and the handlers of the three signals;
        onTerminationSignal runs on the message thread after one of them arrived. */
    explicit QuitRequest (std::function<void()> onTerminationSignal);

    /** Takes the descriptor out of the run loop. The handlers stay: the first signal
        that arrives while shutdown runs changes nothing, the next SIGTERM or SIGINT ends
        the process. */
    ~QuitRequest();

    /** Asks the application to quit (JUCEApplication::quit) and wakes the run loop.
        Does nothing without an application object (a test building windows itself). */
    static void requestQuit();

private:
    std::function<void()> onTerminationSignal;
    int descriptor = -1;

    QuitRequest (const QuitRequest&) = delete;
    QuitRequest& operator= (const QuitRequest&) = delete;
};
