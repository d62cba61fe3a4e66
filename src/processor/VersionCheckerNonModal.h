#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace VxLib
{
/** Asks the maker's update endpoint whether a newer version of one product exists and
    answers with asynchronous message boxes; when there is one, the user may open the
    endpoint's page in the web browser.

    The endpoint is a setting (setEndpoint, process-wide): an https address, or an http
    address on the loopback interface (for tests). Any other address is refused and
    answers like a failed connection; so is a redirect to one, or from https to http. The query carries the product key, the version
    without its dots and the platform, each URL-encoded.

    launch shows a small wait window for 100 ms, then sends the request on a background
    thread; the answer is evaluated on the message thread. The user interface never
    waits for the server. Deleting the checker while a request runs is safe: the request
    is cancelled and its answer dropped.

    Threads: message thread, except the request itself.
*/
class VersionCheckerNonModal : private juce::Timer
{
public:
    static constexpr const char* defaultEndpoint = "https://update.velmora.com/check.php";
    static constexpr int requestTimeoutMs = 10000;
    static constexpr int maxAnswerBytes = 65536;

    /** What the endpoint's answer meant. */
    enum class Answer
    {
        connectionFailed, // no answer, an error status, or an answer without a keyword
        newUpdate,
        noUpdate
    };

    VersionCheckerNonModal (juce::String appName, juce::String version);
    ~VersionCheckerNonModal() override;

    /** Starts a check; a check already pending starts again. */
    void launch (bool reportConnectionFailure, bool reportNoUpdate, juce::Component* parent);

    /** The request address: endpoint, "app", "version" (dots removed), "platform". */
    juce::URL makeRequestUrl() const;

    /** Evaluates an answer: a status other than 200, or a text that has neither keyword,
        is a failed connection; "newUpdate" wins over "noUpdate". */
    static Answer evaluate (int statusCode, const juce::String& text);

    /** The process-wide update endpoint; refused (false) unless https, or http to a
        loopback address. */
    static bool setEndpoint (const juce::String& address);
    static juce::String getEndpoint();
    static bool isAcceptableEndpoint (const juce::URL& address);

    /** Whether the request follows a redirect: the target is an acceptable endpoint, and
        an https address never redirects to plain http. At most maxRedirects are followed. */
    static bool isAcceptableRedirect (const juce::URL& from, const juce::URL& to);
    static constexpr int maxRedirects = 5;

    /** Called on the message thread with each answer instead of the message boxes
        (tests, or an owner that shows its own). */
    std::function<void (Answer)> onAnswer;

    /** Opens an address in the web browser; by default "xdg-open" with an argument list. */
    std::function<bool (const juce::URL&)> openInBrowser;

    bool isPending() const noexcept { return isTimerRunning() || request != nullptr; }

    const juce::String appName;
    const juce::String version;

private:
    struct Request;

    void timerCallback() override;
    void answerArrived (Answer answer);
    void showAnswer (Answer answer);

    bool reportConnectionFailure = true;
    bool reportNoUpdate = true;
    juce::Component::SafePointer<juce::Component> parent;
    std::unique_ptr<juce::AlertWindow> waitBox;
    double progress = 1.0;
    std::shared_ptr<Request> request;

    JUCE_DECLARE_NON_COPYABLE (VersionCheckerNonModal)
};
} // namespace VxLib
