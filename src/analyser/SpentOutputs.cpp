#include "analyser/SpentOutputs.h"

#include "analyser/SpectrumAnalyzerAbstract.h"

#include <utility>

namespace VxLib
{
SpentOutputs::~SpentOutputs()
{
    freeAll();
}

void SpentOutputs::give (std::unique_ptr<SpectrumAnalyzerOutput> output) noexcept
{
    if (output == nullptr)
        return;

    auto* given = output.release();
    given->nextSpent = newest.load (std::memory_order_relaxed);

    while (! newest.compare_exchange_weak (given->nextSpent, given, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

int SpentOutputs::freeAll() noexcept
{
    // Takes the whole list at once: no giver ever sees an Output of it again.
    auto* output = newest.exchange (nullptr, std::memory_order_acquire);
    int freed = 0;

    while (output != nullptr)
    {
        delete std::exchange (output, output->nextSpent);
        ++freed;
    }

    return freed;
}
} // namespace VxLib
