// A stand-alone fake video server, so that a person can run the program
// against it on 127.0.0.1.
#include "foundation/time_conversions.h"
#include "server_client/t_server_data.h"
#include "tests/support/fake_scenario.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/test_jpeg.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr unsigned short kDefaultPort = 5001;
constexpr int kDefaultCameras = 4;
// kUsage and the error text in ReadOptions both spell the limit out as 128, so a change of the
// presence size must be carried into them by hand.
constexpr int kMaxCameras = TServerData::kPresenceSize;
constexpr int kDefaultArchiveSeconds = 120;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// The pause between two looks at the scenario and the stop flag: a step or Ctrl+C is acted on up
// to about 50 ms late.
constexpr std::chrono::milliseconds kTick {50};

// A signal handler may portably write little more than a volatile sig_atomic_t, so it sets this
// flag and the loop in main does the stopping.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int)
{
    stopRequested = 1;
}

const char kUsage[] = R"(Usage: fake_video_server [options]

A video server of the installation's wire protocol on 127.0.0.1, for trying
the program without a real installation. It answers login, watchdog, camera
status, camera names, event texts, live JPEG frames, the archive commands (all
four archive kinds hold one frame a second of every camera over the moments
before the start) and pan/tilt. It prints nothing but errors; Ctrl+C stops it.

Options:
  --port N          TCP port to listen on (default 5001)
  --password TEXT   password a login must carry, as typed in the program (Latin
                    letters; compared in the program's login form: the first 8
                    characters in lower case, space-padded; default empty)
  --cameras N       number of cameras, 1 to 128, numbered from 1 (default 4)
  --jpeg WxH        size of the live and archive JPEG pictures (default 640x480)
  --archive-seconds N
                    seconds of recording before the start (default 120)
  --scenario FILE   timed motion alarms and plate events; one step a line:
                      <seconds> alarm-on <camera>
                      <seconds> alarm-off <camera>
                      <seconds> plate <camera> <plate text>
                    seconds count from the start; '#' starts a comment
  --help            this text
)";

// An option missing from the command line leaves its default here, and a repeated one overwrites
// the earlier value: "--cameras 2 --cameras 3" gives 3.
struct Options
{
    unsigned short Port = kDefaultPort;
    std::string Password;
    int Cameras = kDefaultCameras;
    int Width = kDefaultWidth;
    int Height = kDefaultHeight;
    int ArchiveSeconds = kDefaultArchiveSeconds;
    std::string Scenario;
};

// Builds the frames oldest first, one per camera for each second: the defaults give 120 x 4 = 480
// frames, the newest one second old. Zero seconds give an empty archive.
std::vector<FakeArchiveFrame> MakeArchive(const Options& options)
{
    std::vector<FakeArchiveFrame> frames;
    // Read once, so that the frames of one second share the same time and the seconds stay evenly
    // spaced however long the pictures take to make.
    const double now = time_conversions::NowOleDate();
    for (int second = options.ArchiveSeconds; second > 0; --second) {
        for (int camera = 0; camera < options.Cameras; ++camera) {
            FakeArchiveFrame frame;
            frame.Time = time_conversions::AddSecondsToOleDate(now, -second);
            frame.Camera = camera;
            frame.Picture = MakeTestJpeg(options.Width, options.Height, second + camera);
            frames.push_back(std::move(frame));
        }
    }
    return frames;
}

// The program logs in with the password cut or space-padded to 8 characters
// and in lower case.
std::string LoginForm(std::string password)
{
    // One resize does both the cut and the padding: "Password1" ends as "password", "Cam" as "cam"
    // and five spaces.
    password.resize(TPacketHeader::kTextSize, ' ');
    // tolower is undefined for most negative values, and a plain char above 127 may be negative,
    // hence the step through unsigned char.
    for (char& c : password)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return password;
}

// Splits "640x480" at the first x. atoi gives 0 for text without a leading number, so "x480" and
// "640x" fail the check for positive sizes.
bool ReadSize(const std::string& text, int& width, int& height)
{
    const auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    width = std::atoi(text.substr(0, x).c_str());
    height = std::atoi(text.substr(x + 1).c_str());
    return width > 0 && height > 0;
}

// False with a message when the command line cannot be read.
bool ReadOptions(int argc, char** argv, Options& options, bool& help)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Help takes no value, so it is handled before the value check, and it ends the reading:
        // options after it are not looked at.
        if (option == "--help") {
            help = true;
            return true;
        }
        if (i + 1 >= argc) {
            std::cerr << "fake_video_server: " << option << " needs a value\n";
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--port") {
            const int port = std::atoi(value.c_str());
            options.Port = static_cast<unsigned short>(port);
            // The cast above may wrap, 70000 becoming 4464, but the check is on the int, and false
            // makes main exit before the port is used. The comma operator prints the message and
            // then yields false.
            if (port <= 0 || port > 65535)
                return std::cerr << "fake_video_server: bad port " << value << "\n", false;
        } else if (option == "--password") {
            options.Password = value;
        } else if (option == "--cameras") {
            options.Cameras = std::atoi(value.c_str());
            if (options.Cameras < 1 || options.Cameras > kMaxCameras)
                return std::cerr << "fake_video_server: cameras must be 1 to 128\n", false;
        } else if (option == "--jpeg") {
            if (!ReadSize(value, options.Width, options.Height))
                return std::cerr << "fake_video_server: bad size " << value << "\n", false;
        } else if (option == "--archive-seconds") {
            options.ArchiveSeconds = std::atoi(value.c_str());
            if (options.ArchiveSeconds < 0)
                return std::cerr << "fake_video_server: bad archive length " << value << "\n", false;
        } else if (option == "--scenario") {
            options.Scenario = value;
        } else {
            std::cerr << "fake_video_server: unknown option " << option << "\n";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    bool help = false;
    if (!ReadOptions(argc, argv, options, help)) {
        std::cerr << kUsage;
        return EXIT_FAILURE;
    }
    if (help) {
        std::cout << kUsage;
        return EXIT_SUCCESS;
    }
    FakeScenario scenario;
    if (!options.Scenario.empty()) {
        std::ifstream file(options.Scenario);
        int errorLine = 0;
        // When the file does not open, Parse is not run and errorLine stays 0, which keeps the
        // line number out of the message.
        if (!file || !scenario.Parse(file, errorLine)) {
            std::cerr << "fake_video_server: cannot read " << options.Scenario;
            if (errorLine > 0)
                std::cerr << " at line " << errorLine;
            std::cerr << "\n";
            return EXIT_FAILURE;
        }
    }
    // All settings are made before Start, so that the first client already finds the password, the
    // cameras and the archive in place.
    FakeVideoServer server;
    server.SetPassword(LoginForm(options.Password));
    server.SetCameras(0, options.Cameras);
    server.SetJpegSize(options.Width, options.Height);
    const auto archive = MakeArchive(options);
    for (int kind = 0; kind < protocol::kArchiveKinds; ++kind)
        server.SetArchive(kind, archive);
    if (!server.Start(options.Port)) {
        std::cerr << "fake_video_server: cannot listen on 127.0.0.1:" << options.Port << "\n";
        return EXIT_FAILURE;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    const auto start = std::chrono::steady_clock::now();
    std::size_t next = 0;
    const auto& steps = scenario.Steps();
    while (!stopRequested) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Applies every step that has come due since the last tick, in list order. The loop stops
        // at the first step still ahead, so with steps at 5 and then 3 seconds the second one
        // waits until 5.
        for (; next < steps.size() && steps[next].Seconds <= elapsed.count(); ++next)
            FakeScenario::Apply(steps[next], server);
        std::this_thread::sleep_for(kTick);
    }
    server.Stop();
    return EXIT_SUCCESS;
}
