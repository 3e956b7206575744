// Frames through the whole road to a subscriber: the server manager over the
// built-in client, fed by our fake video server on loopback. Live: latency
// from the moment each picture fell due at the server (its stamp, to the
// microsecond) to the frame callback, so the wait for the next poll counts.
// Archive: how evenly 25 frames a second reach the callback.
#include "bench/bench_measures.h"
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
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFps = 25.0;
constexpr int kFrames = 125;
// Live cameras and the latencies taken from them.
constexpr int kLiveCameras = 4;
constexpr std::size_t kLiveSamples = 1000;
constexpr double kMsPerDay = time_conversions::kMsPerDay;
constexpr auto kWait = std::chrono::seconds(30);

// What a callback saw; written on the delivery thread, read after the wait.
struct Delivery
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> latenciesMs;  // live: callback time minus frame time
    std::vector<double> arrivalsMs;   // archive: callback times on the steady clock
    std::vector<double> frameTimesMs; // archive: the frames' own times
};

double SteadyMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int32_t OnLiveFrame(std::int32_t, double time, std::int32_t, std::int32_t, std::int32_t, FrameFormat,
                         const std::uint8_t*, void* user)
{
    auto& delivery = *static_cast<Delivery*>(user);
    const double latencyMs = (bench::NowOleDatePrecise() - time) * kMsPerDay;
    std::lock_guard<std::mutex> lock(delivery.mutex);
    delivery.latenciesMs.push_back(latencyMs);
    delivery.changed.notify_all();
    return 0;
}

std::int32_t OnArchiveFrame(std::int32_t, double time, std::int32_t, std::int32_t, std::int32_t, FrameFormat,
                            const std::uint8_t*, void* user)
{
    auto& delivery = *static_cast<Delivery*>(user);
    std::lock_guard<std::mutex> lock(delivery.mutex);
    delivery.arrivalsMs.push_back(SteadyMs());
    delivery.frameTimesMs.push_back(time * kMsPerDay);
    delivery.changed.notify_all();
    return 0;
}

// A manager connected to the server, its cameras described.
std::unique_ptr<IQuvServerManager> ConnectedManager(const FakeVideoServer& server, int cameras)
{
    auto manager = CreateServerManager(client_link::kBuiltIn, false);
    std::int32_t count = 0;
    manager->AddServer("127.0.0.1", 0, server.Port(), 1, "bench", &count, false);
    manager->ConnectServers();
    std::vector<ServerInfo> list;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!(manager->GetServerList(list) == 0 && list.size() == 1 && list[0].CameraCount == cameras)) {
        if (std::chrono::steady_clock::now() > deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return manager;
}

// Starts the server and connects a manager to it; null, with the run marked
// as failed, when either does not happen.
std::unique_ptr<IQuvServerManager> StartAndConnect(FakeVideoServer& server, benchmark::State& state)
{
    if (!server.Start()) {
        state.SkipWithError("the fake server did not start");
        return nullptr;
    }
    auto manager = ConnectedManager(server, 1);
    if (!manager)
        state.SkipWithError("the server was not described");
    return manager;
}

bool WaitForFrames(Delivery& delivery, const std::vector<double>& of, std::size_t count)
{
    std::unique_lock<std::mutex> lock(delivery.mutex);
    return delivery.changed.wait_for(lock, kWait, [&] { return of.size() >= count; });
}

void BM_LiveFrameToCallbackLatency(benchmark::State& state)
{
    FakeVideoServer server;
    server.SetPassword(NormalisePassword("bench"));
    server.SetCameras(0, kLiveCameras);
    FakeLiveStream stream;
    for (int i = 0; i < 25; ++i)
        stream.Pictures.push_back(MakeTestJpeg(kWidth, kHeight, i));
    stream.Fps = kFps;
    stream.Loop = true;
    for (int camera = 0; camera < kLiveCameras; ++camera)
        server.SetLiveStream(camera, stream);
    if (!server.Start()) {
        state.SkipWithError("the fake server did not start");
        return;
    }
    auto manager = ConnectedManager(server, kLiveCameras);
    if (!manager) {
        state.SkipWithError("the server was not described");
        return;
    }
    Delivery delivery;
    for (auto _ : state) {
        for (int camera = 1; camera <= kLiveCameras; ++camera)
            manager->SubscribeLive(camera, nullptr, 0, 25, &OnLiveFrame, &delivery);
        const bool all = WaitForFrames(delivery, delivery.latenciesMs, kLiveSamples);
        for (int camera = 1; camera <= kLiveCameras; ++camera)
            manager->UnsubscribeLive(camera, &OnLiveFrame, &delivery);
        if (!all)
            state.SkipWithError("too few live frames arrived");
    }
    std::lock_guard<std::mutex> lock(delivery.mutex);
    state.counters["p50_ms"] = bench::Percentile(delivery.latenciesMs, 0.50);
    state.counters["p99_ms"] = bench::Percentile(delivery.latenciesMs, 0.99);
    state.counters["frames"] = static_cast<double>(delivery.latenciesMs.size());
}

void BM_ArchivePacingJitter(benchmark::State& state)
{
    FakeVideoServer server;
    server.SetPassword(NormalisePassword("bench"));
    server.SetCameras(0, 1);
    const double start = 46000.5;
    std::vector<FakeArchiveFrame> archive;
    const std::vector<std::uint8_t> picture = MakeTestJpeg(kWidth, kHeight, 1);
    for (int i = 0; i < kFrames + 20; ++i)
        archive.push_back({start + i * (1000.0 / kFps) / kMsPerDay, 0, picture, {}, nullptr});
    server.SetArchive(0, archive);
    auto manager = StartAndConnect(server, state);
    if (!manager)
        return;
    Delivery delivery;
    for (auto _ : state) {
        manager->ArchOpen(0, true);
        manager->ArchFindData(0, start, 1);
        manager->SetPlayMode(1);
        manager->SubscribeArchive(1, nullptr, 0, &OnArchiveFrame, &delivery);
        const bool all = WaitForFrames(delivery, delivery.arrivalsMs, kFrames);
        manager->UnsubscribeArchive(1, &OnArchiveFrame, &delivery);
        if (!all)
            state.SkipWithError("too few archive frames arrived");
    }
    std::lock_guard<std::mutex> lock(delivery.mutex);
    std::vector<double> jitterMs;
    // The first frames start the playback clock; measure the steady run after them.
    for (std::size_t i = 3; i < delivery.arrivalsMs.size(); ++i) {
        const double spacing = delivery.arrivalsMs[i] - delivery.arrivalsMs[i - 1];
        const double recorded = delivery.frameTimesMs[i] - delivery.frameTimesMs[i - 1];
        jitterMs.push_back(std::abs(spacing - recorded));
    }
    state.counters["jitter_p50_ms"] = bench::Percentile(jitterMs, 0.50);
    state.counters["jitter_p99_ms"] = bench::Percentile(jitterMs, 0.99);
    state.counters["frames"] = static_cast<double>(delivery.arrivalsMs.size());
}

} // namespace

BENCHMARK(BM_LiveFrameToCallbackLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchivePacingJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
