#include "foundation/IppLayer.h"

#include "foundation/OnceOnlyInitialisation.h"

#include <juce_core/juce_core.h>

#include <fftw3.h>

namespace VxLib
{
namespace
{
std::uint64_t detectCpuFeatures()
{
    using S = juce::SystemStats;
    std::uint64_t mask = 0;

    const auto add = [&mask] (bool present, std::uint64_t bit) { if (present) mask |= bit; };
    add (S::hasMMX(), IppCpuFeature::mmx);
    add (S::hasSSE(), IppCpuFeature::sse);
    add (S::hasSSE2(), IppCpuFeature::sse2);
    add (S::hasSSE3(), IppCpuFeature::sse3);
    add (S::hasSSSE3(), IppCpuFeature::ssse3);
    add (S::hasSSE41(), IppCpuFeature::sse41);
    add (S::hasSSE42(), IppCpuFeature::sse42);
    add (S::hasAVX(), IppCpuFeature::avx);
    add (S::hasAVX2(), IppCpuFeature::avx2);
    add (S::hasFMA3(), IppCpuFeature::fma3);
    add (S::hasAVX512F(), IppCpuFeature::avx512f);
    add (S::hasNeon(), IppCpuFeature::neon);
    return mask;
}

void initialiseLayer()
{
    ippInit();
    ippGetLibVersion();
    ippGetCpuFeatures();
}

// Constant-initialised: it exists before any static initialiser could ask for it.
OnceOnlyInitialisation ippInitialisation { initialiseLayer };
} // namespace

IppStatus ippInit()
{
    // FFTW and JUCE pick their code paths themselves; probing the CPU here moves the
    // one-off cost of the detection out of the first processing call.
    ippGetCpuFeatures();
    return IppStatus::noErr;
}

const IppLibraryVersion* ippGetLibVersion()
{
    static const IppLibraryVersion version { "Plakoris signal layer on FFTW", fftwf_version };
    return &version;
}

std::uint64_t ippGetCpuFeatures()
{
    static const std::uint64_t features = detectCpuFeatures();
    return features;
}

bool ensureIppInitialised()
{
    return ippInitialisation.ensureInitialised();
}

bool isIppInitialised() noexcept
{
    return ippInitialisation.isInitialised();
}
} // namespace VxLib
