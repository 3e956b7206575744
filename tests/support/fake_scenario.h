#pragma once

#include <istream>
#include <string>
#include <vector>

class FakeVideoServer;

// A timed script for the fake video server tool: motion alarms switched on and
// off and number-plate events queued, at seconds after the start. One step a
// line: "<seconds> alarm-on <camera>", "<seconds> alarm-off <camera>" or
// "<seconds> plate <camera> <plate text>"; cameras as the map numbers them
// (from 1); "#" starts a comment. A line "<seconds> repeat" starts the
// script over at that second, so a short file plays for as long as the server
// runs; every step must come before it.
class FakeScenario
{
public:
    enum class Action
    {
        AlarmOn,
        AlarmOff,
        Plate
    };

    struct Step
    {
        double Seconds = 0.0;
        Action What = Action::AlarmOn;
        int Camera = 1;
        std::string Plate;
    };

    // False, with the line number in errorLine, when a line cannot be read.
    bool Parse(std::istream& input, int& errorLine);
    const std::vector<Step>& Steps() const { return steps_; }
    // Seconds after which the script starts over; 0 when it plays once.
    double RepeatSeconds() const { return repeatSeconds_; }

    // The steps due by elapsedSeconds since the start that were not taken
    // yet, in order, over as many rounds as have passed.
    std::vector<Step> TakeDue(double elapsedSeconds);

    static void Apply(const Step& step, FakeVideoServer& server);
    // The event text a server logs for a recognised plate.
    static std::string PlateEventText(int camera, const std::string& plate);

private:
    std::vector<Step> steps_;
    double repeatSeconds_ = 0.0;
    std::size_t next_ = 0;
    double roundStart_ = 0.0;
};
