// A stand-alone fake video server, so that a person can run the program
// against it on 127.0.0.1.
#include "foundation/time_conversions.h"
#include "server_client/t_server_data.h"
#include "tests/support/fake_scenario.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/test_jpeg.h"
#include "tests/support/test_stream_generator.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr unsigned short kDefaultPort = 5001;
constexpr int kDefaultCameras = 4;
// The usage text and the messages in ReadOptions spell this limit out as 128, so they have to
// change along with it.
constexpr int kMaxCameras = TServerData::kPresenceSize;
constexpr int kDefaultArchiveSeconds = 120;
constexpr int kDefaultArchiveFps = 1;
constexpr int kMaxArchiveFps = 25;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// The main loop sleeps this long between rounds, so a due scenario step or a stop request can wait
// about 50 ms before it is acted on.
constexpr std::chrono::milliseconds kTick {50};
// Archive pictures shift their gradient this far per recorded picture, so a
// person (or a screenshot) sees which way the play-back runs. The gradient
// repeats after kTestJpegSeedPeriod steps, so no more pictures than that are
// made.
constexpr int kArchiveSeedStep = 4;
// The server's JPEG rate is set from this as well, so both kinds of live camera run at the same
// speed.
constexpr int kStreamFps = 25;
// Two seconds of video; a whole number of key-frame groups, so the loop
// starts over on a key frame.
constexpr int kStreamGop = 25;
constexpr int kStreamPictures = 2 * kStreamGop;

// A signal handler may portably write only a lock-free atomic or a volatile sig_atomic_t; volatile
// makes the main loop read the flag afresh in each round.
volatile std::sig_atomic_t stopRequested = 0;

// Sets the flag and nothing more: stopping the server or printing is not allowed inside a signal
// handler, so main does the shutdown once its loop sees the flag.
void RequestStop(int)
{
    stopRequested = 1;
}

// Goes to stdout for --help and to stderr after a bad command line. The defaults and ranges in it
// are typed by hand and must be kept in step with the constants above.
const char kUsage[] = R"(Usage: fake_video_server [options]

A video server of the installation's wire protocol on 127.0.0.1, for trying
the program without a real installation. It answers login, watchdog, camera
status, camera names, event texts, live frames, the archive commands and
pan/tilt. Live, a camera sends 25 fresh JPEG pictures a second (a gradient
that moves on with every picture), or 25 pictures a second of H.264 or MPEG-4 video (blue
and red above, grey below that changes its level, fine texture on top; two
seconds played in a loop, stamped with the present, a key frame every second;
a new viewer starts at the latest key frame). All four archive kinds hold JPEG
pictures of every camera over the moments before the start (one a second
unless --archive-fps says more); their gradient shifts with the recorded
time, one way when played forward and the other way backward. It prints nothing but errors (and the port it took for --port 0);
Ctrl+C stops it.

Options:
  --port N          TCP port to listen on (default 5001); 0 takes a free one
                    and prints its number on a line of its own
  --password TEXT   password a login must carry, as typed in the program (Latin
                    letters; compared in the program's login form: the first 8
                    characters in lower case, space-padded; default empty)
  --cameras N       number of cameras, 1 to 128, numbered from 1 (default 4)
  --jpeg WxH        size of the live and archive pictures, the H.264 and
                    MPEG-4 video's too (default 640x480)
  --h264 N          camera N sends H.264 video live; may be given again
  --mpeg4 N         camera N sends MPEG-4 video live; may be given again
  --archive-seconds N
                    seconds of recording before the start (default 120)
  --archive-fps N   archive pictures a second of each camera, 1 to 25
                    (default 1)
  --scenario FILE   timed motion alarms and plate events; one step a line:
                      <seconds> alarm-on <camera>
                      <seconds> alarm-off <camera>
                      <seconds> plate <camera> <plate text>
                      <seconds> repeat
                    seconds count from the start; after "repeat" the script
                    starts over (every step must come before it); '#' starts
                    a comment
  --help            this text
)";

// The initial values are what a run without arguments uses. ReadOptions overwrites them in place,
// so when an option is repeated the last one counts; for --h264 and --mpeg4 that holds per camera
// number.
struct Options
{
    unsigned short Port = kDefaultPort;
    std::string Password;
    int Cameras = kDefaultCameras;
    int Width = kDefaultWidth;
    int Height = kDefaultHeight;
    int ArchiveSeconds = kDefaultArchiveSeconds;
    int ArchiveFps = kDefaultArchiveFps;
    std::string Scenario;
    // Cameras (from 1) and the codec each sends live.
    std::map<int, test_streams::Codec> VideoCameras;
};

// Builds one list, oldest moment first, with a frame of each camera at each moment. The defaults
// give 120 seconds * 1 picture = 120 moments, and with 4 cameras 480 frames. Zero seconds give an
// empty list.
std::vector<FakeArchiveFrame> MakeArchive(const Options& options)
{
    std::vector<FakeArchiveFrame> frames;
    // JPEGs already made, by seed. Frames with the same seed point to the same bytes, so a long
    // archive costs at most kTestJpegSeedPeriod encodings and pictures in memory.
    std::map<int, std::shared_ptr<const std::vector<std::uint8_t>>> pictures;
    const double now = time_conversions::NowOleDate();
    const int count = options.ArchiveSeconds * options.ArchiveFps;
    // Counting down makes the times ascend. The count stops at 1, so the newest picture lies one
    // picture interval before now and not at now itself.
    for (int picture = count; picture > 0; --picture) {
        // The floating-point division keeps the fraction for rates that do not divide 1000: at 3 a
        // second, picture 1 lies 333.3 ms back, not 333.
        const double msBefore = picture * 1000.0 / options.ArchiveFps;
        for (int camera = 0; camera < options.Cameras; ++camera) {
            // Picture 120 of camera 2 gets (120 * 4 + 2) = 482, taken modulo the period. The next
            // moment, picture 119, gets 478 before the modulo, so the seed falls as recorded time
            // advances, while cameras at the same moment differ by one step each.
            const int seed = (picture * kArchiveSeedStep + camera) % kTestJpegSeedPeriod;
            // Looking up a new seed inserts a null pointer; as this is a reference, the assignment
            // below fills the map entry itself.
            auto& shared = pictures[seed];
            if (!shared)
                shared = std::make_shared<const std::vector<std::uint8_t>>(
                    MakeTestJpeg(options.Width, options.Height, seed));
            FakeArchiveFrame frame;
            frame.Time = now - msBefore / time_conversions::kMsPerDay;
            frame.Camera = camera;
            frame.SharedPicture = shared;
            frames.push_back(std::move(frame));
        }
    }
    return frames;
}

// Encodes the loop at the size the JPEG pictures have too. A missing encoder, or one that refuses
// the size, shows as empty Pictures, which the caller has to check.
FakeLiveStream MakeVideoStream(test_streams::Codec codec, const Options& options)
{
    test_streams::StreamParams params;
    params.codec = codec;
    params.width = options.Width;
    params.height = options.Height;
    params.frames = kStreamPictures;
    params.fps = kStreamFps;
    params.gop = kStreamGop;
    params.textured = true;
    params.startTime = time_conversions::NowOleDate();
    FakeLiveStream stream;
    // One picture a block: the 50 pictures are handed over singly, with key-frame groups starting
    // at 0 and 25.
    stream.Pictures = test_streams::ToSingleTableBlocks(test_streams::GenerateStream(params), 1);
    stream.Fps = kStreamFps;
    stream.Loop = true;
    stream.Restamp = true;
    // Must equal the gop given to the encoder above, or the interval would point at pictures that
    // are not key frames.
    stream.KeyInterval = kStreamGop;
    return stream;
}

// The program logs in with the password cut or space-padded to 8 characters
// and in lower case.
std::string LoginForm(std::string password)
{
    // One call does both the cutting and the padding: "Door" ends up as "door" and four spaces,
    // and an empty password as eight spaces.
    password.resize(TPacketHeader::kTextSize, ' ');
    // The cast to unsigned char matters for bytes above 127: where char is signed they are
    // negative, and tolower is undefined for those.
    for (char& c : password)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return password;
}

// Takes a lower-case x only. Text that is not a number reads as 0 and fails the final test. Width
// and height may already be overwritten when this returns false, so the caller must not go on with
// them.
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
        // Tested before the check for a value because it takes none. Reading ends here, so
        // arguments after --help are not examined.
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
            // The check is on the int, since the cast has already wrapped: 70000 would pass as
            // 4464. Text that is no number also reads as 0, so port 0 is accepted only when
            // written exactly "0". The comma operator prints the message and then returns false.
            if (port < 0 || port > 65535 || (port == 0 && value != "0"))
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
        } else if (option == "--archive-fps") {
            options.ArchiveFps = std::atoi(value.c_str());
            if (options.ArchiveFps < 1 || options.ArchiveFps > kMaxArchiveFps)
                return std::cerr << "fake_video_server: archive pictures a second must be 1 to 25\n", false;
        } else if (option == "--h264" || option == "--mpeg4") {
            // Checked against the overall limit only, because --cameras may still follow on the
            // command line; main compares with the final count.
            const int camera = std::atoi(value.c_str());
            if (camera < 1 || camera > kMaxCameras)
                return std::cerr << "fake_video_server: bad camera " << value << "\n", false;
            options.VideoCameras[camera] = option == "--h264" ? test_streams::Codec::H264 : test_streams::Codec::Mpeg4;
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
        // A file that cannot be opened is never parsed, so errorLine stays 0 and the message names
        // no line.
        if (!file || !scenario.Parse(file, errorLine)) {
            std::cerr << "fake_video_server: cannot read " << options.Scenario;
            if (errorLine > 0)
                std::cerr << " at line " << errorLine;
            std::cerr << "\n";
            return EXIT_FAILURE;
        }
    }
    // The encoders' statistics are not errors.
    av_log_set_level(AV_LOG_ERROR);
    FakeVideoServer server;
    server.SetPassword(LoginForm(options.Password));
    server.SetCameras(0, options.Cameras);
    server.SetJpegSize(options.Width, options.Height);
    server.SetJpegFps(kStreamFps);
    for (const auto& [camera, codec] : options.VideoCameras) {
        if (camera > options.Cameras)
            return std::cerr << "fake_video_server: no camera " << camera << "\n", EXIT_FAILURE;
        FakeLiveStream stream = MakeVideoStream(codec, options);
        if (stream.Pictures.empty())
            return std::cerr << "fake_video_server: no encoder for camera " << camera << "\n", EXIT_FAILURE;
        // Cameras count from 1 on the command line and from 0 in the server, as in the archive
        // frames.
        server.SetLiveStream(camera - 1, std::move(stream));
    }
    // Built once for all the kinds; the frames hold shared pointers, so copying the list does not
    // copy the JPEG data.
    const auto archive = MakeArchive(options);
    for (int kind = 0; kind < protocol::kArchiveKinds; ++kind)
        server.SetArchive(kind, archive);
    // Listening only once video and archive are in: a connection that sought
    // in an empty archive would have nothing to play from.
    if (!server.Start(options.Port)) {
        std::cerr << "fake_video_server: cannot listen on 127.0.0.1:" << options.Port << "\n";
        return EXIT_FAILURE;
    }
    // The number is known only after Start. std::endl flushes, so a script reading through a pipe
    // gets it at once.
    if (options.Port == 0)
        std::cout << server.Port() << std::endl;
    // Until here Ctrl+C has its default effect and ends the process at once, even in the middle of
    // encoding.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    // Scenario seconds count from here, so the time spent encoding does not use up the first
    // steps. The steady clock keeps them unaffected by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    while (!stopRequested) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        for (const auto& step : scenario.TakeDue(elapsed.count()))
            FakeScenario::Apply(step, server);
        std::this_thread::sleep_for(kTick);
    }
    server.Stop();
    return EXIT_SUCCESS;
}
