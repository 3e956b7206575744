/*
 * Reads a timed script and plays it against the fake server. Parse checks the lines and sorts the
 * steps by time; TakeDue then hands out those whose moment has come, and Apply carries one out.
 * The position in the script and the start of the current round are kept between calls, so elapsed
 * times should not go backwards.
 */
#include "tests/support/fake_scenario.h"

#include "tests/support/fake_video_server.h"

#include <algorithm>
#include <ctime>
#include <sstream>

namespace {

constexpr int kPlateEventKind = 4097;
constexpr int kPlateConfidence = 90;
constexpr char kRepeatWord[] = "repeat";

bool ReadAction(const std::string& word, FakeScenario::Action& action)
{
    if (word == "alarm-on")
        action = FakeScenario::Action::AlarmOn;
    else if (word == "alarm-off")
        action = FakeScenario::Action::AlarmOff;
    else if (word == "plate")
        action = FakeScenario::Action::Plate;
    else
        return false;
    return true;
}

} // namespace

bool FakeScenario::Parse(std::istream& input, int& errorLine)
{
    steps_.clear();
    repeatSeconds_ = 0.0;
    next_ = 0;
    roundStart_ = 0.0;
    int repeatLine = 0;
    double latestStep = 0.0;
    int latestStepLine = 0;
    std::string line;
    for (int number = 1; std::getline(input, line); ++number) {
        // Without a "#" find gives npos and substr keeps the whole line. Comment lines still count
        // in the number reported for errors.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        Step step;
        std::string action;
        if (!(words >> step.Seconds)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            errorLine = number;
            return false;
        }
        if ((words >> action) && action == kRepeatWord) {
            // A script that starts over at once would never let time pass.
            if (repeatLine != 0 || !(step.Seconds > 0)) {
                errorLine = number;
                return false;
            }
            repeatSeconds_ = step.Seconds;
            repeatLine = number;
            continue;
        }
        const bool read
            = (words >> step.Camera) && ReadAction(action, step.What) && step.Camera >= 1 && step.Seconds >= 0;
        if (read && step.What == Action::Plate)
            words >> step.Plate;
        // A plate step needs its text: "5 plate 2" is an error, while "5 alarm-on 2" is complete.
        if (!read || (step.What == Action::Plate && step.Plate.empty())) {
            errorLine = number;
            return false;
        }
        // With equal times the later line wins, so the error below can name the line that
        // completed the conflict.
        if (step.Seconds >= latestStep) {
            latestStep = step.Seconds;
            latestStepLine = number;
        }
        steps_.push_back(step);
    }
    // Checked after the whole file is read, because the repeat line may stand before or after the
    // steps. A step at 10 with a repeat at 10 is refused too.
    if (repeatLine != 0 && !steps_.empty() && latestStep >= repeatSeconds_) {
        errorLine = std::max(repeatLine, latestStepLine);
        return false;
    }
    // Lines may stand in any order. A stable sort keeps steps of the same second in file order, so
    // an alarm-on written before an alarm-off stays before it.
    std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) { return a.Seconds < b.Seconds; });
    return true;
}

std::vector<FakeScenario::Step> FakeScenario::TakeDue(double elapsedSeconds)
{
    std::vector<Step> due;
    // With steps at 1 and 3, a repeat at 5 and 7 seconds elapsed, the first pass takes both steps
    // and moves the round's start to 5. The second takes the step due at 6 and stops before the
    // one due at 8.
    for (;;) {
        for (; next_ < steps_.size() && roundStart_ + steps_[next_].Seconds <= elapsedSeconds; ++next_)
            due.push_back(steps_[next_]);
        const bool roundOver
            = next_ == steps_.size() && repeatSeconds_ > 0 && roundStart_ + repeatSeconds_ <= elapsedSeconds;
        if (!roundOver)
            return due;
        // Advances by the script's length, not to the elapsed time, so late calls do not shift the
        // rounds. Parse keeps the length above zero for a repeating script, which lets the loop
        // end.
        roundStart_ += repeatSeconds_;
        next_ = 0;
    }
}

void FakeScenario::Apply(const Step& step, FakeVideoServer& server)
{
    // Scripts count cameras from 1, the server from 0: "plate 3 AB12" logs camera 2.
    const int camera = step.Camera - 1;
    switch (step.What) {
    case Action::AlarmOn:
        server.SetMotion(camera, true);
        break;
    case Action::AlarmOff:
        server.SetMotion(camera, false);
        break;
    case Action::Plate:
        server.QueueEvent(PlateEventText(camera, step.Plate));
        break;
    }
}

std::string FakeScenario::PlateEventText(int camera, const std::string& plate)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // The format gives 19 characters and a terminator, which fits.
    char time[32];
    std::strftime(time, sizeof(time), "%d.%m.%Y %H:%M:%S", &local);
    std::ostringstream text;
    text << "<T>" << time << "</T><W>" << kPlateEventKind << "</W><C>" << camera << "</C><S>num=" << plate
         << ";conf=" << kPlateConfidence << "</S>";
    return text.str();
}
