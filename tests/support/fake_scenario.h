#pragma once

#include <istream>
#include <string>
#include <vector>

class FakeVideoServer;

// A timed script for the fake video server tool: motion alarms switched on and
// off and number-plate events queued, at seconds after the start. One step a
// line: "<seconds> alarm-on <camera>", "<seconds> alarm-off <camera>" or
// "<seconds> plate <camera> <plate text>"; cameras as the map numbers them
// (from 1); "#" starts a comment.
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

    static void Apply(const Step& step, FakeVideoServer& server);
    // The event text a server logs for a recognised plate.
    static std::string PlateEventText(int camera, const std::string& plate);

private:
    std::vector<Step> steps_;
};
