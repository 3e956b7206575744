// Live camera windows as the program runs them: the real server manager,
// frame bridges and windows (offscreen), fed by our fake video server in a
// process of its own, every camera sending 25 JPEG pictures a second. Cases:
// 16 cameras of 1920 x 1080, 32 and 64 of 640 x 480. Each 4 s round of live
// windows is followed by a bare TurboJPEG decode of as many of the same
// pictures on as many threads as the program decodes on, so the CPU ratio
// compares figures taken side by side; the rounds give the median and the
// spread. Memory is the peak over the settling and the first round, before
// any bare decode; run one case a process (--benchmark_filter=case:N) for
// it: buffers freed by an earlier case are reused by the next.
#include "bench/bench_measures.h"
#include "bench/server_process.h"
#include "camera_windows/dialog_camera_view.h"
#include "camera_windows/dialog_camera_view_manager.h"
#include "server_client/client_link_type.h"
#include "server_manager/create_server_manager.h"
#include "server_manager/detail/quv_dll_frame_sync.h"
#include "server_manager/normalise_password.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/test_jpeg.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double kFps = 25.0;
constexpr int kDistinctPictures = 25;
constexpr int kRounds = 3;
constexpr int kRoundMs = 4000;
constexpr int kSettleMs = 2000;
constexpr auto kConnectWait = std::chrono::seconds(30);
constexpr int kBgrBytes = 3;
constexpr double kMb = 1024.0 * 1024.0;
// The program's live decode threads: one fewer than the processors, at most 7.
const int kLiveDecodeThreads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 7);

// The targets.
constexpr double kLeastPaintsTarget = 24.5;
constexpr double kDeliveryThreadTarget = 0.5; // of one core
constexpr double kCpuRatioTarget = 1.3;
constexpr double kPicturesPerWindowTarget = 2.0;
constexpr double kSpareMbPerWindow = 1.0;

struct Case
{
    int Cameras;
    int Width;
    int Height;
};

constexpr Case kCases[] = {{16, 1920, 1080}, {32, 640, 480}, {64, 640, 480}};

std::map<int, std::vector<Bytes>>& PicturesBySize()
{
    static std::map<int, std::vector<Bytes>> pictures;
    return pictures;
}

const std::vector<Bytes>& Pictures(const Case& c)
{
    return PicturesBySize()[c.Width];
}

// A server child per case, forked before any thread of ours exists.
void RunServerChild(const Case& c, int portOut, int keepAlive)
{
    FakeVideoServer server;
    server.SetPassword(NormalisePassword(""));
    server.SetCameras(0, c.Cameras);
    unsigned short port = 0;
    if (server.Start())
        port = server.Port();
    for (int camera = 0; camera < c.Cameras; ++camera) {
        FakeLiveStream stream;
        stream.Pictures = Pictures(c);
        stream.Fps = kFps;
        stream.Loop = true;
        server.SetLiveStream(camera, stream);
    }
    ReportPortAndWait(port, portOut, keepAlive);
}

std::vector<std::unique_ptr<ServerProcess>>& Servers()
{
    static std::vector<std::unique_ptr<ServerProcess>> servers;
    return servers;
}

void RunEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts each window's picture paints.
class PaintCounter : public QObject
{
public:
    std::map<QObject*, int> Paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints[watched];
        return false;
    }
};

// CPU seconds per picture of a bare decode to B,G,R with the same chroma
// work, each thread's output buffer kept, spread over as many threads as the
// program decodes on: threads that share a core each run slower, so the
// reference meets the same contention.
double BareDecodeCpuPerPicture(const Case& c, std::int64_t pictures)
{
    const int threads = std::max(1, std::min(kLiveDecodeThreads, static_cast<int>(pictures)));
    std::vector<double> seconds(static_cast<std::size_t>(threads), 0.0);
    std::vector<std::thread> decoders;
    for (int t = 0; t < threads; ++t) {
        decoders.emplace_back([&c, &seconds, pictures, threads, t] {
            tjhandle handle = tjInitDecompress();
            Bytes out(static_cast<std::size_t>(c.Width) * c.Height * kBgrBytes);
            const double start = bench::ThreadCpuSeconds();
            for (std::int64_t i = t; i < pictures; i += threads) {
                const Bytes& jpeg = Pictures(c)[static_cast<std::size_t>(i) % Pictures(c).size()];
                tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), c.Width, 0, c.Height, TJPF_BGR,
                              TJFLAG_FASTUPSAMPLE);
                benchmark::DoNotOptimize(out.data());
            }
            seconds[static_cast<std::size_t>(t)] = bench::ThreadCpuSeconds() - start;
            tjDestroy(handle);
        });
    }
    for (std::thread& decoder : decoders)
        decoder.join();
    double total = 0.0;
    for (double s : seconds)
        total += s;
    return total / static_cast<double>(std::max<std::int64_t>(pictures, 1));
}

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

std::shared_ptr<IQuvServerManager> Connect(unsigned short port, int cameras)
{
    std::shared_ptr<IQuvServerManager> manager = CreateServerManager(client_link::kApplication, false);
    std::int32_t count = 0;
    manager->AddServer("127.0.0.1", 0, port, 1, "", &count, false);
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

void BM_LiveWindows(benchmark::State& state)
{
    const auto index = static_cast<std::size_t>(state.range(0));
    const Case& c = kCases[index];
    const ServerProcess& server = *Servers()[index];
    if (server.Port() == 0) {
        state.SkipWithError("the fake server did not start");
        return;
    }
    std::shared_ptr<IQuvServerManager> serverManager = Connect(server.Port(), c.Cameras);
    if (!serverManager) {
        state.SkipWithError("the server was not described");
        return;
    }
    std::vector<double> leastRates, meanRates, deliveryShares, cpuRatios;
    double memoryPerWindowMb = 0.0;
    for (auto _ : state) {
        bench::ResetPeakRss();
        const long rssBefore = bench::RssKb();
        DialogCameraViewManager manager(nullptr, serverManager);
        for (int camera = 1; camera <= c.Cameras; ++camera)
            manager.ToggleCameraWindow(camera, nullptr);
        PaintCounter counter;
        std::vector<QObject*> pictures;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* view = qobject_cast<DialogCameraView*>(widget)) {
                if (QWidget* picture = view->findChild<QWidget*>(QStringLiteral("widgetVideo"))) {
                    picture->installEventFilter(&counter);
                    pictures.push_back(picture);
                }
            }
        }
        RunEvents(kSettleMs);
        for (int round = 0; round < kRounds; ++round) {
            counter.Paints.clear();
            const double cpuStart = bench::ProcessCpuSeconds();
            const double deliveryStart = bench::NamedThreadsCpuSeconds(QuvDllFrameSync::kLiveThreadName);
            const auto start = std::chrono::steady_clock::now();
            RunEvents(kRoundMs);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpu = bench::ProcessCpuSeconds() - cpuStart;
            const double delivery = bench::NamedThreadsCpuSeconds(QuvDllFrameSync::kLiveThreadName) - deliveryStart;
            std::int64_t total = 0;
            int least = pictures.empty() ? 0 : counter.Paints[pictures.front()];
            for (QObject* picture : pictures) {
                total += counter.Paints[picture];
                least = std::min(least, counter.Paints[picture]);
            }
            leastRates.push_back(least / seconds);
            meanRates.push_back(static_cast<double>(total) / c.Cameras / seconds);
            deliveryShares.push_back(delivery / seconds);
            // The bare decode's threads and buffers are not the windows'.
            if (round == 0)
                memoryPerWindowMb = static_cast<double>(bench::PeakRssKb() - rssBefore) * 1024.0 / kMb / c.Cameras;
            const double bare = BareDecodeCpuPerPicture(c, total);
            cpuRatios.push_back(cpu / static_cast<double>(std::max<std::int64_t>(total, 1)) / bare);
        }
        manager.CloseAllWindows();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    serverManager.reset();

    const bench::Summary least = bench::Summarise(leastRates);
    const bench::Summary mean = bench::Summarise(meanRates);
    const bench::Summary delivery = bench::Summarise(deliveryShares);
    const bench::Summary cpu = bench::Summarise(cpuRatios);
    const double pictureMb = static_cast<double>(c.Width) * c.Height * kBgrBytes / kMb;
    const double memoryTargetMb = kPicturesPerWindowTarget * pictureMb + kSpareMbPerWindow;
    state.counters["least_paints/s"] = least.Median;
    state.counters["delivery_core"] = delivery.Median;
    state.counters["cpu_ratio"] = cpu.Median;
    state.counters["MB/window"] = memoryPerWindowMb;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%d windows x %dx%d x 25 fps (load average %.1f):\n"
                "  least window %.2f paints/s [%.2f..%.2f], mean %.2f (target >= %.1f: %s)\n"
                "  delivery thread %.1f%% of a core [%.1f..%.1f] (target < %.0f%%: %s)\n"
                "  client CPU per picture / bare decode %.3f [%.3f..%.3f] (target <= %.1f: %s)\n"
                "  peak memory per window %.2f MB, %.2f pictures of %.2f MB (target <= %.2f MB: %s)\n",
                c.Cameras, c.Width, c.Height, load[0], least.Median, least.Low, least.High, mean.Median,
                kLeastPaintsTarget, Verdict(least.Median >= kLeastPaintsTarget), delivery.Median * 100.0,
                delivery.Low * 100.0, delivery.High * 100.0, kDeliveryThreadTarget * 100.0,
                Verdict(delivery.Median < kDeliveryThreadTarget), cpu.Median, cpu.Low, cpu.High, kCpuRatioTarget,
                Verdict(cpu.Median <= kCpuRatioTarget), memoryPerWindowMb, memoryPerWindowMb / pictureMb, pictureMb,
                memoryTargetMb, Verdict(memoryPerWindowMb <= memoryTargetMb));
    std::fflush(stdout);
}
BENCHMARK(BM_LiveWindows)
    ->DenseRange(0, static_cast<int>(std::size(kCases)) - 1)
    ->ArgName("case")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The pictures and the server children come first, while this process has
    // no other thread.
    for (const Case& c : kCases) {
        std::vector<Bytes>& pictures = PicturesBySize()[c.Width];
        for (int i = static_cast<int>(pictures.size()); i < kDistinctPictures; ++i)
            pictures.push_back(MakeTestJpeg(c.Width, c.Height, i));
    }
    for (const Case& c : kCases)
        Servers().push_back(std::make_unique<ServerProcess>(
            [&c](int portOut, int keepAlive) { RunServerChild(c, portOut, keepAlive); }));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Servers().clear();
    return 0;
}
