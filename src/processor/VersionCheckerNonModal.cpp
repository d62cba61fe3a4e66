/*
 * Runs an update check as one background web request and turns the answer into a message box or a
 * callback. A check passes from launch through a 100 ms timer to timerCallback, which starts a
 * detached thread in Request::run; that thread follows redirects itself, evaluates the final text
 * and posts the Answer to the message thread, where answerArrived hands it on. The checker and the
 * thread share a Request, whose lock guards the cancel flag and the pointer to the open stream.
 * The endpoint is process-wide and has its own mutex.
 */
#include "processor/VersionCheckerNonModal.h"

#include "foundation/SystemOpener.h"

#include <mutex>
#include <thread>

namespace VxLib
{
namespace
{
std::mutex endpointMutex;
juce::String endpointAddress { VersionCheckerNonModal::defaultEndpoint };

bool isLoopbackHost (const juce::String& host)
{
    if (host == "localhost" || host == "::1" || host == "[::1]")
        return true;

    // A dotted IPv4 address in 127.0.0.0/8, written exactly as one (not a host name
    // that merely begins with "127.").
    const auto parts = juce::StringArray::fromTokens (host, ".", {});

    if (parts.size() != 4 || parts[0] != "127")
        return false;

    for (auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

    return true;
}

bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/** The address a Location header names, taken against the address that answered: a
    whole address, one without its scheme ("//host/path"), a path from the host's root,
    or a path beside the answering one. Empty for an empty header. */
juce::URL resolveRedirect (const juce::URL& from, const juce::String& location)
{
    const auto target = location.trim();

    if (target.isEmpty())
        return {};

    if (target.contains ("://"))
        return juce::URL (target);

    // Taken without the query, so the last slash found below belongs to the path, and the
    // parameters of the answering address are not carried into the target.
    const auto base = from.toString (false);
    const auto schemeEnd = base.indexOf ("://");

    // schemeEnd is the index of the colon, so one character more keeps it: for https the index is
    // 5, and the first 6 characters, "https:", go before the target.
    if (target.startsWith ("//"))
        return juce::URL (base.substring (0, schemeEnd + 1) + target);

    const auto pathStart = base.indexOfChar (schemeEnd + 3, '/');
    const auto origin = pathStart < 0 ? base : base.substring (0, pathStart);

    if (target.startsWithChar ('/'))
        return juce::URL (origin + target);

    const auto folder = pathStart < 0 ? origin + "/" : base.upToLastOccurrenceOf ("/", true, false);
    return juce::URL (folder + target);
}

juce::String readAnswer (juce::WebInputStream& stream)
{
    juce::MemoryBlock bytes;
    char buffer[4096];

    // The size is tested before each read of at most 4096 bytes, so the text ends at 65536 bytes
    // or at most 4095 beyond, however much the server sends.
    while (! stream.isExhausted() && bytes.getSize() < (size_t) VersionCheckerNonModal::maxAnswerBytes)
    {
        const auto read = stream.read (buffer, (int) sizeof (buffer));

        if (read <= 0)
            break;

        bytes.append (buffer, (size_t) read);
    }

    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

bool openWithXdgOpen (const juce::URL& address)
{
    return openWithSystemHandler (address.toString (true));
}
} // namespace

/** One request on its own thread. The checker and the thread share it; the checker
    cancels it when it goes, and the answer is only delivered while the checker holds it. */
struct VersionCheckerNonModal::Request
{
    std::mutex lock;
    juce::WebInputStream* stream = nullptr;
    bool cancelled = false;

    void cancel()
    {
        // With the lock held, either the stream is already published and gets stopped here, or run
        // sees the flag before it publishes one and never connects.
        const std::lock_guard<std::mutex> guard (lock);
        cancelled = true;

        if (stream != nullptr)
            stream->cancel();
    }

    static void run (std::shared_ptr<Request> self, juce::URL address,
                     juce::Component::SafePointer<juce::Component>, std::weak_ptr<Request> forChecker,
                     std::function<void (Answer)> deliver)
    {
        int status = 0;
        juce::String text;

        auto current = address;

        // Redirects are followed here, not by the connection: each target must pass the
        // endpoint rule, and an https answer never hands the request over to plain http.
        for (int redirects = 0; isAcceptableEndpoint (current); ++redirects)
        {
            juce::WebInputStream stream (current, false);
            stream.withConnectionTimeout (requestTimeoutMs).withNumRedirectsToFollow (0);

            {
                const std::lock_guard<std::mutex> guard (self->lock);
                self->stream = self->cancelled ? nullptr : &stream;
            }

            juce::URL next;

            if (self->stream != nullptr && stream.connect (nullptr))
            {
                status = stream.getStatusCode();

                if (isRedirectStatus (status))
                    next = resolveRedirect (current, stream.getResponseHeaders()["Location"]);
                else
                    text = readAnswer (stream);
            }

            {
                const std::lock_guard<std::mutex> guard (self->lock);
                // Withdrawn before the stream is destroyed at the end of this pass; otherwise
                // cancel could reach a dead object.
                self->stream = nullptr;
            }

            if (! isRedirectStatus (status))
                break;

            // The redirect status is spent: if the chain stops here or the next connection fails,
            // evaluate gets 0 and answers connectionFailed.
            status = 0;

            // redirects counts from 0, so with a limit of 5 the sixth redirect in a row ends the
            // check, after six requests at most. An empty Location gives an empty address, which
            // is refused here too.
            if (redirects >= maxRedirects || ! isAcceptableRedirect (current, next))
                break;

            current = next;
        }

        const auto answer = evaluate (status, text);

        // The thread may still hold the request when this runs, so the weak reference can lock
        // even after the checker has let go; the cancelled flag covers that span.
        juce::MessageManager::callAsync ([forChecker, deliver, answer]
        {
            // The checker drops its request when it is deleted or launched again.
            if (auto alive = forChecker.lock(); alive != nullptr && ! alive->cancelled)
                deliver (answer);
        });
    }
};

//==============================================================================
VersionCheckerNonModal::VersionCheckerNonModal (juce::String name, juce::String versionText)
    : appName (std::move (name)), version (std::move (versionText))
{
    openInBrowser = openWithXdgOpen;
}

VersionCheckerNonModal::~VersionCheckerNonModal()
{
    stopTimer();

    // The thread has its own share of the request and may outlive the checker; the flag set here
    // keeps its answer from being delivered through the raw pointer.
    if (request != nullptr)
        request->cancel();
}

bool VersionCheckerNonModal::setEndpoint (const juce::String& address)
{
    if (! isAcceptableEndpoint (juce::URL (address)))
        return false;

    const std::lock_guard<std::mutex> guard (endpointMutex);
    endpointAddress = address;
    return true;
}

juce::String VersionCheckerNonModal::getEndpoint()
{
    const std::lock_guard<std::mutex> guard (endpointMutex);
    return endpointAddress;
}

bool VersionCheckerNonModal::isAcceptableEndpoint (const juce::URL& address)
{
    const auto text = address.toString (false);

    if (text.startsWithIgnoreCase ("https://"))
        return address.getDomain().isNotEmpty();

    return text.startsWithIgnoreCase ("http://") && isLoopbackHost (address.getDomain());
}

bool VersionCheckerNonModal::isAcceptableRedirect (const juce::URL& from, const juce::URL& to)
{
    if (! isAcceptableEndpoint (to))
        return false;

    // An http address that passed the endpoint rule is a loopback one and may move to https or to
    // another loopback address; from https only https is left.
    return ! from.toString (false).startsWithIgnoreCase ("https://") || to.toString (false).startsWithIgnoreCase ("https://");
}

juce::URL VersionCheckerNonModal::makeRequestUrl() const
{
    return juce::URL (getEndpoint())
        .withParameter ("app", appName)
        .withParameter ("version", version.removeCharacters ("."))
        .withParameter ("platform", "linux");
}

VersionCheckerNonModal::Answer VersionCheckerNonModal::evaluate (int statusCode, const juce::String& text)
{
    if (statusCode != 200)
        return Answer::connectionFailed;

    if (text.contains ("newUpdate"))
        return Answer::newUpdate;

    if (text.contains ("noUpdate"))
        return Answer::noUpdate;

    return Answer::connectionFailed;
}

//==============================================================================
void VersionCheckerNonModal::launch (bool reportFailure, bool reportNone, juce::Component* parentComponent)
{
    reportConnectionFailure = reportFailure;
    reportNoUpdate = reportNone;
    parent = parentComponent;

    if (request != nullptr)
    {
        request->cancel();
        request.reset();
    }

    waitBox.reset();

    // Without a screen (a headless host) there is nothing to show the wait window on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        // The request still goes out through the timer, so isPending is true once launch returns.
        startTimer (100);
        return;
    }

    waitBox = std::make_unique<juce::AlertWindow> ("Check for Updates...", juce::String(), juce::MessageBoxIconType::NoIcon,
                                                   parentComponent);
    waitBox->addProgressBarComponent (progress);
    waitBox->enterModalState (false);
    waitBox->setVisible (true);

    startTimer (100);
}

void VersionCheckerNonModal::timerCallback()
{
    waitBox.reset();
    stopTimer();

    request = std::make_shared<Request>();
    const std::weak_ptr<Request> forChecker = request;
    juce::Component::SafePointer<juce::Component> safeParent = parent;

    // The checker may be gone when the answer arrives: the answer only reaches it through
    // the weak reference to the request it still holds.
    auto* self = this;
    auto deliver = [self, forChecker] (Answer answer)
    {
        // A request from an earlier launch no longer equals the one held now, so its late answer
        // is dropped.
        if (auto alive = forChecker.lock(); alive != nullptr && self->request == alive)
            self->answerArrived (answer);
    };

    // The address is built here on the message thread. The new thread gets copies and its own
    // share of the request, and is detached so that nobody waits for it.
    std::thread (Request::run, request, makeRequestUrl(), safeParent, forChecker, std::move (deliver)).detach();
}

void VersionCheckerNonModal::answerArrived (Answer answer)
{
    // Released before the answer is handed on, so isPending is already false and onAnswer may
    // launch the next check.
    request.reset();

    if (onAnswer)
        onAnswer (answer);
    else
        showAnswer (answer);
}

void VersionCheckerNonModal::showAnswer (Answer answer)
{
    switch (answer)
    {
        case Answer::connectionFailed:
            if (reportConnectionFailure)
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Update Check",
                                                        "Could not connect to server.", "OK", parent.getComponent());
            break;

        case Answer::newUpdate:
        {
            // The box outlives the checker: its callback keeps its own copies.
            const auto address = makeRequestUrl();
            const auto safeParent = parent;
            const auto opener = openInBrowser;
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "New Update available.",
                                                "Download now?", "Yes", "No", parent.getComponent(),
                                                juce::ModalCallbackFunction::create ([address, safeParent, opener] (int result)
            {
                // 1 is the Yes button. The box can stay open for long, so the parent is tested at
                // the moment of the click.
                if (result == 1 && safeParent != nullptr && opener)
                    opener (address);
            }));
            break;
        }

        case Answer::noUpdate:
            if (reportNoUpdate)
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Update Check",
                                                        "No updates available. Your software is up-to-date.", "OK",
                                                        parent.getComponent());
            break;
    }
}
} // namespace VxLib
