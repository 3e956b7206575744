#pragma once

#include <cstdint>
#include <functional>

// The playback clock: started at a picture's time stamp, it tells which
// picture time belongs on screen now, forward or backward, at a speed. All
// times are OLE dates (days). Belongs to one thread; no lock.
class QuvTimeLine
{
public:
    // Reads the local wall clock as an OLE date; tests pass their own.
    using Clock = std::function<double()>;

    static constexpr double kMinSpeed = 0.01;
    static constexpr double kMaxSpeed = 10000.0;

    explicit QuvTimeLine(Clock clock = &QuvTimeLine::NowLocal);
    virtual ~QuvTimeLine() = default;

    // The current local time as an OLE date.
    static double NowLocal();

    void Start(double position);
    void Reset() { resetFlag_ = 1; }
    bool IsReset() const { return resetFlag_ != 0; }
    void Update();
    double Position(bool forward);
    // Days from the clock's position to time; positive when time lies ahead.
    double Distance(bool forward, double time);
    void SetSpeed(double speed);
    double GetSpeed() const { return speed_; }

private:
    Clock clock_;
    double speed_ = 1.0;
    double startPosition_ = 0.0;
    double startClock_ = 0.0;
    double forwardPosition_ = 0.0;
    double backwardPosition_ = 0.0;
    std::uint8_t resetFlag_ = 1;
};

// A calendar date and time in the Windows system-time form.
struct SystemTime
{
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t DayOfWeek = 0;
    std::uint16_t Day = 0;
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint16_t Milliseconds = 0;
};

constexpr double kOneMsInDays = 1.1574074074074074e-08;
double MsToDays(double ms);
double DaysToMs(double days);
// False for a date that does not exist.
bool SystemTimeToOleDate(const SystemTime& time, double& oleDate);
