#include "app/controller.h"

#include "app/camera_status_refresh.h"
#include "app/quv_map_qt.h"
#include "app/tests/refresh_server_manager.h"
#include "camera_windows/dialog_camera_view.h"
#include "camera_windows/dialog_camera_view_manager.h"
#include "foundation/secret_protection.h"
#include "foundation/settings_manager.h"
#include "map_scene/camera_graphics_item.h"
#include "map_scene/scene_view.h"
#include "server_manager/server_manager_codes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_time_scale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

using Operation = ScriptedServerManager::Operation;

// Only a bound for a failing run: the waits end as soon as their condition holds.
constexpr int kWaitMs = 10000 * kTestTimeScale;
constexpr std::chrono::milliseconds kPatience {kWaitMs};
constexpr std::int32_t kHandle = 5;
constexpr std::int32_t kConnected = 3;
const QString kMotionText = QStringLiteral("Тревога детектора движения");

CameraStatus Status(int camera, bool firstFlag, bool secondFlagClear, bool motion)
{
    CameraStatus status;
    status.Camera = camera;
    status.Present = true;
    status.FirstFlag = firstFlag;
    status.SecondFlagClear = secondFlagClear;
    status.Status.MotionDetector = motion ? 1 : 0;
    return status;
}

ServerInfo Server(const char* host, int port, int state)
{
    ServerInfo server;
    server.Handle = kHandle;
    server.Host = host;
    server.Port = port;
    server.State = state;
    return server;
}

// The servers' line with its no-break spaces written "~".
QString Line(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('~'), QChar::Nbsp);
}

MapCamera Camera(int number, bool openOnAlarm = false, bool openOnPlate = false)
{
    MapCamera camera;
    camera.QuvNumber = number;
    camera.X = 4.0f * number;
    camera.Y = 4.0f;
    camera.ShowOnNewAlarm = openOnAlarm ? 1 : 0;
    camera.ShowOnNewAutoPlate = openOnPlate ? 1 : 0;
    return camera;
}

// A plate event text as the servers log it; cameraIndex counts from 0.
std::string PlateText(int cameraIndex, const std::string& plate)
{
    return "<W>4097</W><C>" + std::to_string(cameraIndex) + "</C><S>num=" + plate + ";conf=90</S>";
}

// The controller over a scripted manager, its timer slots driven by the test.
class ControllerRefreshTest : public ::testing::Test
{
protected:
    ControllerRefreshTest()
    {
        secret_protection::SetKeyFilePath(temp.File("secret.key"));
        QDir().mkdir(temp.File("maps"));
    }
    ~ControllerRefreshTest() override
    {
        Stop();
        secret_protection::SetKeyFilePath(QString());
    }

    // Loads a map of these cameras and servers over a white background.
    void StartWithMap(std::vector<MapCamera> cameras, bool showAlarmsDM = false, std::vector<ServerEntry> servers = {})
    {
        MapData map;
        map.Name = "plan";
        QImage background(64, 16, QImage::Format_RGB32);
        background.fill(Qt::white);
        ASSERT_TRUE(background.save(temp.File("maps/plan.png")));
        map.Source = MapData::kSourceImageFile;
        map.FilePath = "plan.png";
        map.ShowAlarmsDM = showAlarmsDM ? 1 : 0;
        map.Cameras = std::move(cameras);
        map.Servers = std::move(servers);
        ASSERT_TRUE(SettingsManager::WriteMap(&map, temp.File("maps/plan.xml")));
        Start();
        ASSERT_TRUE(controller->LoadMap(temp.File("maps/plan.xml"), false));
        ASSERT_TRUE(WaitForRegistration());
    }

    void Start()
    {
        // Each start loads the map itself; the windows left open by the last
        // run are not reopened.
        GeneralSettings settings;
        settings.LoadLatestMap = 0;
        ASSERT_TRUE(SettingsManager::WriteSettings(settings, temp.File("settings.xml")));
        controller = std::make_unique<controller::Controller>(&window, window.GetSceneView(), temp.Path(),
                                                              [this] { return manager; });
        controller->SetUnsavedReporter([](const QString&) {});
        // The test drives the timers' slots itself.
        for (QTimer* timer : controller->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            timer->stop();
        // Queued to the GUI thread, as the status bar gets it.
        QObject::connect(controller.get(), &controller::Controller::SignalNewServerStatusText, &receiver,
                         [this](const QString& text) { statusLines.append(text); });
    }

    void Stop()
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One tick of the one-second refresh, and what it showed once its
    // statuses came back from the pool.
    void Refresh()
    {
        controller->SlotOnTimerRefreshCameraStatus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->IsCameraStatusPending(); }, kWaitMs));
    }

    bool WaitForRegistration() const
    {
        return QTest::qWaitFor([this] { return !controller->Registration().IsPending(); }, kWaitMs);
    }

    IconState ShownState(int camera) { return window.GetSceneView()->FindCameraItem(camera)->GetState(); }

    bool IsOpen(int camera)
    {
        const std::vector<int> open = controller->WindowManager()->GetOpenCameras();
        return std::find(open.begin(), open.end(), camera) != open.end();
    }

    // The shown window of the camera, found by its title as a person would.
    DialogCameraView* View(int camera)
    {
        const QString title = QStringLiteral("Камера %1").arg(camera);
        for (DialogCameraView* view : window.findChildren<DialogCameraView*>()) {
            if (view->isVisible()
                && (view->windowTitle() == title || view->windowTitle().startsWith(title + QStringLiteral(","))))
                return view;
        }
        return nullptr;
    }

    // Every pool task posted so far has ended and handed back what it had:
    // a look-up queued behind them has started, and the GUI thread has run
    // what they posted.
    void DrainPool(int marker)
    {
        const int lookUps = manager->CallCount(Operation::GetCamServer);
        controller->SlotCameraLeftClick(marker);
        ASSERT_TRUE(manager->WaitForCalls(Operation::GetCamServer, lookUps + 1, kPatience));
        QCoreApplication::processEvents();
    }

    test_support::TempFolder temp;
    QuvMapQt window;
    std::shared_ptr<RefreshServerManager> manager = std::make_shared<RefreshServerManager>();
    std::unique_ptr<controller::Controller> controller;
    QObject receiver;
    QStringList statusLines;
};

TEST_F(ControllerRefreshTest, CameraStatesAlarmsAndWindows)
{
    struct Case
    {
        const char* name;
        bool firstFlag;
        bool secondFlagClear;
        bool motion;
        bool showAlarmsDM;
        bool openOnAlarm;
        bool openBefore;
        IconState state;
        bool open;
        bool text;
    };
    const Case cases[] = {
        {"quiet", false, true, false, true, true, false, IconState::Green, false, false},
        {"motion, red icons, opens", false, true, true, true, true, false, IconState::Red, true, true},
        {"motion without red icons stays green, opens", false, true, true, false, true, false, IconState::Green, true,
         true},
        {"motion, no alarm flag, no window", false, true, true, true, false, false, IconState::Red, false, false},
        {"motion, no alarm flag, window open", false, true, true, false, false, true, IconState::Green, true, true},
        {"first flag is blue whatever the motion", true, true, true, true, true, false, IconState::Blue, false, false},
        {"first flag wins over a set second flag", true, false, false, true, true, false, IconState::Blue, false,
         false},
        {"second flag set is grey even with motion", false, false, true, true, true, false, IconState::Grey, false,
         false},
    };
    constexpr int kCamera = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWithMap({Camera(kCamera, c.openOnAlarm), Camera(kCamera + 1)}, c.showAlarmsDM);
        manager->SetCamsStatus(
            {Status(kCamera, c.firstFlag, c.secondFlagClear, c.motion), Status(kCamera + 1, false, true, false)});
        if (c.openBefore)
            controller->WindowManager()->ShowCameraWindow(kCamera, &window);

        Refresh();
        EXPECT_EQ(ShownState(kCamera), c.state);
        EXPECT_EQ(ShownState(kCamera + 1), IconState::Green);
        EXPECT_EQ(IsOpen(kCamera), c.open);
        EXPECT_EQ(IsOpen(kCamera + 1), false);

        // The alert repeats while the motion lasts, so the next refresh shows
        // the text the first one gave the window as it opened.
        if (DialogCameraView* view = View(kCamera)) {
            QSignalSpy texts(view, &DialogCameraView::SignalNewBottomText);
            Refresh();
            ASSERT_EQ(texts.size(), c.text ? 1 : 0);
            if (c.text) {
                EXPECT_EQ(texts[0][0].toString(), kMotionText);
                EXPECT_EQ(texts[0][1].toUInt(), 4000u);
            }
        } else {
            EXPECT_FALSE(c.open);
        }
        Stop();
    }
}

TEST_F(ControllerRefreshTest, NothingIsRefreshedWithoutAMapOrWhileServersRegister)
{
    Start();
    manager->SetCamsStatus({Status(3, false, true, true)});
    Refresh();
    controller->SlotOnTimerServerStatus();
    DrainPool(9);
    EXPECT_EQ(manager->CallCount(Operation::GetCamsStatus), 0);
    EXPECT_TRUE(statusLines.isEmpty());
    Stop();

    StartWithMap({Camera(3)});
    manager->Hold(Operation::ConnectServers, true);
    ASSERT_TRUE(controller->LoadMap(temp.File("maps/plan.xml"), false));
    Refresh();
    EXPECT_EQ(manager->CallCount(Operation::GetCamsStatus), 0);
    EXPECT_EQ(ShownState(3), IconState::Grey);

    manager->Hold(Operation::ConnectServers, false);
    ASSERT_TRUE(WaitForRegistration());
    Refresh();
    EXPECT_EQ(ShownState(3), IconState::Green);
}

TEST_F(ControllerRefreshTest, ABusyManagerSkipsTheRefresh)
{
    StartWithMap({Camera(3)});
    manager->SetCamsStatus({Status(3, false, true, false)});
    manager->SetServers({}, -1);
    Refresh();
    EXPECT_EQ(ShownState(3), IconState::Grey);
    EXPECT_EQ(manager->CallCount(Operation::GetCamsStatus), 0);

    manager->SetServers({});
    manager->SetCamsStatus({Status(3, false, true, false)}, -1);
    Refresh();
    EXPECT_EQ(ShownState(3), IconState::Grey);
}

TEST_F(ControllerRefreshTest, StatusLineOfTheServers)
{
    struct Case
    {
        const char* name;
        std::vector<ServerInfo> servers;
        std::int32_t result;
        QString line;
    };
    const Case cases[] = {
        {"connected and no host",
         {Server("10.0.0.5", 5001, 3), Server("nohost", 5002, 5)},
         0,
         Line("10.0.0.5:5001~-~Подключен~| nohost:5002~-~Нет~хоста")},
        {"every state word",
         {Server("a", 1, 0), Server("b", 2, 1), Server("c", 3, 2), Server("d", 4, 4), Server("e", 5, 6)},
         0,
         Line("a:1~-~Отключен~| b:2~-~Идет~подключение~| c:3~-~Отключен~| d:4~-~Ошибка~сети~| "
              "e:5~-~QuvCenter~не~запущен")},
        {"an unknown state adds no word", {Server("h", 5001, 7)}, 0, Line("h:5001~-~")},
        {"a host with a place marker", {Server("a%2b", 5001, 3)}, 0, Line("a%2b:5001~-~Подключен")},
        {"a host with a space", {Server("site camera", 5001, 3)}, 0, Line("site~camera:5001~-~Подключен")},
        {"a failed list clears the bar", {Server("h", 5001, 3)}, -1, QString()},
    };
    StartWithMap({Camera(3)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.SetStatusText(QStringLiteral("прежний текст"));
        manager->SetServers(c.servers, c.result);
        const int before = statusLines.size();
        controller->SlotOnTimerServerStatus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return statusLines.size() > before; }, kWaitMs));
        EXPECT_EQ(statusLines.back(), c.line);
        EXPECT_EQ(window.StatusText(), c.line);
    }
}

TEST_F(ControllerRefreshTest, OneStatusLineIsBuiltAtATime)
{
    StartWithMap({Camera(3)});
    manager->SetServers({Server("h", 5001, 3)});
    // The pool thread stays inside a registration meanwhile.
    manager->Hold(Operation::ConnectServers, true);
    ASSERT_TRUE(controller->LoadMap(temp.File("maps/plan.xml"), false));
    controller->SlotOnTimerServerStatus();
    controller->SlotOnTimerServerStatus();
    manager->Hold(Operation::ConnectServers, false);
    DrainPool(9);
    EXPECT_EQ(statusLines, QStringList {Line("h:5001~-~Подключен")});

    controller->SlotOnTimerServerStatus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusLines.size() == 2; }, kWaitMs));
}

TEST_F(ControllerRefreshTest, WindowsGetTheirServersInTheirTitles)
{
    StartWithMap({Camera(12), Camera(13)});
    manager->SetCamsStatus({Status(12, false, true, false)});
    manager->SetCamServer(12, "10.0.0.5", 5001);

    // A click opens the window and looks its server up at once.
    controller->SlotCameraLeftClick(12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return View(12) != nullptr && View(12)->HasServerInfo(); }, kWaitMs));
    EXPECT_EQ(View(12)->windowTitle(), QStringLiteral("Камера 12, 10.0.0.5:5001"));

    // A window opened otherwise is looked up by the refresh, one look-up at
    // a time however many refreshes pass; one the manager does not know is
    // asked for again.
    manager->Hold(Operation::GetCamServer, true);
    controller->WindowManager()->ShowCameraWindow(13, &window);
    const int lookUps = manager->CallCount(Operation::GetCamServer);
    Refresh();
    ASSERT_TRUE(manager->WaitForCalls(Operation::GetCamServer, lookUps + 1, kPatience));
    Refresh();
    Refresh();
    manager->Hold(Operation::GetCamServer, false);
    DrainPool(14);
    EXPECT_EQ(manager->CallCount(Operation::GetCamServer), lookUps + 2);
    EXPECT_EQ(View(13)->windowTitle(), QStringLiteral("Камера 13"));

    manager->SetCamServer(13, "10.0.0.6", 5002);
    Refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return View(13)->windowTitle() == QStringLiteral("Камера 13, 10.0.0.6:5002"); },
                                kWaitMs));
}

TEST_F(ControllerRefreshTest, APlateOpensOrRestoresTheWindowAndShowsItsText)
{
    struct Case
    {
        const char* name;
        bool openOnPlate;
        bool openBefore;
        bool open;
    };
    const Case cases[] = {
        {"opens", true, false, true},
        {"restores its minimised window", true, true, true},
        {"no window without the flag", false, false, false},
        {"shown in an open window without the flag", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWithMap({Camera(12, false, c.openOnPlate)});
        manager->SetCamsStatus({Status(12, false, true, false)});
        manager->SetServers({Server("h", 5001, kConnected)});
        std::unique_ptr<QSignalSpy> texts;
        if (c.openBefore) {
            controller->WindowManager()->ShowCameraWindow(12, &window);
            if (c.openOnPlate)
                View(12)->setWindowState(Qt::WindowMinimized);
            texts = std::make_unique<QSignalSpy>(View(12), &DialogCameraView::SignalNewBottomText);
        }
        const int reads = manager->CallCount(Operation::GetProtocolEvent);
        manager->QueueProtocolEvent(kHandle, PlateText(11, "A123BC"));
        // The text, then the empty answer that ends the helper's pass.
        ASSERT_TRUE(manager->WaitForCalls(Operation::GetProtocolEvent, reads + 2, kPatience));

        Refresh();
        DrainPool(20);
        EXPECT_EQ(IsOpen(12), c.open);
        if (c.open) {
            ASSERT_NE(View(12), nullptr);
            EXPECT_FALSE(View(12)->windowState().testFlag(Qt::WindowMinimized));
        }
        if (texts) {
            ASSERT_EQ(texts->size(), 1);
            EXPECT_EQ((*texts)[0][0].toString(), QStringLiteral("Распознан номер: A123BC"));
            EXPECT_EQ((*texts)[0][1].toUInt(), 5000u);
        }
        Stop();
    }
}

// A map switched to that shows nothing leaves nothing of the one before: its
// servers go, its alarms and plates open no window, and the map chosen is the
// latest one, to be tried again at the next start.
TEST_F(ControllerRefreshTest, AMapThatShowsNothingLeavesNothingOfTheOneBefore)
{
    struct Case
    {
        const char* name;
        QByteArray file;
        QString title;
    };
    MapData noPicture;
    noPicture.Name = "other";
    noPicture.Source = MapData::kSourceNone;
    ASSERT_TRUE(SettingsManager::WriteMap(&noPicture, temp.File("maps/other.xml")));
    const Case cases[] = {
        {"no picture", test_support::TempFolder::Read(temp.File("maps/other.xml")),
         QStringLiteral("other - QuvMap v.1.2.7")},
        {"does not read", "<QuvMap><Map", QStringLiteral("QuvMap v.1.2.7")},
    };
    ServerEntry server;
    server.Address = "10.0.0.5";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temp.Write("maps/other.xml", c.file);
        StartWithMap({Camera(3, true, true)}, true, {server});
        manager->SetServers({Server("10.0.0.5", 5001, kConnected)});
        const int added = manager->CallCount(Operation::AddServer);
        const int disconnects = manager->CallCount(Operation::DisconnectServers);

        controller->SlotLoadMap(QString(), temp.File("maps/other.xml"));
        EXPECT_EQ(window.windowTitle(), c.title);
        ASSERT_TRUE(WaitForRegistration());
        EXPECT_EQ(manager->CallCount(Operation::DisconnectServers), disconnects + 1);
        EXPECT_EQ(manager->CallCount(Operation::AddServer), added);

        manager->SetCamsStatus({Status(3, false, true, true)});
        const int reads = manager->CallCount(Operation::GetProtocolEvent);
        manager->QueueProtocolEvent(kHandle, PlateText(2, "A123BC"));
        ASSERT_TRUE(manager->WaitForCalls(Operation::GetProtocolEvent, reads + 2, kPatience));
        Refresh();
        DrainPool(20);
        Refresh();
        DrainPool(21);
        EXPECT_FALSE(IsOpen(3));
        EXPECT_EQ(View(3), nullptr);
        Stop();

        GeneralSettings written;
        ASSERT_TRUE(SettingsManager::ReadSettings(written, temp.File("settings.xml")));
        EXPECT_EQ(written.LatestMapName, "other");
    }
}

// Taking a plate searches the archive for its frame, which may wait long for
// a busy manager: the refresh goes on meanwhile, and takes the next plate
// only once that one is shown.
TEST_F(ControllerRefreshTest, PlatesAreTakenOffTheGuiThreadOneAtATime)
{
    StartWithMap({Camera(12, false, true), Camera(13)});
    manager->SetServers({Server("h", 5001, kConnected)});
    manager->SetCamsStatus({Status(12, false, true, false), Status(13, false, false, false)});
    const int reads = manager->CallCount(Operation::GetProtocolEvent);
    manager->QueueProtocolEvent(kHandle, PlateText(11, "A123BC"));
    manager->QueueProtocolEvent(kHandle, PlateText(11, "B456CD"));
    ASSERT_TRUE(manager->WaitForCalls(Operation::GetProtocolEvent, reads + 3, kPatience));

    manager->Hold(Operation::ReadArchiveFrame, true);
    Refresh();
    ASSERT_TRUE(manager->WaitForCalls(Operation::ReadArchiveFrame, 1, kPatience));
    manager->SetCamsStatus({Status(12, false, true, false), Status(13, false, true, false)});
    Refresh();
    EXPECT_EQ(ShownState(13), IconState::Green);
    EXPECT_FALSE(IsOpen(12));

    manager->Hold(Operation::ReadArchiveFrame, false);
    DrainPool(20);
    EXPECT_TRUE(IsOpen(12));
    EXPECT_EQ(manager->ArchOpenCalls().size(), 1u);
    QSignalSpy texts(View(12), &DialogCameraView::SignalNewBottomText);
    Refresh();
    DrainPool(21);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0][0].toString(), QStringLiteral("Распознан номер: B456CD"));
}

// Work handed to the pool just before the shut-down runs to its end with the
// controller whole, and nothing it hands back, nor any click, reaches the
// controller once the shut-down has begun.
TEST_F(ControllerRefreshTest, ShutDownWithRefreshTasksUnderWay)
{
    StartWithMap({Camera(12, true, true)});
    manager->SetServers({Server("h", 5001, kConnected)});
    manager->SetCamsStatus({Status(12, false, true, true)});
    manager->SetCamServer(12, "10.0.0.5", 5001);
    const int reads = manager->CallCount(Operation::GetProtocolEvent);
    manager->QueueProtocolEvent(kHandle, PlateText(11, "A123BC"));
    ASSERT_TRUE(manager->WaitForCalls(Operation::GetProtocolEvent, reads + 2, kPatience));
    window.SetStatusText(QString());

    // The statuses back, a plate and a look-up handed to the pool, and the
    // next status query under way.
    Refresh();
    controller->SlotOnTimerRefreshCameraStatus();
    controller->SlotOnTimerServerStatus();
    // A click queued before the shut-down, and one made while the report of
    // what could not be saved turns the event loop, after the windows went.
    emit window.GetSceneView()->SignalCameraLeftClick(13);
    ASSERT_TRUE(QDir(temp.File("maps")).removeRecursively());
    bool reported = false;
    controller->SetUnsavedReporter([this, &reported](const QString&) {
        reported = true;
        emit window.GetSceneView()->SignalCameraLeftClick(14);
        QCoreApplication::processEvents();
    });
    Stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(reported);
    // Only the note on the map that could not be written; no servers' line.
    EXPECT_FALSE(window.StatusText().contains(QStringLiteral("h:5001"))) << window.StatusText().toStdString();
    EXPECT_EQ(manager->CallCount(Operation::GetCamServer), 1);
    EXPECT_TRUE(window.findChildren<DialogCameraView*>().isEmpty());
}

// A shut-down while a registration waits on servers that do not answer: the
// wait ends at once, and settings.xml and the map are written before the last
// disconnect, whatever that does.
TEST_F(ControllerRefreshTest, ShutDownWritesTheFilesWhateverTheServersDo)
{
    StartWithMap({Camera(3)});
    manager->Hold(Operation::ConnectServers, true);
    ASSERT_TRUE(controller->LoadMap(temp.File("maps/plan.xml"), false));
    const QString settingsFile = temp.File("settings.xml");
    const QString mapFile = temp.File("maps/plan.xml");
    ASSERT_TRUE(QFile::remove(settingsFile));
    ASSERT_TRUE(QFile::remove(mapFile));
    std::vector<bool> writtenAtDisconnect;
    manager->SetDisconnectHook(
        [&] { writtenAtDisconnect.push_back(QFile::exists(settingsFile) && QFile::exists(mapFile)); });

    const auto started = std::chrono::steady_clock::now();
    Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, RefreshServerManager::kHeldAtMost);
    EXPECT_EQ(manager->CallCount(Operation::BeginShutdown), 1);
    ASSERT_FALSE(writtenAtDisconnect.empty());
    EXPECT_TRUE(writtenAtDisconnect.back());
    EXPECT_TRUE(QFile::exists(settingsFile));
    EXPECT_TRUE(QFile::exists(mapFile));
}

// The manager's queries wait for its main lock, which its worker holds
// through whole exchanges with slow servers: the refresh asks on the pool and
// returns at once, one query under way however many ticks pass, and the
// icons follow once the statuses are back.
TEST_F(ControllerRefreshTest, TheRefreshNeverWaitsForTheManager)
{
    struct Case
    {
        const char* name;
        Operation held;
    };
    const Case cases[]
        = {{"the server list", Operation::GetServerList}, {"the camera statuses", Operation::GetCamsStatus}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWithMap({Camera(3)});
        manager->SetCamsStatus({Status(3, false, true, false)});
        manager->Hold(c.held, true);
        // The plate helper reads the server list every 100 ms on a thread of
        // its own: once it waits in the held call it asks no more, and the
        // refresh's is the only call to come.
        if (c.held == Operation::GetServerList) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return manager->CallCount(c.held) - manager->Returned(c.held) == 1; }, kWaitMs));
        }
        const int asked = manager->CallCount(c.held);
        const int returned = manager->Returned(c.held);
        for (int tick = 0; tick < 3; ++tick)
            controller->SlotOnTimerRefreshCameraStatus();
        ASSERT_TRUE(manager->WaitForCalls(c.held, asked + 1, std::chrono::milliseconds(kWaitMs)));
        // Held, the call has not returned, yet every tick has, and asked no more.
        // Counted while held: the statuses once back ask for a plate, which
        // reads the server list too.
        EXPECT_EQ(manager->Returned(c.held), returned);
        EXPECT_EQ(manager->CallCount(c.held), asked + 1);
        EXPECT_TRUE(controller->IsCameraStatusPending());
        EXPECT_EQ(ShownState(3), IconState::Grey);

        manager->Hold(c.held, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShownState(3) == IconState::Green; }, kWaitMs));
        Stop();
    }
}

// The statuses cross from the pool thread to the GUI thread in a hand-off a
// thread sanitizer sees. Here the GUI thread learns of the signal through a
// flag that orders nothing, as Qt's queue orders nothing the sanitizer can
// see, so a hand-off that leant on the queue is reported. Each refresh shows
// its own statuses however the result lists take turns.
TEST_F(ControllerRefreshTest, EachRefreshHandsItsOwnStatusesToTheGuiThread)
{
    struct Case
    {
        const char* name;
        bool firstFlag;
        bool secondFlagClear;
        bool motion;
        std::int32_t result;
        IconState state;
    };
    const Case cases[] = {
        {"green", false, true, false, server_manager_codes::kDone, IconState::Green},
        {"red", false, true, true, server_manager_codes::kDone, IconState::Red},
        {"a busy manager leaves the icon", true, true, false, server_manager_codes::kFailed, IconState::Red},
        {"blue", true, true, false, server_manager_codes::kDone, IconState::Blue},
        {"grey", false, false, false, server_manager_codes::kDone, IconState::Grey},
        {"green again", false, true, false, server_manager_codes::kDone, IconState::Green},
    };
    StartWithMap({Camera(3)}, true);
    const std::vector<int> alarmCameras;
    CameraStatusRefresh refresh(*manager, *window.GetSceneView(), *controller->WindowManager(), &window, alarmCameras);
    std::atomic<bool> handedBack {false};
    QObject::connect(
        &refresh, &CameraStatusRefresh::SignalStatusesTaken, &receiver,
        [&] { handedBack.store(true, std::memory_order_relaxed); }, Qt::DirectConnection);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->SetCamsStatus({Status(3, c.firstFlag, c.secondFlagClear, c.motion)}, c.result);
        handedBack.store(false, std::memory_order_relaxed);
        refresh.Request();
        ASSERT_TRUE(QTest::qWaitFor([&] { return handedBack.load(std::memory_order_relaxed); }, kWaitMs));
        EXPECT_EQ(refresh.Show(true), c.result == server_manager_codes::kDone);
        EXPECT_EQ(ShownState(3), c.state);
    }
}

} // namespace
