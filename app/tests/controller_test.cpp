#include "app/controller.h"

#include "app/quv_map_qt.h"
#include "app/tests/connect_warning_guard.h"
#include "app/tests/recording_server_manager.h"
#include "camera_windows/dialog_camera_view_manager.h"
#include "foundation/secret_protection.h"
#include "foundation/settings_manager.h"
#include "map_scene/scene_view.h"
#include "tests/support/temp_folder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

ServerEntry Server(const char* address, int port, const char* password = "")
{
    ServerEntry entry;
    entry.Address = address;
    entry.Port = port;
    entry.Username = password;
    return entry;
}

CameraServerInfo Info(const char* address, int port)
{
    CameraServerInfo info;
    info.Info = std::string(address) + ":" + std::to_string(port);
    info.Address = address;
    info.Port = port;
    return info;
}

class ControllerTest : public ::testing::Test
{
protected:
    ControllerTest()
    {
        secret_protection::SetKeyFilePath(temp.File("secret.key"));
        QDir().mkdir(temp.File("maps"));
    }
    ~ControllerTest() override
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        secret_protection::SetKeyFilePath(QString());
    }

    QString MapPath(const char* name) const { return temp.File(QStringLiteral("maps/%1.xml").arg(name)); }

    void WriteMap(const char* name, std::vector<ServerEntry> servers, std::vector<MapCamera> cameras = {})
    {
        MapData map;
        map.Name = name;
        // A map shows only over a background.
        QImage background(16, 16, QImage::Format_RGB32);
        background.fill(Qt::white);
        const QString picture = QStringLiteral("%1.png").arg(name);
        ASSERT_TRUE(background.save(temp.File("maps/" + picture)));
        map.Source = MapData::kSourceImageFile;
        map.FilePath = picture.toStdString();
        map.Servers = std::move(servers);
        map.Cameras = std::move(cameras);
        ASSERT_TRUE(SettingsManager::WriteMap(&map, MapPath(name)));
    }

    void WriteSettings(const GeneralSettings& settings)
    {
        ASSERT_TRUE(SettingsManager::WriteSettings(settings, temp.File("settings.xml")));
    }

    void Start()
    {
        controller = std::make_unique<controller::Controller>(&window, window.GetSceneView(), temp.Path(),
                                                              [this] { return manager; });
        controller->SetUnsavedReporter([this](const QString& text) { unsaved.append(text); });
    }

    void Stop()
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    GeneralSettings ReadSettingsFile() const
    {
        GeneralSettings settings;
        EXPECT_TRUE(SettingsManager::ReadSettings(settings, temp.File("settings.xml")));
        return settings;
    }

    test_support::TempFolder temp;
    QuvMapQt window;
    std::shared_ptr<RecordingServerManager> manager = std::make_shared<RecordingServerManager>();
    std::unique_ptr<controller::Controller> controller;
    QStringList unsaved;
};

TEST_F(ControllerTest, StartMergesServersAndListsMapsInOrder)
{
    GeneralSettings settings;
    settings.Servers = {Server("C", 5001, "own")};
    WriteSettings(settings);
    WriteMap("b", {Server("C", 5001, "other"), Server("A", 5002)});
    WriteMap("A", {Server("A", 5001), Server("b", 5001), Server("C", 5001, "third")});
    temp.Write("maps/notes.txt", "not a map");

    ConnectWarningGuard guard;
    Start();
    EXPECT_TRUE(guard.Seen().isEmpty()) << guard.Seen().join('\n').toStdString();

    std::string merged;
    for (const ServerEntry& server : controller->Settings().Servers)
        merged += server.Address + ":" + std::to_string(server.Port) + "/" + server.Username + " ";
    EXPECT_EQ(merged, "A:5001/ A:5002/ C:5001/own b:5001/ ");

    const QList<QAction*> entries = window.findChild<QToolBar*>("mapsToolBar")->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "A");
    EXPECT_EQ(entries[1]->text(), "b");
    EXPECT_EQ(window.windowTitle(), "QuvMap v.1.2.7");
    EXPECT_EQ(window.findChild<QToolBar*>("mainToolBar")->actions().size(), 8);
}

TEST_F(ControllerTest, DestroyingDisconnectsTheServersToTheEnd)
{
    Start();
    Stop();
    EXPECT_EQ(manager->Log(), (std::vector<std::string> {"disconnect", "remove"}));
}

TEST_F(ControllerTest, LoadRegistersMapThenWindowServersInOrder)
{
    WriteMap("plan", {Server("A", 5001, "pa"), Server("B", 5002, "pb")});
    Start();
    controller->WindowManager()->ToggleCameraWindow(7, &window);
    ASSERT_EQ(controller->WindowManager()->SetCameraServerInfo(7, Info("C", 5003)), 0);

    ASSERT_TRUE(controller->LoadMap(MapPath("plan"), false));
    EXPECT_EQ(controller->Registration().Posted(), 1);
    Stop();

    const std::vector<std::string> expected {
        "disconnect",
        "remove",
        "remove",
        "add A:5001 500000 1 pa",
        "add B:5002 500000 1 pb",
        "add C:5003 500000 1 ",
        "connect",
        "disconnect",
        "remove",
    };
    EXPECT_EQ(manager->Log(), expected);
}

TEST_F(ControllerTest, FailedLoadPostsNothing)
{
    Start();
    EXPECT_FALSE(controller->LoadMap(MapPath("missing"), true));
    EXPECT_FALSE(controller->IsMapLoaded());
    EXPECT_TRUE(controller->CurrentMapPath().isEmpty());
    EXPECT_EQ(controller->Registration().Posted(), 0);
    Stop();
    EXPECT_EQ(manager->Log(), (std::vector<std::string> {"disconnect", "remove"}));
}

TEST_F(ControllerTest, ExitWritesLatestMapAndWindowsAndRewritesTheMap)
{
    MapCamera camera;
    camera.QuvNumber = 3;
    camera.ShowOnNewAlarm = 1;
    WriteMap("plan", {Server("A", 5001)}, {camera});
    Start();
    ASSERT_TRUE(controller->LoadMap(MapPath("plan"), false));
    EXPECT_EQ(controller->AlarmCameras(), std::vector<int> {3});
    controller->WindowManager()->ToggleCameraWindow(3, &window);
    controller->WindowManager()->SetCameraServerInfo(3, Info("A", 5001));
    controller->WindowManager()->ToggleCameraWindow(9, &window);
    controller->WindowManager()->SetCameraServerInfo(9, Info("B", 5002));
    ASSERT_TRUE(QFile::remove(MapPath("plan")));
    Stop();

    EXPECT_TRUE(unsaved.isEmpty()) << unsaved.join('\n').toStdString();
    MapData map;
    ASSERT_TRUE(SettingsManager::ReadMap(&map, MapPath("plan")));
    EXPECT_EQ(map.Name, "plan");
    const GeneralSettings written = ReadSettingsFile();
    EXPECT_EQ(written.LatestMapName, "plan");
    ASSERT_EQ(written.WindowsOnScreen.size(), 2u);
    EXPECT_EQ(written.WindowsOnScreen[0].Camera, 3);
    EXPECT_EQ(written.WindowsOnScreen[0].Server.Address, "A");
    EXPECT_EQ(written.WindowsOnScreen[1].Camera, 9);
    EXPECT_EQ(written.WindowsOnScreen[1].Server.Address, "B");
    EXPECT_EQ(written.WindowsOnScreen[1].Server.Port, 5002);
}

TEST_F(ControllerTest, ExitWithoutMapWritesEmptyLatestMap)
{
    GeneralSettings settings;
    settings.LatestMapName = "old";
    settings.LoadLatestMap = 0;
    WriteSettings(settings);
    Start();
    Stop();
    const GeneralSettings written = ReadSettingsFile();
    EXPECT_TRUE(written.LatestMapName.empty());
    EXPECT_TRUE(written.WindowsOnScreen.empty());
}

TEST_F(ControllerTest, RemoveOnMapChangeDecidesWhetherWindowsStay)
{
    for (int remove : {0, 1}) {
        SCOPED_TRACE(remove);
        GeneralSettings settings;
        settings.RemoveOnMapChange = remove;
        WriteSettings(settings);
        WriteMap("plan", {Server("A", 5001)});
        Start();
        controller->WindowManager()->ToggleCameraWindow(4, &window);
        controller->WindowManager()->SetCameraServerInfo(4, Info("C", 5001));
        ASSERT_TRUE(controller->LoadMap(MapPath("plan"), false));
        EXPECT_EQ(controller->WindowManager()->GetOpenWindows().size(), remove != 0 ? 0u : 1u);
        Stop();
        const std::vector<std::string> log = manager->Log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "add C:5001 500000 1 "), remove != 0 ? 0 : 1);
        manager = std::make_shared<RecordingServerManager>();
    }
}

TEST_F(ControllerTest, LatestMapIsLoadedWithItsWindowsServers)
{
    WriteMap("plan", {Server("A", 5001)});
    GeneralSettings settings;
    settings.LatestMapName = "plan";
    settings.WindowsOnScreen = {{5, Server("B", 5001)}, {6, Server("", 5001)}, {8, Server("B", 5001)}};
    WriteSettings(settings);
    Start();
    controller->SlotLoadLatestMap();
    EXPECT_EQ(controller->CurrentMapPath(), MapPath("plan"));
    EXPECT_EQ(window.windowTitle(), "plan - QuvMap v.1.2.7");
    EXPECT_EQ(controller->WindowManager()->GetOpenWindows().size(), 3u);
    Stop();
    // The windows' servers once each; the one never learnt registers nothing.
    const std::vector<std::string> expected {
        "disconnect",           "remove",  "remove",     "add A:5001 500000 1 ",
        "add B:5001 500000 1 ", "connect", "disconnect", "remove",
    };
    EXPECT_EQ(manager->Log(), expected);
}

TEST_F(ControllerTest, LatestMapNameThatLeavesTheFolderIsIgnored)
{
    GeneralSettings settings;
    settings.LatestMapName = "../evil";
    settings.WindowsOnScreen = {{5, Server("B", 5001)}};
    WriteSettings(settings);
    // A readable map planted where the name leads, outside the maps folder.
    WriteMap("evil", {Server("Z", 5001)});
    ASSERT_TRUE(QFile::rename(MapPath("evil"), temp.File("evil.xml")));
    Start();
    controller->SlotLoadLatestMap();
    EXPECT_TRUE(controller->CurrentMapPath().isEmpty());
    EXPECT_EQ(controller->Registration().Posted(), 0);
    EXPECT_EQ(controller->WindowManager()->GetOpenWindows().size(), 1u);
    EXPECT_EQ(window.windowTitle(), "QuvMap v.1.2.7");
}

TEST_F(ControllerTest, UnreadableSettingsAreKeptAndShown)
{
    const QByteArray damaged = "<GeneralSettings><Common";
    temp.Write("settings.xml", damaged);
    Start();
    EXPECT_TRUE(window.statusBar()->currentMessage().contains("settings.xml.bak"));
    Stop();
    EXPECT_EQ(test_support::TempFolder::Read(temp.File("settings.xml.bak")), damaged);
    ReadSettingsFile();
}

TEST_F(ControllerTest, MapThatCannotBeSavedAtExitIsReported)
{
    WriteMap("plan", {Server("A", 5001)});
    Start();
    ASSERT_TRUE(controller->LoadMap(MapPath("plan"), false));
    ASSERT_TRUE(QDir(temp.File("maps")).removeRecursively());
    Stop();
    ASSERT_EQ(unsaved.size(), 1);
    EXPECT_TRUE(unsaved[0].contains("plan.xml")) << unsaved[0].toStdString();
    EXPECT_EQ(ReadSettingsFile().LatestMapName, "plan");
}

TEST_F(ControllerTest, SettingsDialogSavesIntoTheSettings)
{
    Start();
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        QWidget* parent = nullptr;
        controller->SetDialogRunner([&](QDialog& dialog) {
            parent = dialog.parentWidget();
            dialog.findChild<QRadioButton*>("radioButtonCSNone")->click();
            dialog.findChild<QPushButton*>(save ? "pushButtonSave" : "pushButtonCancel")->click();
            return dialog.result();
        });
        window.findChild<QAction*>("actionAppSettings")->trigger();
        EXPECT_EQ(parent, &window);
        EXPECT_EQ(controller->Settings().CameraStateIndicationType, save ? 2 : 0);
    }
}

TEST_F(ControllerTest, CameraEditingNeedsALoadedMap)
{
    Start();
    QAction* camsEdit = window.findChild<QAction*>("actionCamsEdit");
    controller->SlotEnableCamerasEditMode(true);
    EXPECT_FALSE(camsEdit->isChecked());
    EXPECT_FALSE(window.GetSceneView()->IsCamerasEditMode());
}

} // namespace
