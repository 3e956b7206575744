#pragma once

#include <atomic>
#include <functional>
#include <memory>

// A clock the test moves by hand; copies of Function() read the same time.
class FakeClock
{
public:
    static constexpr double kMsInDays = 1.0 / 86400000.0;

    explicit FakeClock(double start = 46000.5) : now_(std::make_shared<std::atomic<double>>(start)) { }
    void AdvanceMs(double ms) { now_->store(now_->load() + ms * kMsInDays); }
    void Set(double oleDate) { now_->store(oleDate); }
    double Now() const { return now_->load(); }
    std::function<double()> Function() const
    {
        return [now = now_] { return now->load(); };
    }

private:
    std::shared_ptr<std::atomic<double>> now_;
};
