#include "app/controller.h"
#include "app/quv_map_qt.h"
#include "bench/bench_measures.h"
#include "camera_windows/dialog_camera_view.h"
#include "camera_windows/dialog_camera_view_manager.h"
#include "foundation/time_conversions.h"
#include "server_client/client_link_type.h"
#include "server_client/protocol_commands.h"
#include "server_manager/create_server_manager.h"
#include "server_manager/normalise_password.h"
#include "tests/support/fake_faults.h"
#include "tests/support/fake_scenario.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/paint_counter.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_jpeg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kWindows = 16;
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
constexpr int kArchiveSeconds = 300;
constexpr int kArchiveKinds = 4;
// Long enough for the range poll (every 10 s) to run once after the start.
constexpr int kRunMs = 11000;
constexpr int kSettleMs = 1000;
constexpr double kP99 = 0.99;
// Plates and motion alarms for the refresh: a plate and an alarm switched
// every this long.
constexpr std::chrono::milliseconds kEventInterval {200};
constexpr char kPlate[] = "A123BC77";
// The cameras' rate, as a real camera sends; a stall longer than one
// picture's time drops pictures.
constexpr double kFps = 25.0;
constexpr double kReferenceMs = 1000.0 / kFps;
// The longest the GUI thread may stall while a server is slow or silent.
constexpr double kStallTargetMs = 50.0;
constexpr std::chrono::milliseconds kLateAnswer {3000};

std::vector<FakeArchiveFrame> Archive()
{
    std::vector<FakeArchiveFrame> frames;
    const double now = time_conversions::NowOleDate();
    for (int second = kArchiveSeconds; second > 0; --second) {
        for (int camera = 0; camera < kWindows; ++camera) {
            FakeArchiveFrame frame;
            frame.Time = time_conversions::AddSecondsToOleDate(now, -second);
            frame.Camera = camera;
            frame.Picture = MakeTestJpeg(kPictureWidth, kPictureHeight, second + camera);
            frames.push_back(std::move(frame));
        }
    }
    return frames;
}

void RunEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The gaps between the turns of the GUI thread's event loop, seen by a timer
// that asks to run every millisecond.
std::vector<double> LoopGapsMs(int milliseconds)
{
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(static_cast<double>(now - last) * 1e-6);
        last = now;
    });
    tick.start(1);
    RunEvents(milliseconds);
    return gaps;
}

void SetStallCounters(benchmark::State& state, const std::vector<double>& gaps)
{
    state.counters["longest_stall_ms"] = gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end());
    state.counters["gap_p99_ms"] = bench::Percentile(gaps, kP99);
}

// The program itself on the bench folder: main window and controller over the
// real server manager, settled; then the GUI thread's loop gaps, with `look`
// reading the controller before it goes.
std::vector<double> ProgramLoopGapsMs(const test_support::TempFolder& folder,
                                      const std::function<void(controller::Controller&)>& look = {})
{
    QuvMapQt window;
    controller::Controller appController(&window, window.GetSceneView(), folder.Path(),
                                         [] { return CreateServerManager(client_link::kApplication, false); });
    appController.SetUnsavedReporter([](const QString&) {});
    window.show();
    RunEvents(kSettleMs);
    std::vector<double> gaps = LoopGapsMs(kRunMs);
    if (look)
        look(appController);
    return gaps;
}

void Click(DialogCameraView& view, const char* button)
{
    if (auto* found = view.findChild<QPushButton*>(QLatin1String(button)))
        found->click();
}

// JPEG cameras 1..cameras, paced as the demo's; the archive is the caller's.
void ServeJpegCameras(FakeVideoServer& server, int cameras)
{
    server.SetPassword(NormalisePassword(""));
    server.SetCameras(0, cameras);
    server.SetJpegSize(kPictureWidth, kPictureHeight);
    server.SetJpegFps(kFps);
}

// The real server manager, connecting to the fake server.
std::shared_ptr<IQuvServerManager> ConnectedServerManager(const FakeVideoServer& server)
{
    std::shared_ptr<IQuvServerManager> serverManager = CreateServerManager(client_link::kApplication, false);
    std::int32_t servers = 0;
    serverManager->AddServer("127.0.0.1", 0, server.Port(), 1, "", &servers, false);
    serverManager->ConnectServers();
    return serverManager;
}

// Windows of cameras 1..count, opened and settled.
std::vector<DialogCameraView*> OpenWindows(DialogCameraViewManager& manager, int count)
{
    for (int camera = 1; camera <= count; ++camera)
        manager.ToggleCameraWindow(camera, nullptr);
    RunEvents(kSettleMs);
    std::vector<DialogCameraView*> views;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<DialogCameraView*>(widget))
            views.push_back(view);
    return views;
}

// Sixteen windows of a fake server in this process, through the real server
// manager: live (argument 0), or the archive played backward from the
// windows' buttons (1), with the manager's archive-state and range polls.
void BM_GuiLongestStall(benchmark::State& state)
{
    const bool archive = state.range(0) != 0;
    for (auto _ : state) {
        FakeVideoServer server;
        ServeJpegCameras(server, kWindows);
        const auto frames = Archive();
        for (int kind = 0; kind < kArchiveKinds; ++kind)
            server.SetArchive(kind, frames);
        if (!server.Start()) {
            state.SkipWithError("the fake server did not start");
            return;
        }
        std::shared_ptr<IQuvServerManager> serverManager = ConnectedServerManager(server);
        {
            DialogCameraViewManager manager(nullptr, serverManager);
            const std::vector<DialogCameraView*> views = OpenWindows(manager, kWindows);
            PaintCounter counter;
            for (DialogCameraView* view : views)
                if (QWidget* picture = view->findChild<QWidget*>(QStringLiteral("widgetVideo")))
                    picture->installEventFilter(&counter);
            if (archive) {
                for (DialogCameraView* view : views)
                    Click(*view, "buttonArchiveSwitch");
                if (!views.empty())
                    Click(*views.front(), "buttonArchiveBackward");
            }
            std::vector<double> gaps = LoopGapsMs(kRunMs);
            SetStallCounters(state, gaps);
            state.counters["reference_ms"] = kReferenceMs;
            state.counters["paints_per_window_per_s"] = counter.Paints * 1000.0 / kRunMs / kWindows;
            manager.CloseAllWindows();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        serverManager.reset();
        server.Stop();
    }
}
BENCHMARK(BM_GuiLongestStall)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Archive commands clicked against a server whose archive answers come 3 s
// late (argument 0) or never (1): the GUI thread must not wait for them.
constexpr int kCommandWindows = 4;
constexpr int kCommandRunMs = 8000;
constexpr int kCommandStepMs = 500;
constexpr double kCommandStallTargetMs = 50.0;
constexpr protocol::Command kArchiveSubCommands[]
    = {protocol::kArchiveOpen, protocol::kArchiveRange, protocol::kArchiveSeek, protocol::kArchiveNextFrame,
       protocol::kArchivePreviousFrame};
constexpr int kDragValues = 20;

void BM_GuiLongestStallDuringArchiveCommands(benchmark::State& state)
{
    const bool silent = state.range(0) != 0;
    for (auto _ : state) {
        FakeVideoServer server;
        ServeJpegCameras(server, kCommandWindows);
        if (!server.Start()) {
            state.SkipWithError("the fake server did not start");
            return;
        }
        std::shared_ptr<IQuvServerManager> serverManager = ConnectedServerManager(server);
        FakeFaults faults;
        faults.Delay = kLateAnswer;
        faults.Silent = silent;
        for (protocol::Command sub : kArchiveSubCommands)
            server.SetFaults(protocol::ArchiveCommand(0, sub), faults);
        {
            DialogCameraViewManager manager(nullptr, serverManager);
            const std::vector<DialogCameraView*> views = OpenWindows(manager, kCommandWindows);
            // Every window into the archive, then play, pause, back, a drag
            // of the slider and play again, one step every half second.
            std::vector<std::function<void()>> steps;
            for (DialogCameraView* view : views)
                steps.push_back([view] { Click(*view, "buttonArchiveSwitch"); });
            DialogCameraView* first = views.empty() ? nullptr : views.front();
            if (first) {
                steps.push_back([first] { Click(*first, "buttonArchiveForward"); });
                steps.push_back([first] { Click(*first, "buttonArchivePause"); });
                steps.push_back([first] { Click(*first, "buttonArchiveBackward"); });
                steps.push_back([first] {
                    if (auto* slider = first->findChild<QSlider*>(QStringLiteral("sliderArchivePos")))
                        for (int i = 1; i <= kDragValues; ++i)
                            slider->setValue(slider->maximum() * i / (kDragValues + 1));
                });
                steps.push_back([first] { Click(*first, "buttonArchiveForward"); });
            }
            QObject context;
            for (std::size_t i = 0; i < steps.size(); ++i)
                QTimer::singleShot(static_cast<int>(i) * kCommandStepMs, &context, steps[i]);
            std::vector<double> gaps = LoopGapsMs(kCommandRunMs);
            SetStallCounters(state, gaps);
            state.counters["target_ms"] = kCommandStallTargetMs;
            manager.CloseAllWindows();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        serverManager.reset();
        server.Stop();
    }
}
BENCHMARK(BM_GuiLongestStallDuringArchiveCommands)
    ->ArgName("silent")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

// settings.xml and a map of the server's sixteen cameras, every one opening
// its window on an alarm or a plate; with windowsOpen, the windows of all of
// them reopen from settings.xml.
void WriteBenchFolder(test_support::TempFolder& folder, unsigned short port, bool windowsOpen)
{
    const QByteArray entry
        = QStringLiteral("Address=\"127.0.0.1\" Username=\"\" Port=\"%1\" Traffic=\"500000\"").arg(port).toLatin1();
    QByteArray windows, cameras;
    for (int camera = 1; camera <= kWindows; ++camera) {
        if (windowsOpen)
            windows += "<Window Camera=\"" + QByteArray::number(camera) + "\" " + entry + " />";
        cameras += "<Camera QuvNumber=\"" + QByteArray::number(camera) + "\" x=\"" + QByteArray::number(camera * 50)
                   + "\" y=\"100\" ShowOnNewAlarm=\"1\" ShowOnNewAutoPlate=\"1\" />";
    }
    folder.Write(QStringLiteral("settings.xml"),
                 "<GeneralSettings><Common><LatestMap LoadLatestMap=\"1\" Name=\"Bench\"><WindowsOnScreen>" + windows
                     + "</WindowsOnScreen></LatestMap></Common></GeneralSettings>");
    QDir(folder.Path()).mkdir(QStringLiteral("maps"));
    WriteFile(folder.File(QStringLiteral("maps/Bench.xml")),
              "<QuvMap Version=\"1\"><Map Source=\"svgfile\" CoordType=\"pixels\"><File Path=\"Bench.svg\" />"
              "<CamerasSettings ShowAlarmsDM=\"1\" /></Map><Scene Name=\"Bench\" /><Servers><Server "
                  + entry + " /></Servers><Cameras>" + cameras + "</Cameras></QuvMap>");
    WriteFile(folder.File(QStringLiteral("maps/Bench.svg")),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"600\">"
              "<rect width=\"1000\" height=\"600\" fill=\"#f2ebd9\"/></svg>");
}

// The program's own controller with its refresh over the same sixteen
// cameras: a map of them loaded with their windows reopened from
// settings.xml, every camera opening its window on an alarm or a plate, and
// the server sending a plate and switching an alarm every 200 ms.
void BM_GuiLongestStallWithRefresh(benchmark::State& state)
{
    for (auto _ : state) {
        FakeVideoServer server;
        ServeJpegCameras(server, kWindows);
        if (!server.Start()) {
            state.SkipWithError("the fake server did not start");
            return;
        }
        test_support::TempFolder folder;
        WriteBenchFolder(folder, server.Port(), true);
        std::atomic<bool> running {true};
        std::thread events([&] {
            for (int round = 0; running; ++round) {
                const int camera = round % kWindows;
                server.QueueEvent(FakeScenario::PlateEventText(camera, kPlate));
                server.SetMotion(camera, round / kWindows % 2 == 0);
                std::this_thread::sleep_for(kEventInterval);
            }
        });
        std::size_t windowsOpen = 0;
        SetStallCounters(state, ProgramLoopGapsMs(folder, [&](controller::Controller& appController) {
                             windowsOpen = appController.WindowManager()->GetOpenCameras().size();
                         }));
        state.counters["reference_ms"] = kReferenceMs;
        state.counters["windows_open"] = static_cast<double>(windowsOpen);
        running = false;
        events.join();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
    }
}
BENCHMARK(BM_GuiLongestStallWithRefresh)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The controller's refresh (its map of the server's cameras, no windows)
// against a server whose watchdog and status answers come 3 s late (argument
// 0) or never (1): the manager's worker holds its main lock through those
// exchanges, and the GUI thread must not wait for it.
void BM_GuiStallRefreshSlowServer(benchmark::State& state)
{
    const bool silent = state.range(0) != 0;
    for (auto _ : state) {
        FakeVideoServer server;
        server.SetPassword(NormalisePassword(""));
        server.SetCameras(0, kWindows);
        FakeFaults late;
        late.Delay = kLateAnswer;
        late.Silent = silent;
        for (const protocol::Command command : {protocol::kWatchdog, protocol::kGetCamsStatus})
            server.SetFaults(command, late);
        if (!server.Start()) {
            state.SkipWithError("the fake server did not start");
            return;
        }
        test_support::TempFolder folder;
        WriteBenchFolder(folder, server.Port(), false);
        SetStallCounters(state, ProgramLoopGapsMs(folder));
        state.counters["target_ms"] = kStallTargetMs;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
    }
}
BENCHMARK(BM_GuiStallRefreshSlowServer)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
