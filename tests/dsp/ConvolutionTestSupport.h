#pragma once

#include "support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace plakoris::test
{
/** Uniform noise in [-1, 1), reproducible from the seed. */
inline std::vector<float> randomSignal (std::size_t length, uint32_t seed)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> signal (length);
    for (auto& x : signal)
        x = distribution (engine);
    return signal;
}

/** y[t] = sum over k of h[k] x[t - k], accumulated in double, truncated to x's length. */
template <typename Sample>
std::vector<double> directConvolution (const std::vector<Sample>& x, const std::vector<Sample>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (std::size_t k = 0; k < h.size(); ++k)
    {
        const double tap = h[k];
        if (tap == 0.0)
            continue;
        for (std::size_t t = k; t < x.size(); ++t)
            y[t] += tap * static_cast<double> (x[t - k]);
    }
    return y;
}

/** Largest absolute difference, over the common length. */
template <typename A, typename B>
double maxAbsDifference (const std::vector<A>& a, const std::vector<B>& b)
{
    double worst = 0.0;
    const auto n = std::min (a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        worst = std::max (worst, std::abs (static_cast<double> (a[i]) - static_cast<double> (b[i])));
    return worst;
}

/** Block sizes that add up to total: a fixed size, or (size 0) a random sequence from 1 to 1500. */
inline std::vector<int> blockSequence (int total, int size, uint32_t seed = 7)
{
    std::vector<int> blocks;
    std::mt19937 engine (seed);
    std::uniform_int_distribution<int> distribution (1, 1500);
    for (int done = 0; done < total;)
    {
        const int next = std::min (total - done, size > 0 ? size : distribution (engine));
        blocks.push_back (next);
        done += next;
    }
    return blocks;
}

} // namespace plakoris::test
