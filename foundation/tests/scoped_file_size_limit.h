#pragma once

#include <csignal>
#include <sys/resource.h>

namespace foundation_tests {

// For one scope no file of this process grows past a few bytes (less than a
// key file or any document), as on a full disk: writes fail with EFBIG
// instead of raising SIGXFSZ. Holds for root, unlike file permissions.
class ScopedFileSizeLimit
{
public:
    ScopedFileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &previousLimit_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previousLimit_;
        limit.rlim_cur = kBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previousLimit_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    static constexpr rlim_t kBytes = 16;
    rlimit previousLimit_ {};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace foundation_tests
