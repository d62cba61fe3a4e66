#include "foundation/ProcessorFeatures.h"

namespace VxLib::ProcessorFeatures
{
namespace
{
#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
struct Answers
{
    Answers() noexcept
    {
        __builtin_cpu_init();
        fusedMultiplyAdd = __builtin_cpu_supports ("fma");
        avx2 = __builtin_cpu_supports ("avx2");
    }

    bool fusedMultiplyAdd = false, avx2 = false;
};
#else
struct Answers
{
    bool fusedMultiplyAdd = false, avx2 = false;
};
#endif

// A function-local constant: callers that keep an answer in a constant of their own,
// initialised when their file loads, get it whatever the order of initialisation.
const Answers& answers() noexcept
{
    static const Answers processor;
    return processor;
}

// Asked once at load, so no audio-thread call is the first.
[[maybe_unused]] const bool askedAtLoad = (answers(), true);
} // namespace

bool hasFusedMultiplyAdd() noexcept
{
    return answers().fusedMultiplyAdd;
}

bool hasAvx2() noexcept
{
    return answers().avx2;
}
} // namespace VxLib::ProcessorFeatures
