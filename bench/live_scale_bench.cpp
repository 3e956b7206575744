// Live pictures at scale through the real road: our fake video server in a
// process of its own, the server manager's live delivery thread and the frame
// callbacks, for 1, 8, 32 and 64 cameras of 640 x 480 JPEG at 25 pictures a
// second, due together or spread over the picture interval (the server's
// sockets without delay, as a real server's). Each round of a
// case is followed by a bare TurboJPEG decode of as many of the same pictures
// on one thread, so the CPU ratio compares figures taken side by side; the
// rounds give the median and the spread.
#include "bench/bench_measures.h"
#include "bench/server_process.h"
#include "server_manager/create_server_manager.h"
#include "server_manager/normalise_password.h"

#include "foundation/time_conversions.h"
#include "server_client/client_link_type.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/test_jpeg.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <turbojpeg.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFps = 25.0;
constexpr int kDistinctPictures = 25;
constexpr int kRounds = 3;
// Rounds go on until this many latencies are in, one camera taking ten.
constexpr std::size_t kMinLatencySamples = 1000;
constexpr int kMaxRounds = 20;
constexpr auto kRoundLength = std::chrono::seconds(4);
constexpr auto kConnectWait = std::chrono::seconds(30);
constexpr double kMsPerDay = time_conversions::kMsPerDay;
constexpr double kCpuTarget = 1.15;
constexpr double kRateTarget = 25.0;
constexpr double kP50TargetMs = 3.0;
constexpr double kP99TargetMs = 10.0;

const std::vector<Bytes>& Pictures()
{
    static const std::vector<Bytes> pictures = [] {
        std::vector<Bytes> made;
        for (int i = 0; i < kDistinctPictures; ++i)
            made.push_back(MakeTestJpeg(kWidth, kHeight, i));
        return made;
    }();
    return pictures;
}

// The server in a child process, so its work stays out of our CPU figures.
void RunServerChild(int cameras, bool spread, int portOut, int keepAlive)
{
    FakeVideoServer server;
    server.SetPassword(NormalisePassword("bench"));
    server.SetCameras(0, cameras);
    unsigned short port = 0;
    if (server.Start())
        port = server.Port();
    const auto interval = std::chrono::duration<double>(1.0 / kFps / cameras);
    for (int camera = 0; camera < cameras; ++camera) {
        FakeLiveStream stream;
        stream.Pictures = Pictures();
        stream.Fps = kFps;
        stream.Loop = true;
        server.SetLiveStream(camera, stream);
        if (spread)
            std::this_thread::sleep_for(interval);
    }
    ReportPortAndWait(port, portOut, keepAlive);
}

struct Delivery
{
    std::mutex mutex; // guards the figures below; taken on the delivery thread
    std::vector<double> latenciesMs;
    std::vector<std::int64_t> perCamera;
};

std::size_t LatencyCount(Delivery& delivery)
{
    std::lock_guard<std::mutex> lock(delivery.mutex);
    return delivery.latenciesMs.size();
}

// From the moment the picture fell due at the server (its stamp, to the
// microsecond), so the wait for the next poll counts.
std::int32_t OnLiveFrame(std::int32_t camera, double time, std::int32_t, std::int32_t, std::int32_t, FrameFormat,
                         const std::uint8_t*, void* user)
{
    auto& delivery = *static_cast<Delivery*>(user);
    const double latencyMs = (bench::NowOleDatePrecise() - time) * kMsPerDay;
    std::lock_guard<std::mutex> lock(delivery.mutex);
    delivery.latenciesMs.push_back(latencyMs);
    if (camera >= 1 && static_cast<std::size_t>(camera) < delivery.perCamera.size())
        ++delivery.perCamera[static_cast<std::size_t>(camera)];
    return 0;
}

std::unique_ptr<IQuvServerManager> Connect(unsigned short port, int cameras)
{
    auto manager = CreateServerManager(client_link::kBuiltIn, false);
    std::int32_t count = 0;
    manager->AddServer("127.0.0.1", 0, port, 1, "bench", &count, false);
    manager->ConnectServers();
    std::vector<ServerInfo> list;
    const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    while (!(manager->GetServerList(list) == 0 && list.size() == 1 && list[0].CameraCount == cameras)) {
        if (std::chrono::steady_clock::now() > deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return manager;
}

// CPU seconds per picture of a bare decode to B,G,R with the same chroma work.
double BareDecodeCpuPerPicture(std::int64_t pictures)
{
    tjhandle handle = tjInitDecompress();
    Bytes out(static_cast<std::size_t>(kWidth) * kHeight * 3);
    const double start = bench::ThreadCpuSeconds();
    for (std::int64_t i = 0; i < pictures; ++i) {
        const Bytes& jpeg = Pictures()[static_cast<std::size_t>(i) % Pictures().size()];
        tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), kWidth, 0, kHeight, TJPF_BGR, TJFLAG_FASTUPSAMPLE);
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = bench::ThreadCpuSeconds() - start;
    tjDestroy(handle);
    return seconds / static_cast<double>(std::max<std::int64_t>(pictures, 1));
}

void BM_LiveAtScale(benchmark::State& state)
{
    const int cameras = static_cast<int>(state.range(0));
    const bool spread = state.range(1) != 0;
    bench::ResetPeakRss();
    const long rssBefore = bench::RssKb();
    // Made once, before the fork, so the child does not make them again.
    Pictures();
    ServerProcess server(
        [cameras, spread](int portOut, int keepAlive) { RunServerChild(cameras, spread, portOut, keepAlive); });
    if (server.Port() == 0) {
        state.SkipWithError("the fake server did not start");
        return;
    }
    auto manager = Connect(server.Port(), cameras);
    if (!manager) {
        state.SkipWithError("the server was not described");
        return;
    }
    std::vector<double> cpuRatios, rates, slowestRates;
    Delivery delivery;
    delivery.perCamera.assign(static_cast<std::size_t>(cameras) + 1, 0);
    for (auto _ : state) {
        for (int round = 0; round < kRounds || (LatencyCount(delivery) < kMinLatencySamples && round < kMaxRounds);
             ++round) {
            {
                std::lock_guard<std::mutex> lock(delivery.mutex);
                std::fill(delivery.perCamera.begin(), delivery.perCamera.end(), 0);
            }
            const double cpuStart = bench::ProcessCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            for (int camera = 1; camera <= cameras; ++camera)
                manager->SubscribeLive(camera, nullptr, 0, static_cast<std::int32_t>(kFps), &OnLiveFrame, &delivery);
            std::this_thread::sleep_for(kRoundLength);
            for (int camera = 1; camera <= cameras; ++camera)
                manager->UnsubscribeLive(camera, &OnLiveFrame, &delivery);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpu = bench::ProcessCpuSeconds() - cpuStart;
            std::int64_t total = 0;
            std::int64_t slowest = 0;
            {
                std::lock_guard<std::mutex> lock(delivery.mutex);
                slowest = delivery.perCamera[1];
                for (int camera = 1; camera <= cameras; ++camera) {
                    total += delivery.perCamera[static_cast<std::size_t>(camera)];
                    slowest = std::min(slowest, delivery.perCamera[static_cast<std::size_t>(camera)]);
                }
            }
            const double bare = BareDecodeCpuPerPicture(total);
            cpuRatios.push_back(cpu / static_cast<double>(std::max<std::int64_t>(total, 1)) / bare);
            rates.push_back(static_cast<double>(total) / cameras / seconds);
            slowestRates.push_back(static_cast<double>(slowest) / seconds);
        }
    }
    const bench::Summary cpu = bench::Summarise(cpuRatios);
    const bench::Summary rate = bench::Summarise(rates);
    const bench::Summary slowest = bench::Summarise(slowestRates);
    std::vector<double> latencies;
    {
        std::lock_guard<std::mutex> lock(delivery.mutex);
        latencies = delivery.latenciesMs;
    }
    const double p50 = bench::Percentile(latencies, 0.50);
    const double p99 = bench::Percentile(latencies, 0.99);
    const double memoryPerCameraMb = static_cast<double>(bench::PeakRssKb() - rssBefore) / 1024.0 / cameras;
    state.counters["cpu_ratio"] = cpu.Median;
    state.counters["pictures/cam/s"] = rate.Median;
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%2d cameras %-8s CPU/picture vs bare decode %.3f [%.3f..%.3f]%s; pictures/camera/s %.2f "
                "[%.2f..%.2f] (slowest camera %.2f)%s;\n    latency p50 %.2f ms p99 %.2f ms over %zu pictures%s; "
                "peak memory growth %.2f MB per camera; load average %.1f\n",
                cameras, spread ? "spread" : "together", cpu.Median, cpu.Low, cpu.High,
                cameras >= 8 ? (cpu.Median <= kCpuTarget ? " (target <= 1.15: met)" : " (target <= 1.15: MISSED)") : "",
                rate.Median, rate.Low, rate.High, slowest.Median,
                cameras == 64 ? (slowest.Median >= kRateTarget * 0.98 ? " (target 25: met)" : " (target 25: MISSED)")
                              : "",
                p50, p99, latencies.size(),
                cameras == 32 && !spread
                    ? (p50 <= kP50TargetMs && p99 <= kP99TargetMs ? " (target p50 <= 3, p99 <= 10: met)"
                                                                  : " (target p50 <= 3, p99 <= 10: MISSED)")
                    : "",
                memoryPerCameraMb, load[0]);
}

} // namespace

BENCHMARK(BM_LiveAtScale)
    ->ArgsProduct({{1, 8, 32, 64}, {0, 1}})
    ->ArgNames({"cameras", "spread"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_MAIN();
