/*
 * Measures how fast live camera frames reach their windows and how often those windows are
 * painted. BM_Memcpy is the yardstick: main relates BM_HandOver to it for the same frame size, so
 * the ratio depends less on the machine than a plain time does. BM_SixteenWindowsPainted runs the
 * whole path, with one thread delivering frames while the GUI thread paints, and PaintWatch links
 * the two through hand-over times. Frames enter through OnLiveFrame with the bridge of the
 * camera's window, so the windows must be open before any are delivered.
 */
#include "bench/ratio_reporter.h"
#include "camera_windows/dialog_camera_view.h"
#include "camera_windows/dialog_camera_view_manager.h"
#include "camera_windows/widget_cam_window.h"
#include "tests/support/scripted_server_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr int kBytesPerPixel = 3;
constexpr std::uint8_t kFill = 7;
constexpr int kD1Width = 720;
constexpr int kD1Height = 576;
constexpr int kFullHdWidth = 1920;
constexpr int kFullHdHeight = 1080;
constexpr int kWindows = 16;
constexpr int kFps = 25;
// 1000 / 25 gives 40 ms between two pictures of a camera.
constexpr std::chrono::milliseconds kFrameInterval {1000 / kFps};
constexpr std::chrono::seconds kPaintRun {4};
constexpr double kP99 = 0.99;
constexpr double kMsPerNs = 1e-6;
// Every window shows every picture of a 25 fps camera.
constexpr double kPaintsTarget = kFps;

std::size_t FrameBytes(int width, int height)
{
    // The cast comes first so that the product is computed in size_t; a D1 frame is 720 x 576 x 3
    // = 1,244,160 bytes.
    return static_cast<std::size_t>(width) * height * kBytesPerPixel;
}

// A manager over a scripted server manager with the windows of cameras 1..count open.
struct OpenWindows
{
    explicit OpenWindows(int count)
    {
        for (int camera = 1; camera <= count; ++camera)
            Manager->ToggleCameraWindow(camera, nullptr);
        // Handles the events that opening the windows has queued, so that this work does not fall
        // into the measurement.
        QApplication::processEvents();
    }
    // The bridge the camera's live frames are subscribed with.
    static void* Bridge(int camera)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* view = qobject_cast<DialogCameraView*>(widget);
            // The camera number is the second word of the window title, so a change to the title's
            // form breaks this lookup and the one in BM_SixteenWindowsPainted.
            if (view && view->windowTitle().section(QLatin1Char(' '), 1, 1).toInt() == camera)
                return view->FrameTarget().get();
        }
        // No open window shows this camera.
        return nullptr;
    }
    ~OpenWindows()
    {
        Manager.reset();
        // Objects queued with deleteLater are normally deleted only by a running event loop.
        // Deleting them here keeps old windows out of topLevelWidgets when the next benchmark
        // searches it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Must stay ahead of Manager, whose initialiser uses it.
    std::shared_ptr<ScriptedServerManager> Server = std::make_shared<ScriptedServerManager>();
    std::unique_ptr<DialogCameraViewManager> Manager = std::make_unique<DialogCameraViewManager>(nullptr, Server);
};

void BM_Memcpy(benchmark::State& state)
{
    const Bytes source(FrameBytes(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), kFill);
    Bytes target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), target.size());
        // This and the clobber below keep the compiler from dropping a copy whose result nobody
        // reads.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_Memcpy)->Args({kD1Width, kD1Height})->Args({kFullHdWidth, kFullHdHeight});

// One B,G,R frame from the frame callback into the camera's window.
void BM_HandOver(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Bytes frame(FrameBytes(width, height), kFill);
    OpenWindows windows(1);
    void* const bridge = OpenWindows::Bridge(1);
    // Raised before each call, so no two frames carry the same time.
    double time = 0.0;
    // No events are processed in this loop, so repaints waiting in the event queue are not part of
    // the measured time.
    for (auto _ : state)
        DialogCameraViewManager::OnLiveFrame(1, ++time, width, height, static_cast<std::int32_t>(frame.size()),
                                             FrameFormat::Bgr24, frame.data(), bridge);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_HandOver)->Args({kD1Width, kD1Height})->Args({kFullHdWidth, kFullHdHeight});

// Counts the paints of each camera's surface and the time from the camera's
// newest hand-over to each paint.
class PaintWatch : public QObject
{
public:
    // Written by the delivery thread and read by the GUI thread, hence atomic. Cameras count from
    // 1, so slot 0 stays unused; 0 as a value means nothing has been handed over yet. Paints and
    // LatenciesNs need no such care, as the GUI thread alone changes them.
    std::array<std::atomic<std::int64_t>, kWindows + 1> HandedNs {};
    std::array<int, kWindows + 1> Paints {};
    std::vector<std::int64_t> LatenciesNs;

    void Watch(int camera, QObject* surface)
    {
        // The property tells eventFilter which camera a surface belongs to. The surface must not
        // be null.
        surface->setProperty("camera", camera);
        surface->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const int camera = watched->property("camera").toInt();
            ++Paints[static_cast<std::size_t>(camera)];
            const std::int64_t handed = HandedNs[static_cast<std::size_t>(camera)];
            // A paint before the first frame counts as a paint but has no latency. Frames handed
            // over at 1,000,000 ns and painted at 3,500,000 ns add 2,500,000 ns.
            if (handed > 0)
                LatenciesNs.push_back(Now() - handed);
        }
        // Returning false lets the event go on to the surface, which then paints as usual.
        return false;
    }

public:
    static std::int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
};

// 16 D1 windows at 25 frames per second each, painted by the GUI thread.
void BM_SixteenWindowsPainted(benchmark::State& state)
{
    const Bytes frame(FrameBytes(kD1Width, kD1Height), kFill);
    for (auto _ : state) {
        OpenWindows windows(kWindows);
        PaintWatch watch;
        // Filled before the delivery thread starts and only read after that, so it needs no lock.
        std::array<void*, kWindows + 1> bridges {};
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* view = qobject_cast<DialogCameraView*>(widget)) {
                const int camera = view->windowTitle().section(QLatin1Char(' '), 1, 1).toInt();
                watch.Watch(camera, view->findChild<WidgetCamWindow*>("widgetVideo"));
                bridges[static_cast<std::size_t>(camera)] = view->FrameTarget().get();
            }
        }
        std::atomic<bool> running {true};
        std::thread delivery([&] {
            double time = 0.0;
            auto next = Clock::now();
            while (running) {
                for (int camera = 1; camera <= kWindows; ++camera) {
                    // Stamped before the call, so the latency includes the hand-over itself.
                    watch.HandedNs[static_cast<std::size_t>(camera)] = PaintWatch::Now();
                    DialogCameraViewManager::OnLiveFrame(camera, ++time, kD1Width, kD1Height,
                                                         static_cast<std::int32_t>(frame.size()), FrameFormat::Bgr24,
                                                         frame.data(), bridges[static_cast<std::size_t>(camera)]);
                }
                // Counting on from the planned time, not from the present, keeps the rate at 25
                // per second: a late round is followed by a shorter sleep.
                next += kFrameInterval;
                std::this_thread::sleep_until(next);
            }
        });
        QElapsedTimer run;
        run.start();
        // Stands in for the application's event loop on the GUI thread for 4 seconds; each pass
        // handles events for about 40 ms at most.
        while (run.elapsed() < std::chrono::milliseconds(kPaintRun).count())
            QApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(kFrameInterval.count()));
        running = false;
        // The thread uses the frame, the bridges, the watch and the windows, so it must end before
        // any of them is destroyed.
        delivery.join();

        // The worst window counts, and begin() + 1 leaves out the unused slot 0, which would
        // always give 0. A least count of 100 paints in 4 seconds is 25 per second, the target.
        const int least = *std::min_element(watch.Paints.begin() + 1, watch.Paints.end());
        state.counters["paints_per_window_per_s_min"] = static_cast<double>(least) / kPaintRun.count();
        state.counters["target_paints_per_window_per_s"] = kPaintsTarget;
        std::sort(watch.LatenciesNs.begin(), watch.LatenciesNs.end());
        if (!watch.LatenciesNs.empty()) {
            // With 1600 latencies the index is 0.99 x 1599 = 1583.01, cut to 1583.
            const auto p99 = static_cast<std::size_t>(kP99 * static_cast<double>(watch.LatenciesNs.size() - 1));
            state.counters["hand_over_to_paint_p99_ms"] = static_cast<double>(watch.LatenciesNs[p99]) * kMsPerNs;
        }
    }
}
// One iteration is already a run of 4 seconds, so it is not repeated to steady the figure.
BENCHMARK(BM_SixteenWindowsPainted)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which picks the platform then; with
    // "offscreen" the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The names are built from the function and its Args, so changing a frame size or a
    // registration above means changing them here too.
    return bench::RunWithRatios(argc, argv,
                                {
                                    {"hand-over / memcpy, D1", "BM_HandOver/720/576", "BM_Memcpy/720/576", 0},
                                    {"hand-over / memcpy, 1080p", "BM_HandOver/1920/1080", "BM_Memcpy/1920/1080", 0},
                                });
}
