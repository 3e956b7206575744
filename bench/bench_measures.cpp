#include "bench/bench_measures.h"

#include "foundation/time_conversions.h"

#include <algorithm>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <ctime>
#include <sys/resource.h>

namespace bench {

double NowOleDatePrecise()
{
    namespace pt = boost::posix_time;
    const pt::time_duration sinceEpoch
        = pt::microsec_clock::universal_time() - pt::ptime(boost::gregorian::date(1970, 1, 1));
    return time_conversions::kOleDateOfUnixEpoch
           + static_cast<double>(sinceEpoch.total_microseconds()) / 1000.0 / time_conversions::kMsPerDay;
}

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long PeakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

} // namespace bench
