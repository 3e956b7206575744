#pragma once

#include <vector>

namespace bench {

// The present as an OLE date to the microsecond (the system's own form stops at milliseconds).
double NowOleDatePrecise();
// CPU seconds of the whole process, and of the calling thread.
double ProcessCpuSeconds();
double ThreadCpuSeconds();
// The process's peak resident memory in KiB.
long PeakRssKb();
// The value at fraction (0..1) of the sorted values; 0 for none.
double Percentile(std::vector<double> values, double fraction);

} // namespace bench
