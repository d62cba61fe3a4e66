/*
 * Tests how the version checker reads an answer, builds its query, limits endpoints and redirects,
 * and copes with a slow server or its own deletion. Requests go to a LoopbackServer on its own
 * thread, and EndpointGuard points the checker's static endpoint at it for one scope. checkAgainst
 * joins the two and runs the message loop until onAnswer delivers a result. The server thread and
 * the test share the request line, the count and the redirect under a lock, and two events tell
 * when a request has arrived and when a held answer may go out.
 */
#include "TestProcessor.h"

#include "processor/VersionCheckerNonModal.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace plakoris::test;
using VxLib::VersionCheckerNonModal;
using Answer = VersionCheckerNonModal::Answer;

namespace
{
/** An HTTP server on the loopback interface that answers every request with one status
    and body, optionally holding the answer back until released. With a redirect set, a
    request for the endpoint's own path is answered with a 302 to that location instead. */
class LoopbackServer : private juce::Thread
{
public:
    LoopbackServer (int statusToSend, juce::String bodyToSend, bool stallFirst = false)
        : juce::Thread ("LoopbackServer"), status (statusToSend), body (std::move (bodyToSend)), stall (stallFirst)
    {
        // Port 0 lets the system pick a free port, which getOrigin reads back. The listener is
        // bound before the thread starts, because run waits on it at once.
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LoopbackServer() override
    {
        // The order ends each wait that run can be in. The release frees a held answer, which
        // could otherwise last 10 seconds and outlive the 5 seconds given to stopThread; the exit
        // flag ends the loop, and closing the listener ends the wait for a connection.
        release();
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    juce::String getEndpoint() const { return getOrigin() + "/check.php"; }

    void release() { released.signal(); }

    void setRedirect (const juce::String& location)
    {
        const juce::ScopedLock sl (lock);
        redirect = location;
    }

    int getNumRequests() const
    {
        const juce::ScopedLock sl (lock);
        return numRequests;
    }

    juce::String getOrigin() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }
    // A successful wait uses up the signal, so each arrival is reported once. With 0 ms it only
    // polls.
    bool waitForRequest (int ms) { return requestArrived.wait (ms); }

    juce::String getRequestLine() const
    {
        const juce::ScopedLock sl (lock);
        return requestLine;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // The caller owns the returned socket; null means that the listener was closed.
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                return;

            juce::MemoryBlock request;
            char c;

            // Reads byte by byte up to the blank line that ends the header, or until the client
            // closes or fails. A GET has no body, so nothing is left to read.
            while (! request.toString().contains ("\r\n\r\n") && client->read (&c, 1, true) == 1)
                request.append (&c, 1);

            // Copied under the lock, so that the wait and the write below run without holding it
            // and the getters stay free meanwhile.
            juce::String location;

            {
                const juce::ScopedLock sl (lock);
                requestLine = request.toString().upToFirstOccurrenceOf ("\r\n", false, false);
                ++numRequests;

                // The prefix also matches the path with a query behind it. Other paths, such as
                // /moved.php, get the normal answer even while a redirect is set.
                if (requestLine.startsWith ("GET /check.php"))
                    location = redirect;
            }

            // Signalled after the line and the count are stored, so a test woken by it sees both.
            requestArrived.signal();

            if (stall)
                released.wait (10000);

            // The toolkit's curl reader drops the first header line after the status line,
            // as web servers put a date or their name there: the location is not first.
            const auto answer = location.isNotEmpty()
                                  ? "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " + location + "\r\nConnection: close\r\n\r\n"
                                  : "HTTP/1.1 " + juce::String (status) + " Status\r\nContent-Type: text/plain\r\nContent-Length: "
                                        + juce::String (body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + body;
            // The length is in UTF-8 bytes, as in Content-Length. The socket closes when client
            // goes out of scope at the end of this pass.
            client->write (answer.toRawUTF8(), (int) answer.getNumBytesAsUTF8());
        }
    }

    juce::StreamingSocket listener;
    const int status;
    const juce::String body;
    const bool stall;
    // released is reset by hand only, so one release lets every later request through as well;
    // requestArrived resets itself after a wait.
    juce::WaitableEvent released { true }, requestArrived;
    juce::CriticalSection lock;
    juce::String requestLine, redirect;
    int numRequests = 0;
};

// Restores the default endpoint even when an ASSERT leaves the test early, so that the next test
// does not talk to a server that is gone.
struct EndpointGuard
{
    explicit EndpointGuard (const juce::String& address) { EXPECT_TRUE (VersionCheckerNonModal::setEndpoint (address)); }
    ~EndpointGuard() { VersionCheckerNonModal::setEndpoint (VersionCheckerNonModal::defaultEndpoint); }
};

// Runs one complete check. An empty result means that no answer came while the loop ran.
std::optional<Answer> checkAgainst (LoopbackServer& server, VersionCheckerNonModal& checker)
{
    const EndpointGuard endpoint (server.getEndpoint());
    std::optional<Answer> answer;
    checker.onAnswer = [&answer] (Answer a) { answer = a; };
    checker.launch (true, true, nullptr);
    runMessageLoopUntil ([&] { return answer.has_value(); });
    // The callback refers to the local answer, and the checker outlives this function.
    checker.onAnswer = nullptr;
    return answer;
}
} // namespace

TEST (VersionChecker, AnswersAreReadFromStatusAndText)
{
    struct Case
    {
        int status;
        const char* text;
        Answer expected;
    };

    // Only status 200 lets the text count, and then "newUpdate" wins over "noUpdate" when both
    // occur. Text with neither word is a failed connection, not "no update".
    const Case cases[] = {
        { 200, "newUpdate", Answer::newUpdate },
        { 200, "noUpdate", Answer::noUpdate },
        { 200, "noUpdate and newUpdate", Answer::newUpdate },
        { 200, "", Answer::connectionFailed },
        { 200, "<html>Service temporarily unavailable</html>", Answer::connectionFailed },
        { 404, "noUpdate", Answer::connectionFailed },
        { 500, "newUpdate", Answer::connectionFailed },
        { 0, "", Answer::connectionFailed },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VersionCheckerNonModal::evaluate (c.status, c.text), c.expected) << c.status << " " << c.text;

    // The same table through a real request on the loopback interface.
    for (const auto& c : cases)
    {
        // HTTP has no status 0 to send, so evaluate alone covers this row.
        if (c.status == 0)
            continue;

        LoopbackServer server (c.status, c.text);
        VersionCheckerNonModal checker ("plakoris", "1.7.071");
        EXPECT_EQ (checkAgainst (server, checker), std::optional<Answer> (c.expected)) << c.status << " " << c.text;
    }
}

TEST (VersionChecker, QueryIsEncodedAndNamesThisPlatform)
{
    LoopbackServer server (200, "noUpdate");
    // The name holds a space, an ampersand and an equals sign; sent raw, "&x=1" would become a
    // parameter of its own.
    VersionCheckerNonModal checker ("Tovenna EQ&x=1", "1.6.026");
    ASSERT_EQ (checkAgainst (server, checker), std::optional<Answer> (Answer::noUpdate));

    const auto requestLine = server.getRequestLine();
    EXPECT_TRUE (requestLine.startsWith ("GET /check.php?app=Tovenna")) << requestLine;
    // Hex digits may come in either case.
    EXPECT_TRUE (requestLine.contains ("%26x%3d1") || requestLine.contains ("%26x%3D1")) << requestLine;
    EXPECT_FALSE (requestLine.contains (" EQ")) << requestLine;
    // The dots drop out of the version, so 1.6.026 is sent as 16026. The space after the platform
    // shows that the query ends there.
    EXPECT_TRUE (requestLine.contains ("&version=16026&platform=linux ")) << requestLine;
}

TEST (VersionChecker, EndpointMustBeHttpsOrLoopback)
{
    // Plain http is accepted for the loopback host alone. The row 127.0.0.1.example.org begins
    // like the loopback address but names another host, so comparing only the start of the host
    // would fail here.
    const struct
    {
        const char* address;
        bool accepted;
    } cases[] = {
        { "https://update.example.org/check.php", true },
        { "http://127.0.0.1:8080/check.php", true },
        { "http://localhost/check.php", true },
        { "http://update.example.org/check.php", false },
        { "http://127.0.0.1.example.org/check.php", false },
        { "ftp://update.example.org/check.php", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VersionCheckerNonModal::isAcceptableEndpoint (juce::URL (c.address)), c.accepted) << c.address;

    // A refused address must leave the endpoint in force untouched.
    EXPECT_FALSE (VersionCheckerNonModal::setEndpoint ("http://update.example.org/check.php"));
    EXPECT_EQ (VersionCheckerNonModal::getEndpoint(), VersionCheckerNonModal::defaultEndpoint);
}

TEST (VersionChecker, RedirectsFollowOnlyToAcceptableEndpointsAndNeverFromHttpsToHttp)
{
    // The rule depends on both ends: a loopback http address may lead to another loopback port or
    // up to https, but from https even the loopback address is refused over http.
    const struct
    {
        const char* from;
        const char* to;
        bool followed;
    } rules[] = {
        { "https://update.example.org/check.php", "https://mirror.example.net/check.php?a=1", true },
        { "https://update.example.org/check.php", "http://update.example.org/check.php", false },
        { "https://update.example.org/check.php", "http://127.0.0.1:8080/check.php", false },
        { "https://update.example.org/check.php", "ftp://update.example.org/check.php", false },
        { "https://update.example.org/check.php", "file:///etc/passwd", false },
        { "https://update.example.org/check.php", "", false },
        { "http://127.0.0.1:8080/check.php", "http://localhost:8081/other", true },
        { "http://127.0.0.1:8080/check.php", "https://update.example.org/check.php", true },
        { "http://127.0.0.1:8080/check.php", "http://update.example.org/check.php", false },
    };

    for (const auto& r : rules)
        EXPECT_EQ (VersionCheckerNonModal::isAcceptableRedirect (juce::URL (r.from), juce::URL (r.to)), r.followed)
            << r.from << " -> " << r.to;

    // Through real requests on the loopback interface. Every other path answers
    // "newUpdate", so an answer shows which redirects were followed. "127.1" reaches the
    // same server but is no address the endpoint rule accepts.
    LoopbackServer server (200, "newUpdate");
    const auto port = juce::String (juce::URL (server.getEndpoint()).getPort());

    // The count covers the first request and each redirect followed. Both relative forms resolve
    // to /moved.php, giving 2; the refused host gives 1. /check.php leads back to itself, so the
    // checker stops after maxRedirects further requests and reports a failure.
    const struct
    {
        juce::String location;
        Answer expected;
        int requests;
    } cases[] = {
        { server.getOrigin() + "/moved.php", Answer::newUpdate, 2 },
        { "/moved.php", Answer::newUpdate, 2 },
        { "moved.php", Answer::newUpdate, 2 },
        { "http://127.1:" + port + "/moved.php", Answer::connectionFailed, 1 },
        { "/check.php", Answer::connectionFailed, 1 + VersionCheckerNonModal::maxRedirects },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.location);
        server.setRedirect (c.location);
        // The server is shared by all rows, so only the difference belongs to this one.
        const int before = server.getNumRequests();
        VersionCheckerNonModal checker ("plakoris", "1.7.071");
        EXPECT_EQ (checkAgainst (server, checker), std::optional<Answer> (c.expected));
        EXPECT_EQ (server.getNumRequests() - before, c.requests);
    }
}

TEST (VersionChecker, MessageThreadRunsWhileTheServerStalls)
{
    LoopbackServer server (200, "newUpdate", true);
    const EndpointGuard endpoint (server.getEndpoint());
    VersionCheckerNonModal checker ("plakoris", "1.7.071");
    std::optional<Answer> answer;
    checker.onAnswer = [&answer] (Answer a) { answer = a; };

    // Timer callbacks arrive on the message thread, so the ticks show whether that thread is
    // running.
    struct Ticker : juce::Timer
    {
        std::atomic<int> ticks { 0 };
        void timerCallback() override { ++ticks; }
    } ticker;
    ticker.startTimer (20);

    checker.launch (true, true, nullptr);
    // Polls with 0 ms, since a blocking wait here would itself stop the message thread.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return server.waitForRequest (0); }));
    // The server holds its answer until released: a checker that waited on the message
    // thread would stop the ticks for good, however long the loop runs.
    const int ticksAtRequest = ticker.ticks.load();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ticker.ticks.load() - ticksAtRequest >= 5; }));
    EXPECT_FALSE (answer.has_value());
    EXPECT_TRUE (checker.isPending());

    server.release();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (answer, std::optional<Answer> (Answer::newUpdate));
}

TEST (VersionChecker, DeletingTheCheckerDuringARequestIsSafe)
{
    LoopbackServer server (200, "newUpdate", true);
    const EndpointGuard endpoint (server.getEndpoint());
    // Shared with the callback, so that a late call would still write to a living flag and be seen
    // below.
    auto answered = std::make_shared<bool> (false);

    {
        // The block ends while the server holds its answer, so the checker is destroyed in the
        // middle of the request.
        VersionCheckerNonModal checker ("plakoris", "1.7.071");
        checker.onAnswer = [answered] (Answer) { *answered = true; };
        checker.launch (true, true, nullptr);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return server.waitForRequest (0); }));
    }

    server.release();
    runMessageLoopFor (500);  // a fixed window: an answer that does not come is no event to wait for
    EXPECT_FALSE (*answered);
}

TEST (VersionChecker, EachProcessorHasItsOwnChecker)
{
    TestProcessor first, second;
    auto& checker = first.getVersionChecker();

    // Repeated calls must return the same object, not a new checker each time.
    EXPECT_EQ (&checker, &first.getVersionChecker());
    EXPECT_NE (&checker, &second.getVersionChecker());
    EXPECT_EQ (checker.appName, first.getProductName());
    EXPECT_EQ (checker.version, first.getVersionString());
}
