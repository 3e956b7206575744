#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Two benchmarks of one run compared by the CPU time of their thread per
// iteration, which other work on a shared machine disturbs less than wall
// time; by wall time where the work runs on other threads. Run with
// --benchmark_repetitions and --benchmark_enable_random_interleaving, a ratio
// is the medians' and its spread the lowest and highest repetition pair's.
struct Ratio
{
    std::string Label;
    std::string Ours;
    std::string Reference;
    double Target = 0.0;   // 0: print only
    bool WallTime = false; // the work runs on threads other than the benchmark's
};

// The console output of Google Benchmark, then one line per ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void PrintRatios(const std::vector<Ratio>& ratios) const;

private:
    static double Median(std::vector<double> values);

    std::map<std::string, std::vector<double>> cpuByName_;
    std::map<std::string, std::vector<double>> wallByName_;
};

// Runs the registered benchmarks and prints the ratios.
int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

} // namespace bench
