// The checked value tree reader on a stream and on one of twice its size, in turns in the
// same run: one tree claiming more properties than the reader accepts (refused), and a run
// of trees within the bounds (read whole). A stored state comes from outside, so the time
// must grow with the stream's size, never with its square. Counter "2x/1x": how many times
// longer the larger stream takes (goal: at most 3; 2 is linear; judged in an optimised
// build by PlakorisBench::judgeTwiceTheSize). Both results are checked before timing.

#include "BenchMain.h"

#include "processor/ValueTreeStreams.h"

#include <benchmark/benchmark.h>

namespace
{
namespace streams = plakoris::test::treestreams;

juce::ValueTree read (const juce::MemoryBlock& block)
{
    return VxLib::ValueTreeStream::read (block.getData(), block.getSize());
}

void BM_ReadTwiceTheStream (benchmark::State& state)
{
    const bool oneTree = state.range (0) == 0;
    const auto make = [oneTree] (int size) { return oneTree ? streams::streamOfOneTree (size, 0) : streams::streamOfManyTrees (size); };
    const auto smaller = make (20000);
    const auto larger = make (40000);

    for (const auto* stream : { &smaller, &larger })
    {
        const auto tree = read (*stream);
        const bool expected = oneTree ? ! tree.isValid() : tree.getNumChildren() == (stream == &smaller ? 20 : 40);

        if (! expected)
        {
            state.SkipWithError (oneTree ? "an oversized tree was not refused" : "the stream did not come back whole");
            return;
        }
    }

    const auto times = PlakorisBench::timeWorkAndPeer (state, [&] { benchmark::DoNotOptimize (read (larger)); },
                                                       [&] { benchmark::DoNotOptimize (read (smaller)); });
    state.counters["1x_us"] = times.peerMicroseconds();
    state.counters["2x_us"] = times.workMicroseconds();
    state.SetLabel (oneTree ? "one tree claiming 20000 and 40000 properties" : "20 and 40 trees of 1000 properties");
    PlakorisBench::judgeTwiceTheSize (state, times);
}
} // namespace

BENCHMARK (BM_ReadTwiceTheStream)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Iterations (10);
