#include "bench/ratio_reporter.h"

#include <algorithm>
#include <cstdio>

namespace bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration)
            timesByName_[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::PrintRatios(const std::vector<Ratio>& ratios) const
{
    std::printf(
        "\nRatios (CPU time of the benchmark thread, ours / reference; median [lowest..highest repetition]):\n");
    for (const Ratio& ratio : ratios) {
        const auto ours = timesByName_.find(ratio.Ours);
        const auto reference = timesByName_.find(ratio.Reference);
        if (ours == timesByName_.end() || reference == timesByName_.end() || Median(reference->second) <= 0) {
            std::printf("  %-60s (not run)\n", ratio.Label.c_str());
            continue;
        }
        const double value = Median(ours->second) / Median(reference->second);
        double low = value;
        double high = value;
        const std::size_t pairs = std::min(ours->second.size(), reference->second.size());
        for (std::size_t i = 0; i < pairs; ++i) {
            if (reference->second[i] <= 0)
                continue;
            low = std::min(low, ours->second[i] / reference->second[i]);
            high = std::max(high, ours->second[i] / reference->second[i]);
        }
        if (ratio.Target > 0)
            std::printf("  %-60s %6.3f [%.3f..%.3f]  (target <= %.2f: %s)\n", ratio.Label.c_str(), value, low, high,
                        ratio.Target, value <= ratio.Target ? "met" : "MISSED");
        else
            std::printf("  %-60s %6.3f [%.3f..%.3f]\n", ratio.Label.c_str(), value, low, high);
    }
}

double RatioReporter::Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
