/*
 * Reads the clock, CPU time and memory use of the running process for the benchmarks, and
 * condenses repeated measurements into a percentile or a summary. CPU times come from system
 * calls, except those of named threads, which are parsed from /proc like the memory figures. To
 * measure the memory peak of one case, call ResetPeakRss before it and PeakRssKb after it.
 */
#include "bench/bench_measures.h"

#include "foundation/time_conversions.h"

#include <algorithm>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

double NowOleDatePrecise()
{
    namespace pt = boost::posix_time;
    // Both times are UTC. The difference becomes days: 43,200,000,000 microseconds are 43,200,000
    // ms, which is 0.5 day.
    const pt::time_duration sinceEpoch
        = pt::microsec_clock::universal_time() - pt::ptime(boost::gregorian::date(1970, 1, 1));
    return time_conversions::kOleDateOfUnixEpoch
           + static_cast<double>(sinceEpoch.total_microseconds()) / 1000.0 / time_conversions::kMsPerDay;
}

double ProcessCpuSeconds()
{
    // User and system time are added, over all threads of the process.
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

double NamedThreadsCpuSeconds(const char* name)
{
    // The system cuts thread names to 15 characters, so a longer name would match nothing unless
    // cut the same way.
    const std::string wanted = std::string(name).substr(0, 15);
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double seconds = 0.0;
    // Only threads alive now are listed; the time of one that has ended drops out of the sum.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != wanted)
            continue;
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // The fields after the name in parentheses; utime and stime are the 14th and 15th of the line.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long long utime = 0;
        long long stime = 0;
        // The name may itself hold spaces or parentheses, so counting starts after the last ")":
        // the first word read is field 3. With 100 ticks per second, utime 250 and stime 50 add 3
        // seconds.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::atoll(field.c_str());
            else if (i == 15)
                stime = std::atoll(field.c_str());
        }
        seconds += static_cast<double>(utime + stime) / tick;
    }
    return seconds;
}

namespace {

// A "Name:   1234 kB" line of /proc/self/status; -1 without one.
long StatusKb(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon keeps a name from matching a longer one that begins with it.
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

} // namespace

long RssKb()
{
    return StatusKb("VmRSS");
}

long PeakRssKb()
{
    const long peak = StatusKb("VmHWM");
    if (peak >= 0)
        return peak;
    // Used when the status has no VmHWM line; Linux gives ru_maxrss in KiB too.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool ResetPeakRss()
{
    // Writing 5 here sets the peak back to the present (Linux 4.0 and later).
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    // Without the flush the write could wait for the destructor, and its failure would miss the
    // result below.
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // The index is rounded down, without interpolation: for 5 values and 0.99 it is 3.96, so 3,
    // the second largest. A fraction outside 0..1 would index out of range.
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

Summary Summarise(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    // An even count takes the upper of the two middle values: 1, 2, 3, 4 give 3.
    return {values[values.size() / 2], values.front(), values.back()};
}

} // namespace bench
