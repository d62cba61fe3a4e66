#include "analyser/AnalyserHandOver.h"

#include "foundation/ThreadPriority.h"
#include "foundation/ThreadStop.h"

#include <utility>

namespace VxLib
{
namespace
{
constexpr int builderStopWaitMs = 10000;
}

AnalyserBuilder::AnalyserBuilder (std::function<void()> finished)
    : juce::Thread ("Spectrometer builder"), onFinished (std::move (finished))
{
}

AnalyserBuilder::~AnalyserBuilder()
{
    stopThreadPromptly (*this, builderStopWaitMs, IfStillRunning::waitOn);

    delete pending.exchange (nullptr);
    delete result.exchange (nullptr);
    freeUnwanted();
}

void AnalyserBuilder::wake()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);

    notify();
}

void AnalyserBuilder::request (BuildFunction build, int generation)
{
    // The request not yet started, if any, is replaced and freed here.
    delete pending.exchange (new Request { std::move (build), generation });
    wake();
}

void AnalyserBuilder::dispose (std::unique_ptr<AnalyserBuild> build)
{
    if (build == nullptr)
        return;

    // One pusher (the message thread) and one taker of the whole list: no lock, no ABA.
    auto* node = build.release();
    node->nextUnwanted = unwanted.load();

    while (! unwanted.compare_exchange_weak (node->nextUnwanted, node))
    {
    }

    wake();
}

std::unique_ptr<AnalyserBuild> AnalyserBuilder::takeResult()
{
    return std::unique_ptr<AnalyserBuild> (result.exchange (nullptr));
}

void AnalyserBuilder::freeUnwanted()
{
    for (auto* node = unwanted.exchange (nullptr); node != nullptr;)
        delete std::exchange (node, node->nextUnwanted);
}

void AnalyserBuilder::run()
{
    lowerCallingThreadPriority();
    // Woken by a show or a settings change on the message thread: that call returns first.
    stopCallingThreadPreemptingItsWaker();

    while (! threadShouldExit())
    {
        freeUnwanted();
        std::unique_ptr<Request> next (pending.exchange (nullptr));

        if (next == nullptr)
        {
            wait (-1);
            continue;
        }

        auto built = next->build();

        if (built == nullptr)
            continue;

        built->generation = next->generation;

        // A newer request already waits: this build is freed here rather than on the
        // message thread, and the newer one follows.
        if (pending.load() != nullptr)
            continue;

        std::unique_ptr<AnalyserBuild> notTaken (result.exchange (built.release()));
        onFinished();
    }
}
} // namespace VxLib
