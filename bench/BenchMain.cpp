// The main function of every benchmark program (the build links this file to each): runs
// the registered benchmarks with a reporter that counts the failed runs into the exit
// status and lists the skipped ones at the end, so that a token run in the test suite fails
// on a wrong result and shows what it did not measure.

#include "BenchMain.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace PlakorisBench
{
namespace
{
ProgramFactory& programFactory()
{
    static ProgramFactory factory = nullptr;
    return factory;
}

/** Passes every run to the console reporter and to the program, and notes the failed and
    skipped ones. */
class CheckingReporter : public benchmark::ConsoleReporter
{
public:
    explicit CheckingReporter (Program& p) : program (p) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.error_occurred)
            {
                ++numFailed;
                std::fprintf (stderr, "FAILED: %s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
            }
            else if (run.report_label.rfind (skippedLabelPrefix, 0) == 0)
            {
                skipped.emplace_back (run.benchmark_name(), run.report_label.substr (std::strlen (skippedLabelPrefix)));
            }

            program.runReported (run);
        }

        ConsoleReporter::ReportRuns (runs);
    }

    Program& program;
    int numFailed = 0;
    std::vector<std::pair<std::string, std::string>> skipped;
};

std::string programName (const char* path)
{
    const std::string name (path != nullptr ? path : "benchmark");
    const auto slash = name.find_last_of ('/');
    return slash == std::string::npos ? name : name.substr (slash + 1);
}
} // namespace

bool setProgramFactory (ProgramFactory factory)
{
    if (programFactory() != nullptr)
        return false;

    programFactory() = factory;
    return true;
}
} // namespace PlakorisBench

int main (int argc, char** argv)
{
    using namespace PlakorisBench;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]), flag ("--benchmark_min_time=");
        if (argument.rfind (flag, 0) == 0)
            tokenRun() = std::atof (argument.c_str() + flag.size()) < 0.01;
    }

    const auto name = programName (argc > 0 ? argv[0] : nullptr);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    int status = 0;
    {
        auto program = programFactory() != nullptr ? programFactory()() : std::make_unique<Program>();
        CheckingReporter reporter (*program);

        // A filter that matches nothing would otherwise pass having measured nothing.
        if (benchmark::RunSpecifiedBenchmarks (&reporter) == 0)
        {
            std::fprintf (stderr, "%s: no benchmark ran\n", name.c_str());
            status = 1;
        }

        program->afterRuns();

        if (reporter.numFailed > 0)
        {
            std::fprintf (stderr, "%d benchmark run(s) failed their checks\n", reporter.numFailed);
            status = 1;
        }

        // Last, where the test suite looks for them (scripts/skipped-tests.sh).
        for (const auto& [benchmarkName, reason] : reporter.skipped)
            std::printf ("[ BENCHMARK SKIPPED ] %s/%s - %s\n", name.c_str(), benchmarkName.c_str(), reason.c_str());
    }

    benchmark::Shutdown();
    return status;
}
