/*
 * Acts as a second X client inside the test process: one function asks the CLIPBOARD owner for
 * UTF-8 text by polling, and one object claims the selection and answers requests from a worker
 * thread. Each opens a display connection of its own, so requests and answers travel through the X
 * server. The object's constructor returns only after its thread has tried to claim the selection,
 * so a caller can ask for the outcome at once; its destructor raises a stop flag and joins the
 * thread.
 */
#include "OtherClipboardClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>

namespace plakoris::test
{
std::optional<std::string> readClipboardAsOtherClient (int timeoutMs)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return std::nullopt;

    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    const auto clipboard = XInternAtom (display, "CLIPBOARD", False);
    const auto utf8 = XInternAtom (display, "UTF8_STRING", False);
    const auto property = XInternAtom (display, "PLAKORIS_TEST_PASTE", False);

    std::optional<std::string> result;
    bool waitingForAnswer = false;

    // The owner's claim may still be on its way to the server, and an answer without data
    // means there was no owner yet: ask again, as a user would paste again. A request
    // that stays unanswered is asked again too: a toolkit may have read it into its
    // queue without noticing, and a new request on its connection makes it look.
    constexpr int askAgainAfterMs = 250;
    int waitedForAnswer = 0;

    // Only the 2 ms sleeps are counted, so the real wait can be somewhat longer than timeoutMs. A
    // time-out of 0 sends no request and returns nothing.
    for (int waited = 0; waited < timeoutMs && ! result; waited += 2)
    {
        if (! waitingForAnswer || waitedForAnswer >= askAgainAfterMs)
        {
            XConvertSelection (display, clipboard, utf8, property, window, CurrentTime);
            XFlush (display);
            waitingForAnswer = true;
            waitedForAnswer = 0;
        }

        waitedForAnswer += 2;

        // XNextEvent blocks on an empty queue, so XPending is asked first; otherwise a silent
        // owner would hold the loop beyond its time-out.
        while (XPending (display) > 0 && ! result)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type != SelectionNotify)
                continue;

            // Cleared before the property is looked at, so that a refusal leads to a new request
            // on the next pass, not after 250 ms.
            waitingForAnswer = false;

            if (event.xselection.property == None)
                continue;

            Atom type;
            int format;
            unsigned long numItems, bytesAfter;
            unsigned char* data = nullptr;
            // The length is counted in 32-bit units, so 1 << 24 allows 64 MiB. Xlib allocates the
            // data, hence the copy and then XFree.
            XGetWindowProperty (display, window, property, 0, 1 << 24, False, AnyPropertyType, &type, &format, &numItems,
                                &bytesAfter, &data);
            result = std::string (reinterpret_cast<const char*> (data), numItems);
            XFree (data);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    XDestroyWindow (display, window);
    XCloseDisplay (display);
    return result;
}

OtherClipboardOwner::OtherClipboardOwner (std::string bytesToServe) : bytes (std::move (bytesToServe))
{
    thread = std::thread ([this] { run(); });

    while (! ready.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

OtherClipboardOwner::~OtherClipboardOwner()
{
    stop = true;
    // The thread reads bytes and the flags, so it must have ended before the members are
    // destroyed.
    thread.join();
}

void OtherClipboardOwner::run()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        // Without a display the flag is still set, or the constructor would wait for ever; owned
        // stays false.
        ready = true;
        return;
    }

    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    const auto clipboard = XInternAtom (display, "CLIPBOARD", False);
    const auto utf8 = XInternAtom (display, "UTF8_STRING", False);
    XSetSelectionOwner (display, clipboard, window, CurrentTime);
    XSync (display, False);
    // Stored before ready, so owns() already gives the result when the constructor returns.
    owned = XGetSelectionOwner (display, clipboard) == window;
    ready = true;

    while (! stop.load())
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type != SelectionRequest)
                continue;

            const auto& request = event.xselectionrequest;
            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion was refused; it stays so for targets
            // other than the two text types.
            reply.xselection.property = None;

            if (request.target == utf8 || request.target == XA_STRING)
            {
                // The bytes are written before the notification is sent, since the requestor reads
                // the property as soon as that event arrives.
                XChangeProperty (display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (bytes.data()), (int) bytes.size());
                reply.xselection.property = request.property;
            }

            XSendEvent (display, request.requestor, False, 0, &reply);
            XFlush (display);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    XDestroyWindow (display, window);
    XCloseDisplay (display);
}
} // namespace plakoris::test
