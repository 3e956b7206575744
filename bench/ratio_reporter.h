#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Two benchmarks of one run compared by real time per iteration.
struct Ratio
{
    std::string Label;
    std::string Ours;
    std::string Reference;
    double Target = 0.0; // 0: print only
};

// The console output of Google Benchmark, then one line per ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void PrintRatios(const std::vector<Ratio>& ratios) const;

private:
    std::map<std::string, double> timeByName_;
};

// Runs the registered benchmarks and prints the ratios.
int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

} // namespace bench
