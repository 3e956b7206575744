#pragma once

#include <vector>

namespace bench {

// The present as an OLE date to the microsecond (the system's own form stops at milliseconds).
double NowOleDatePrecise();
// CPU seconds of the whole process, and of the calling thread.
double ProcessCpuSeconds();
double ThreadCpuSeconds();
// CPU seconds of this process's threads of that name (as the system keeps
// it, at most 15 characters), to the system's clock tick.
double NamedThreadsCpuSeconds(const char* name);
// The process's resident memory in KiB, and its peak since the last
// ResetPeakRss (or since the start).
long RssKb();
long PeakRssKb();
// Starts a new peak at the present resident memory, so each case measures
// its own; false where the system cannot.
bool ResetPeakRss();
// The value at fraction (0..1) of the sorted values; 0 for none.
double Percentile(std::vector<double> values, double fraction);

// The median and the ends of repeated measurements.
struct Summary
{
    double Median = 0.0;
    double Low = 0.0;
    double High = 0.0;
};
// All zero for none.
Summary Summarise(std::vector<double> values);

} // namespace bench
