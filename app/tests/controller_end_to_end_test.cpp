#include "app/controller.h"

#include "app/quv_map_qt.h"
#include "camera_windows/dialog_camera_view.h"
#include "camera_windows/widget_cam_window.h"
#include "foundation/secret_protection.h"
#include "foundation/settings_manager.h"
#include "map_scene/camera_graphics_item.h"
#include "map_scene/scene_view.h"
#include "server_client/client_link_type.h"
#include "server_manager/create_server_manager.h"
#include "server_manager/normalise_password.h"
#include "tests/support/fake_scenario.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_time_scale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Connecting, the first status line (a five-second period) and the first
// pictures of a window take a few seconds; the bound only ends a failing run.
constexpr int kWaitMs = 60000 * kTestTimeScale;
constexpr int kPlateCount = 5;
const QColor kGreen(40, 160, 0);

// The server's cameras from 0 are the map's from 1.
constexpr int kAlarmCamera = 1;
constexpr int kPlateCamera = 2;
constexpr int kQuietCamera = 3;

bool Near(const QColor& a, const QColor& b)
{
    constexpr int kTolerance = 6;
    return std::abs(a.red() - b.red()) <= kTolerance && std::abs(a.green() - b.green()) <= kTolerance
           && std::abs(a.blue() - b.blue()) <= kTolerance;
}

bool HasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (Near(image.pixelColor(x, y), colour))
                return true;
    return false;
}

// The test pictures are gradients without white, so white in the lower half
// of a window's picture is the text of its bottom band.
bool ShowsBottomText(DialogCameraView* view)
{
    auto* video = view->findChild<WidgetCamWindow*>("widgetVideo");
    const QImage shown = video->grab().toImage();
    constexpr int kBright = 200;
    for (int y = shown.height() / 2; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c.red() > kBright && c.green() > kBright && c.blue() > kBright)
                return true;
        }
    return false;
}

// The longest time the GUI thread went without turning its event loop.
class StallWatch
{
public:
    StallWatch()
    {
        QObject::connect(&tick_, &QTimer::timeout, [this] { maxGapMs_ = std::max(maxGapMs_, clock_.restart()); });
        clock_.start();
        tick_.start(0);
    }
    qint64 MaxGapMs() const { return maxGapMs_; }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 maxGapMs_ = 0;
};

class ControllerEndToEndTest : public ::testing::Test
{
protected:
    ControllerEndToEndTest() { secret_protection::SetKeyFilePath(temp.File("secret.key")); }
    ~ControllerEndToEndTest() override
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        secret_protection::SetKeyFilePath(QString());
    }

    // A settings file that names the latest map, and the map with our server
    // and three cameras over a white background.
    void WriteFiles()
    {
        ASSERT_TRUE(QDir().mkdir(temp.File("maps")));
        QImage background(400, 300, QImage::Format_RGB32);
        background.fill(Qt::white);
        ASSERT_TRUE(background.save(temp.File("maps/plan.png")));
        MapData map;
        map.Name = "plan";
        map.Source = MapData::kSourceImageFile;
        map.FilePath = "plan.png";
        ServerEntry entry;
        entry.Address = "127.0.0.1";
        entry.Port = server.Port();
        entry.Username = "pw";
        map.Servers = {entry};
        for (int number : {kAlarmCamera, kPlateCamera, kQuietCamera}) {
            MapCamera camera;
            camera.QuvNumber = number;
            camera.X = 100.0f * number;
            camera.Y = 150.0f;
            camera.ShowOnNewAlarm = number == kAlarmCamera ? 1 : 0;
            camera.ShowOnNewAutoPlate = number == kPlateCamera ? 1 : 0;
            map.Cameras.push_back(camera);
        }
        ASSERT_TRUE(SettingsManager::WriteMap(&map, temp.File("maps/plan.xml")));

        GeneralSettings settings;
        settings.LatestMapName = "plan";
        settings.CameraStateIndicationType = CameraGraphicsItem::kIndicationIconColor;
        ASSERT_TRUE(SettingsManager::WriteSettings(settings, temp.File("settings.xml")));
    }

    QRect IconOnScreen(int camera)
    {
        SceneView* view = window.GetSceneView();
        return view->mapFromScene(view->FindCameraItem(camera)->sceneBoundingRect()).boundingRect();
    }

    bool IconIsGreen(int camera)
    {
        const QImage shown = window.GetSceneView()->viewport()->grab().toImage();
        return HasColour(shown, IconOnScreen(camera), kGreen);
    }

    DialogCameraView* View(int camera)
    {
        const QString title = QStringLiteral("Камера %1").arg(camera);
        for (DialogCameraView* view : window.findChildren<DialogCameraView*>()) {
            if (view->isVisible() && view->windowTitle().startsWith(title))
                return view;
        }
        return nullptr;
    }

    test_support::TempFolder temp;
    FakeVideoServer server;
    QuvMapQt window;
    std::unique_ptr<controller::Controller> controller;
};

// The program's own start-up against our fake server: the latest map loads,
// its server connects, and the refresh shows what the server reports.
TEST_F(ControllerEndToEndTest, TheMapFollowsTheServer)
{
    server.SetPassword(NormalisePassword("pw"));
    server.SetCameras(0, 4);
    ASSERT_TRUE(server.Start());
    WriteFiles();
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    controller = std::make_unique<controller::Controller>(&window, window.GetSceneView(), temp.Path(), [] {
        return std::shared_ptr<IQuvServerManager>(CreateServerManager(client_link::kApplication, false));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->IsMapLoaded(); }, kWaitMs));

    for (int camera : {kAlarmCamera, kPlateCamera, kQuietCamera})
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window.GetSceneView()->FindCameraItem(camera)->GetState() == IconState::Green; }, kWaitMs))
            << camera;
    EXPECT_TRUE(QTest::qWaitFor([&] { return IconIsGreen(kQuietCamera); }, kWaitMs));
    // Its spaces do not break.
    const QString line = QStringLiteral("127.0.0.1:%1 - Подключен").arg(server.Port()).replace(' ', QChar::Nbsp);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.StatusText() == line; }, kWaitMs))
        << window.StatusText().toStdString();

    server.SetMotion(kAlarmCamera - 1, true);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return View(kAlarmCamera) != nullptr && ShowsBottomText(View(kAlarmCamera)); }, kWaitMs));
    // Without red icons on this map the motion keeps the icon green.
    EXPECT_EQ(window.GetSceneView()->FindCameraItem(kAlarmCamera)->GetState(), IconState::Green);
    EXPECT_EQ(View(kQuietCamera), nullptr);

    // Every plate is taken on the pool while the GUI thread goes on.
    StallWatch stalls;
    for (int i = 0; i < kPlateCount; ++i)
        server.QueueEvent(FakeScenario::PlateEventText(kPlateCamera - 1, "A123BC"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return View(kPlateCamera) != nullptr; }, kWaitMs));
    QSignalSpy plates(View(kPlateCamera), &DialogCameraView::SignalNewBottomText);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsBottomText(View(kPlateCamera)); }, kWaitMs));
    const QString title = QStringLiteral("Камера %1, 127.0.0.1:%2").arg(kPlateCamera).arg(server.Port());
    EXPECT_TRUE(QTest::qWaitFor([&] { return View(kPlateCamera)->windowTitle() == title; }, kWaitMs))
        << View(kPlateCamera)->windowTitle().toStdString();
    // One plate a refresh; the first opened the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plates.size() >= kPlateCount - 1; }, kWaitMs));
    EXPECT_EQ(plates.back()[0].toString(), QStringLiteral("Распознан номер: A123BC"));
    RecordProperty("gui_longest_stall_ms", static_cast<int>(stalls.MaxGapMs()));
    std::printf("GUI thread's longest stall during plate traffic: %lld ms\n",
                static_cast<long long>(stalls.MaxGapMs()));
}

} // namespace
