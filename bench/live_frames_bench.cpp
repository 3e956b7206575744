// Live JPEG cameras through the server manager: 32 cameras of 640 x 480 at
// 25 frames a second from our fake video server on loopback, fetched by
// GetLiveFrames as the live delivery thread does; then the JPEG path of one
// frame against a bare TurboJPEG decode of the same frames.
#include "bench/bench_measures.h"
#include "bench/ratio_reporter.h"
#include "server_manager/asked_frame_format.h"
#include "server_manager/create_server_manager.h"
#include "server_manager/detail/camera_frame_decoder.h"
#include "server_manager/normalise_password.h"

#include "server_client/client_link_type.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/test_jpeg.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <thread>
#include <turbojpeg.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kCameras = 32;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFullHdWidth = 1920;
constexpr int kFullHdHeight = 1080;
// The benchmarks take pictures by index modulo the set's size, so a short set is reused for as
// many iterations as the library runs.
constexpr int kFullHdPictures = 5;
constexpr double kFps = 25.0;
// At 25 frames a second, 25 pictures make the looped stream repeat after one second.
constexpr int kDistinctFrames = 25;
constexpr int kQuality = 75;
// The fetch loop checks this limit only between calls, so a run can last longer by one call; the
// rates therefore divide by measured seconds.
constexpr auto kFetchRun = std::chrono::seconds(5);
constexpr auto kConnectWait = std::chrono::seconds(20);

// A picture with smooth areas, edges and fine texture, as a street camera sees.
Bytes MakeFrame(int seed, int width = kWidth, int height = kHeight)
{
    Bytes bgr(static_cast<std::size_t>(width) * height * 3);
    // The xorshift generator below would stay at zero if it started there; the small seeds used
    // here, 0 to 24, keep it away from that. The same seed gives the same picture in every run.
    std::uint32_t noise = 2463534242u + static_cast<std::uint32_t>(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            std::uint8_t* pixel = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
            // Blocks are 40 pixels wide and 30 high, and each seed step moves the edges 4 pixels
            // left. For x = 100, y = 70, seed = 2 this is (108 / 40 + 70 / 30) % 5 = (2 + 2) % 5 =
            // 4, so blue starts from 180 and red from 100 before the noise.
            const int block = ((x + seed * 4) / 40 + y / 30) % 5;
            pixel[0] = static_cast<std::uint8_t>(60 + block * 30 + (noise & 15));
            // The ramp stays below 256 at 640 x 480: at most 1142 / 5 + 15 = 243. At 1920 x 1080
            // the cast wraps it, which adds a sharp edge for about every 1280 steps of x + y.
            pixel[1] = static_cast<std::uint8_t>((x + y + seed) / 5 + ((noise >> 8) & 15));
            pixel[2] = static_cast<std::uint8_t>(200 - block * 25 + ((noise >> 16) & 15));
        }
    return EncodeTestJpeg(bgr, width, height, TJPF_BGR, TJSAMP_420, kQuality);
}

const std::vector<Bytes>& FullHdFrames()
{
    // Built on the first call and kept until the program ends, so references into the set stay
    // valid. Callers fetch it before their timed loop, which keeps the encoding out of the
    // figures.
    static const std::vector<Bytes> frames = [] {
        std::vector<Bytes> made;
        for (int i = 0; i < kFullHdPictures; ++i)
            made.push_back(MakeFrame(i, kFullHdWidth, kFullHdHeight));
        return made;
    }();
    return frames;
}

const std::vector<Bytes>& Frames()
{
    static const std::vector<Bytes> frames = [] {
        std::vector<Bytes> made;
        for (int i = 0; i < kDistinctFrames; ++i)
            made.push_back(MakeFrame(i));
        return made;
    }();
    return frames;
}

// The pictures of a benchmark's size argument: 1 for 1920 x 1080, else 640 x 480.
const std::vector<Bytes>& FramesOf(const benchmark::State& state)
{
    return state.range(0) == 1 ? FullHdFrames() : Frames();
}

void BM_LiveFetch32Cameras(benchmark::State& state)
{
    FakeVideoServer server;
    server.SetPassword(NormalisePassword("bench"));
    server.SetCameras(0, kCameras);
    for (int camera = 0; camera < kCameras; ++camera) {
        FakeLiveStream stream;
        stream.Pictures = Frames();
        stream.Fps = kFps;
        stream.Loop = true;
        // The streams are set for cameras 0 to 31, while the fetch below asks for cameras 1 to 32.
        server.SetLiveStream(camera, stream);
    }
    if (!server.Start()) {
        state.SkipWithError("the fake server did not start");
        return;
    }
    const auto linker = CreateServerManager(client_link::kBuiltIn, false);
    std::int32_t servers = 0;
    linker->AddServer("127.0.0.1", 0, server.Port(), 1, "bench", &servers, false);
    linker->ConnectServers();
    std::vector<ServerInfo> list;
    const auto connectDeadline = std::chrono::steady_clock::now() + kConnectWait;
    // Connecting is polled: the fetch may start only once the one server is listed with all 32
    // cameras, otherwise the run would count start-up time.
    while (!(linker->GetServerList(list) == 0 && list.size() == 1 && list[0].CameraCount == kCameras)) {
        if (std::chrono::steady_clock::now() > connectDeadline) {
            state.SkipWithError("the server was not described");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::vector<std::int32_t> cameras;
    for (int camera = 1; camera <= kCameras; ++camera)
        cameras.push_back(camera);
    std::vector<TQuvFrame> frames;
    // Indexed by camera number from 1, so slot 0 stays unused.
    std::vector<std::int64_t> perCamera(kCameras + 1, 0);
    std::int64_t delivered = 0;
    double seconds = 0.0, threadCpu = 0.0, processCpu = 0.0;
    for (auto _ : state) {
        const double threadStart = bench::ThreadCpuSeconds();
        const double processStart = bench::ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < kFetchRun) {
            std::int32_t count = 0;
            // A failed call is retried at once without a sleep; the CPU it takes still counts, and
            // the time check above still ends the loop.
            if (linker->GetLiveFrames(&count, cameras, frames, asked_format::kBgr24) != 0)
                continue;
            for (std::int32_t i = 0; i < count; ++i) {
                const TQuvFrame& frame = frames[static_cast<std::size_t>(i)];
                // The camera range check also guards the index into perCamera. Frames of another
                // width are left out of the counts.
                if (frame.Width == kWidth && frame.Camera >= 1 && frame.Camera <= kCameras) {
                    ++perCamera[static_cast<std::size_t>(frame.Camera)];
                    ++delivered;
                }
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        threadCpu += bench::ThreadCpuSeconds() - threadStart;
        // The fake server runs in this process, so its work is part of this figure but not of the
        // fetching thread's.
        processCpu += bench::ProcessCpuSeconds() - processStart;
    }
    // At full rate, 4000 frames in 5 seconds over 32 cameras give 25.
    const double perCameraPerSecond = static_cast<double>(delivered) / kCameras / seconds;
    // At least 1, so that a run without frames does not divide by zero.
    const double frameCount = static_cast<double>(std::max<std::int64_t>(delivered, 1));
    // No camera can have more than the total, so it is a valid start for the minimum; a camera
    // without frames brings it to 0.
    std::int64_t slowest = delivered;
    for (int camera = 1; camera <= kCameras; ++camera)
        slowest = std::min(slowest, perCamera[static_cast<std::size_t>(camera)]);
    state.counters["frames/camera/s"] = perCameraPerSecond;
    state.counters["slowest camera frames/s"] = static_cast<double>(slowest) / seconds;
    state.counters["fetch thread CPU ms/frame"] = threadCpu * 1000.0 / frameCount;
    state.counters["process CPU ms/frame"] = processCpu * 1000.0 / frameCount;
    std::printf("\n32 cameras of 640x480 JPEG at 25 fps: %.2f frames per camera per second (slowest camera %.2f),\n"
                "CPU per frame %.3f ms on the fetching thread, %.3f ms in the whole process (fake server included)\n\n",
                perCameraPerSecond, static_cast<double>(slowest) / seconds, threadCpu * 1000.0 / frameCount,
                processCpu * 1000.0 / frameCount);
}

// One received frame to B,G,R as GetLiveFrames does it: through the camera's
// stream state, which keeps the decoded picture for update blocks.
void BM_JpegPathToBgr24(benchmark::State& state)
{
    const auto& frames = FramesOf(state);
    std::size_t bytes = 0;
    for (const Bytes& frame : frames)
        bytes += frame.size();
    state.counters["JPEG KB"] = static_cast<double>(bytes) / 1024.0 / static_cast<double>(frames.size());
    // Decoder, stream state and output live across iterations, so the loop measures a running
    // stream and not the first frame's setup.
    CameraFrameDecoder decoder;
    StreamState streamState;
    TQuvFrame out;
    std::size_t next = 0;
    for (auto _ : state) {
        const Bytes& jpeg = frames[next++ % frames.size()];
        JpegFrameInfo info;
        // Points into the static picture set without a copy; the set outlives the call.
        info.Picture = jpeg.data();
        info.Length = static_cast<std::int32_t>(jpeg.size());
        decoder.DecodeJpegFrame(asked_format::kBgr24, CameraFrameDecoder::Road::Live, info, out, &streamState);
        benchmark::DoNotOptimize(out.Data.data());
    }
}

// The baseline for the benchmark above: the same pictures in the same order, with handle and
// output buffer made once outside the timed loop.
void BM_BareTurboJpegToBgr24(benchmark::State& state)
{
    const auto& frames = FramesOf(state);
    const int width = state.range(0) == 1 ? kFullHdWidth : kWidth;
    const int height = state.range(0) == 1 ? kFullHdHeight : kHeight;
    tjhandle handle = tjInitDecompress();
    Bytes out(static_cast<std::size_t>(width) * height * 3);
    std::size_t next = 0;
    for (auto _ : state) {
        const Bytes& jpeg = frames[next++ % frames.size()];
        // Fast upsampling does the chroma work the program's path does.
        tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), width, 0, height, TJPF_BGR, TJFLAG_FASTUPSAMPLE);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(handle);
}

} // namespace

// One iteration is enough because the body fetches for five seconds itself. Real time is reported
// since the fetching thread's CPU time would not show the waiting.
BENCHMARK(BM_LiveFetch32Cameras)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
// The argument name becomes part of the benchmark's name, as in BM_JpegPathToBgr24/fullhd:0, and
// main looks the results up by it.
BENCHMARK(BM_JpegPathToBgr24)->ArgName("fullhd")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTurboJpegToBgr24)->ArgName("fullhd")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Each entry pairs two benchmarks of the same picture size. The names must match the
    // registered ones exactly, including the argument suffix, so a renamed benchmark or argument
    // has to be changed here too.
    return bench::RunWithRatios(argc, argv,
                                {{"640x480 JPEG to B,G,R: the live JPEG path / bare TurboJPEG",
                                  "BM_JpegPathToBgr24/fullhd:0", "BM_BareTurboJpegToBgr24/fullhd:0", 1.05},
                                 {"1920x1080 JPEG to B,G,R: the live JPEG path / bare TurboJPEG",
                                  "BM_JpegPathToBgr24/fullhd:1", "BM_BareTurboJpegToBgr24/fullhd:1", 1.05}});
}
