#include "bench/ratio_reporter.h"

#include <cstdio>

namespace bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration)
            timeByName_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::PrintRatios(const std::vector<Ratio>& ratios) const
{
    std::printf("\nRatios (real time, ours / reference):\n");
    for (const Ratio& ratio : ratios) {
        const auto ours = timeByName_.find(ratio.Ours);
        const auto reference = timeByName_.find(ratio.Reference);
        if (ours == timeByName_.end() || reference == timeByName_.end() || reference->second <= 0) {
            std::printf("  %-60s (not run)\n", ratio.Label.c_str());
            continue;
        }
        const double value = ours->second / reference->second;
        if (ratio.Target > 0)
            std::printf("  %-60s %6.3f  (target <= %.2f: %s)\n", ratio.Label.c_str(), value, ratio.Target,
                        value <= ratio.Target ? "met" : "MISSED");
        else
            std::printf("  %-60s %6.3f\n", ratio.Label.c_str(), value);
    }
}

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(ratios);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
