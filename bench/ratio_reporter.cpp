/*
 * Keeps the time of each benchmark repetition as Google Benchmark reports it, and turns those
 * times into ratios once the run is over. ReportRuns fills two maps keyed by benchmark name,
 * PrintRatios looks up both names of a ratio in one of them, and RunWithRatios holds the order:
 * parse the flags, run, print.
 */
#include "bench/ratio_reporter.h"

#include <algorithm>
#include <cstdio>

namespace bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration) {
            // These times are in the benchmark's own time unit, so both sides of a ratio must be
            // registered with the same Unit.
            cpuByName_[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());
            wallByName_[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
        }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::PrintRatios(const std::vector<Ratio>& ratios) const
{
    std::printf("\nRatios (CPU time of the benchmark thread, or wall time where marked, ours / reference; "
                "median [lowest..highest repetition]):\n");
    for (const Ratio& ratio : ratios) {
        const auto& times = ratio.WallTime ? wallByName_ : cpuByName_;
        const auto ours = times.find(ratio.Ours);
        const auto reference = times.find(ratio.Reference);
        const std::string label = ratio.WallTime ? ratio.Label + " (wall)" : ratio.Label;
        if (ours == times.end() || reference == times.end() || Median(reference->second) <= 0) {
            std::printf("  %-60s (not run)\n", label.c_str());
            continue;
        }
        const double value = Median(ours->second) / Median(reference->second);
        // The spread starts at the medians' ratio and so contains it: ours {2, 4, 6} over {2, 2,
        // 4} gives 2.0 [1.0..2.0].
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
            std::printf("  %-60s %6.3f [%.3f..%.3f]  (target <= %.2f: %s)\n", label.c_str(), value, low, high,
                        ratio.Target, value <= ratio.Target ? "met" : "MISSED");
        else
            std::printf("  %-60s %6.3f [%.3f..%.3f]\n", label.c_str(), value, low, high);
    }
}

// Sorts a copy, since sorting the stored times would break their pairing by repetition. An even
// count gives the upper middle: 3 of {1, 2, 3, 4}.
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
