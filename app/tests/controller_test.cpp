#include "app/controller.h"

#include "app/dialog_map_edit.h"
#include "app/quv_map_qt.h"
#include "app/tests/connect_warning_guard.h"
#include "app/tests/preview_server_manager.h"
#include "app/tests/recording_server_manager.h"
#include "app/tests/scoped_mount.h"
#include "camera_windows/dialog_camera_view.h"
#include "camera_windows/dialog_camera_view_manager.h"
#include "foundation/secret_protection.h"
#include "foundation/settings_manager.h"
#include "map_scene/camera_graphics_item.h"
#include "map_scene/camera_preview.h"
#include "map_scene/scene_view.h"
#include "tests/support/temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

ServerEntry Server(const char* address, int port, const char* password = "")
{
    ServerEntry entry;
    entry.Address = address;
    entry.Port = port;
    entry.Username = password;
    return entry;
}

// Info repeats the address and port as one "address:port" string, so Info("C", 5003) carries
// "C:5003" beside the separate fields. Tests hand this to the window manager to pretend that a
// camera window has learnt its server.
CameraServerInfo Info(const char* address, int port)
{
    CameraServerInfo info;
    info.Info = std::string(address) + ":" + std::to_string(port);
    info.Address = address;
    info.Port = port;
    return info;
}

// Owns the folder, window, server manager and controller of one test. Tests that loop over cases
// call Start and Stop once per case, so the window and the folder outlive several controllers,
// while state such as unsaved and the manager's log carries over unless the test resets it.
class ControllerTest : public ::testing::Test
{
protected:
    ControllerTest()
    {
        // The key path is process-wide state, so it is pointed into this test's folder before
        // anything is written, and the destructor clears it again. Without that, one test's key
        // location would leak into the next.
        secret_protection::SetKeyFilePath(temp.File("secret.key"));
        QDir().mkdir(temp.File("maps"));
    }
    ~ControllerTest() override
    {
        // The controller has to go before the members are destroyed. unsaved is declared after
        // controller and would therefore die first, yet the reporter installed by Start appends to
        // it when the exit save fails.
        controller.reset();
        // Objects released with deleteLater wait for an event loop, and none is running here.
        // Delivering the deferred deletions by hand frees them while the window and the folder
        // still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        secret_protection::SetKeyFilePath(QString());
    }

    // The name goes into the path unchecked, so MapPath("Plan.") gives "maps/Plan..xml" and a name
    // with a slash points into another folder. Some tests rely on exactly this.
    QString MapPath(const char* name) const { return temp.File(QStringLiteral("maps/%1.xml").arg(name)); }

    // Writes a 16 by 16 white picture and a map file that refers to it by bare file name, both
    // under maps. A failed ASSERT here leaves this helper and not the calling test, which then
    // runs on with a recorded failure.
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

    // The manager is handed over through a lambda that reads the member when it is called, so a
    // test that wants another manager must assign it before Start. The reporter collects the texts
    // about maps left unsaved, which tests read after Stop.
    void Start()
    {
        controller = std::make_unique<controller::Controller>(&window, window.GetSceneView(), temp.Path(),
                                                              [this] { return manager; });
        controller->SetUnsavedReporter([this](const QString& text) { unsaved.append(text); });
    }

    // Runs the controller's exit work and then flushes deferred deletions, leaving the fixture
    // ready for another Start. The controller pointer is null afterwards, so a test must not use
    // it until then.
    void Stop()
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A read failure is recorded with EXPECT, so calling this for its check alone is enough to
    // prove that settings.xml is readable. In that case the caller gets whatever the failed read
    // left in the object.
    GeneralSettings ReadSettingsFile() const
    {
        GeneralSettings settings;
        EXPECT_TRUE(SettingsManager::ReadSettings(settings, temp.File("settings.xml")));
        return settings;
    }

    // Declared first so that it is destroyed last: the window and the controller may still refer
    // to files in the folder while they are torn down.
    test_support::TempFolder temp;
    QuvMapQt window;
    // Shared with the controller, so its log can still be read after Stop. A test that checks the
    // log of each pass separately has to put a new manager here between passes.
    std::shared_ptr<RecordingServerManager> manager = std::make_shared<RecordingServerManager>();
    std::unique_ptr<controller::Controller> controller;
    QStringList unsaved;
};

TEST_F(ControllerTest, StartMergesServersAndListsMapsInOrder)
{
    GeneralSettings settings;
    settings.Servers = {Server("C", 5001, "own")};
    WriteSettings(settings);
    // C:5001 appears in the settings and in both maps with three different values. The merged list
    // must hold it once, with the settings' own "own" winning over "other" and "third".
    WriteMap("b", {Server("C", 5001, "other"), Server("A", 5002)});
    WriteMap("A", {Server("A", 5001), Server("b", 5001), Server("C", 5001, "third")});
    temp.Write("maps/notes.txt", "not a map");

    // The guard has to exist before Start, since it is there to see what is reported while the
    // controller wires itself to the window.
    ConnectWarningGuard guard;
    Start();
    EXPECT_TRUE(guard.Seen().isEmpty()) << guard.Seen().join('\n').toStdString();

    std::string merged;
    for (const ServerEntry& server : controller->Settings().Servers)
        merged += server.Address + ":" + std::to_string(server.Port) + "/" + server.Username + " ";
    // The order is by character code and then by port: A:5001 before A:5002, and capital C before
    // small b. The toolbar below puts "A" before "b", although b was written first, and leaves out
    // notes.txt.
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
    // With no map loaded, this pair is the whole log. Later tests expect the same two entries at
    // the end of theirs, where they come from Stop.
    EXPECT_EQ(manager->Log(), (std::vector<std::string> {"disconnect", "remove"}));
}

TEST_F(ControllerTest, LoadRegistersMapThenWindowServersInOrder)
{
    WriteMap("plan", {Server("A", 5001, "pa"), Server("B", 5002, "pb")});
    Start();
    // Opens window 7 before the map is loaded, so that the load finds a window whose server,
    // C:5003, is in neither the map nor the settings.
    controller->WindowManager()->ToggleCameraWindow(7, &window);
    ASSERT_EQ(controller->WindowManager()->SetCameraServerInfo(7, Info("C", 5003)), 0);

    ASSERT_TRUE(controller->LoadMap(MapPath("plan"), false));
    EXPECT_EQ(controller->Registration().Posted(), 1);
    Stop();

    // The map's servers come first in map order, then the window's, and connect follows the last
    // add. The closing disconnect and remove belong to Stop, so the registration posted by LoadMap
    // has run to its connect before the shutdown clears the servers.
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
    // A load that fails must leave the controller as it was before: no map, no path and no
    // registration. The log is then the same as for a controller that was started and destroyed at
    // once.
    EXPECT_FALSE(controller->LoadMap(MapPath("missing"), true));
    EXPECT_FALSE(controller->IsMapLoaded());
    EXPECT_TRUE(controller->CurrentMapPath().isEmpty());
    EXPECT_EQ(controller->Registration().Posted(), 0);
    Stop();
    EXPECT_EQ(manager->Log(), (std::vector<std::string> {"disconnect", "remove"}));
}

TEST_F(ControllerTest, ExitWritesLatestMapAndWindowsAndRewritesTheMap)
{
    // Closing the last main window makes Qt close every camera window before
    // the event loop returns; the menu's exit leaves them open.
    struct Case
    {
        const char* name;
        std::function<void(QuvMapQt&)> quit;
    };
    const Case cases[] = {
        {"menu exit", [](QuvMapQt& main) { main.findChild<QAction*>("actionAppExit")->trigger(); }},
        {"close button", [](QuvMapQt& main) { main.close(); }},
    };
    // Both ways of leaving must save the same windows. Each pass rewrites the settings and the map
    // first, so the second one cannot succeed on what the first one left on disk.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralSettings fresh;
        fresh.LoadLatestMap = 0;
        WriteSettings(fresh);
        MapCamera camera;
        camera.QuvNumber = 3;
        camera.ShowOnNewAlarm = 1;
        WriteMap("plan", {Server("A", 5001)}, {camera});
        Start();
        ASSERT_TRUE(controller->LoadMap(MapPath("plan"), false));
        // Camera 3 is listed because its record sets ShowOnNewAlarm, which shows that the load
        // passes the map's alarm cameras on to the controller.
        EXPECT_EQ(controller->AlarmCameras(), std::vector<int> {3});
        window.show();
        controller->WindowManager()->ToggleCameraWindow(3, &window);
        controller->WindowManager()->SetCameraServerInfo(3, Info("A", 5001));
        controller->WindowManager()->ToggleCameraWindow(9, &window);
        controller->WindowManager()->SetCameraServerInfo(9, Info("B", 5002));
        // With the file gone, the map read back after Stop can only have been written by the exit
        // save.
        ASSERT_TRUE(QFile::remove(MapPath("plan")));
        // A zero timer delays the quit until exec is running; quitting earlier would have no loop
        // to end. Capturing c by reference is fine because exec returns within the same pass.
        QTimer::singleShot(0, &window, [this, &c] { c.quit(window); });
        QApplication::exec();
        Stop();

        EXPECT_TRUE(unsaved.isEmpty()) << unsaved.join('\n').toStdString();
        MapData map;
        ASSERT_TRUE(SettingsManager::ReadMap(&map, MapPath("plan")));
        EXPECT_EQ(map.Name, "plan");
        const GeneralSettings written = ReadSettingsFile();
        EXPECT_EQ(written.LatestMapName, "plan");
        // The windows come back as 3 and 9 with the servers they had learnt. Server B:5002 is not
        // in the map, so its address and port must have come from window 9 itself.
        ASSERT_EQ(written.WindowsOnScreen.size(), 2u);
        EXPECT_EQ(written.WindowsOnScreen[0].Camera, 3);
        EXPECT_EQ(written.WindowsOnScreen[0].Server.Address, "A");
        EXPECT_EQ(written.WindowsOnScreen[1].Camera, 9);
        EXPECT_EQ(written.WindowsOnScreen[1].Server.Address, "B");
        EXPECT_EQ(written.WindowsOnScreen[1].Server.Port, 5002);
    }
}

TEST_F(ControllerTest, ExitWithoutMapWritesEmptyLatestMap)
{
    GeneralSettings settings;
    // The old name must be replaced by an empty one, because no map was shown in this run. A
    // latest map that was tried and could not be read is treated differently and keeps its name.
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
        // With 0 the window survives the load and its server C:5001 is registered once along with
        // the map's. With 1 the window is closed before the servers are gathered, so C:5001 does
        // not appear in the log at all.
        EXPECT_EQ(controller->WindowManager()->GetOpenWindows().size(), remove != 0 ? 0u : 1u);
        Stop();
        const std::vector<std::string> log = manager->Log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "add C:5001 500000 1 "), remove != 0 ? 0 : 1);
        // The log grows for as long as the manager lives. A new one keeps the "add C:5001" of the
        // first pass out of the count made in the second.
        manager = std::make_shared<RecordingServerManager>();
    }
}

TEST_F(ControllerTest, LatestMapIsLoadedWithItsWindowsServers)
{
    WriteMap("plan", {Server("A", 5001)});
    GeneralSettings settings;
    settings.LatestMapName = "plan";
    // Windows 5 and 8 share B:5001 and window 6 has an empty address. Three windows open, yet they
    // add just one line to the log, after the map's own A:5001.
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

// A hand-edited settings.xml may list a window twice: it is reopened, not
// opened and closed again.
TEST_F(ControllerTest, AWindowListedTwiceIsReopenedOnce)
{
    WriteMap("plan", {Server("A", 5001)});
    GeneralSettings settings;
    settings.LatestMapName = "plan";
    settings.WindowsOnScreen = {{5, Server("B", 5001)}, {5, Server("B", 5001)}};
    WriteSettings(settings);
    Start();
    controller->SlotLoadLatestMap();
    QStringList shown;
    // Counting the visible views tells a window that was reopened from one that was opened and
    // then hidden by the second entry. One title must remain, so opening twice or toggling it shut
    // would both fail.
    for (const DialogCameraView* view : window.findChildren<DialogCameraView*>()) {
        if (view->isVisible())
            shown.append(view->windowTitle());
    }
    EXPECT_EQ(shown.join(" | ").toStdString(), "Камера 5, B:5001");
}

TEST_F(ControllerTest, LatestMapNameThatLeavesTheFolderIsIgnored)
{
    struct Case
    {
        const char* latest;
        bool loaded;
    };
    // Names the map dialog no longer takes, saved by earlier versions, still
    // open at start.
    const Case cases[] = {{"../evil", false}, {"sub/evil", false}, {"Plan.", true}, {".hidden", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latest);
        GeneralSettings settings;
        settings.LatestMapName = c.latest;
        settings.WindowsOnScreen = {{5, Server("B", 5001)}};
        WriteSettings(settings);
        // A readable map planted where the name leads.
        WriteMap("evil", {Server("Z", 5001)});
        ASSERT_TRUE(QDir().mkpath(temp.File("maps/sub")));
        // These four files are where the four names lead: "../evil" to evil.xml beside maps,
        // "sub/evil" to maps/sub/evil.xml, and "Plan." to maps/Plan..xml. As a readable map waits
        // at each place, a refusal must come from the name and not from a missing file.
        for (const char* planted : {"evil.xml", "maps/sub/evil.xml", "maps/Plan..xml", "maps/.hidden.xml"}) {
            // QFile::copy does not overwrite, and files from the previous case are still here, so
            // the old copy has to go first.
            QFile::remove(temp.File(planted));
            ASSERT_TRUE(QFile::copy(MapPath("evil"), temp.File(planted)));
        }
        ASSERT_TRUE(QFile::remove(MapPath("evil")));
        Start();
        controller->SlotLoadLatestMap();
        EXPECT_EQ(controller->CurrentMapPath(), c.loaded ? MapPath(c.latest) : QString());
        // The window with server B:5001 is reopened in all four cases, but a registration is
        // posted just where a map was loaded.
        EXPECT_EQ(controller->Registration().Posted(), c.loaded ? 1 : 0);
        EXPECT_EQ(controller->WindowManager()->GetOpenWindows().size(), 1u);
        // The planted map's own record says "evil", while the title shows "Plan." or ".hidden".
        // The shown name therefore follows the file and not the record.
        EXPECT_EQ(window.windowTitle(), c.loaded ? QString(c.latest) + " - QuvMap v.1.2.7" : "QuvMap v.1.2.7");
        Stop();
    }
}

// The next start tries the same map again, with the windows of this run.
TEST_F(ControllerTest, ALatestMapThatCannotBeReadStaysTheLatestAndIsNamed)
{
    WriteMap("plan", {Server("A", 5001)});
    // Keeps the bytes of a good map, so that the first case can cut a real file in half instead of
    // using invented text.
    const QByteArray whole = test_support::TempFolder::Read(MapPath("plan"));
    struct Case
    {
        const char* what;
        bool present;
        QByteArray bytes;
        const char* said;
    };
    const Case cases[] = {
        {"cut short", true, whole.left(whole.size() / 2), "повреждён"},
        {"empty", true, QByteArray(), "повреждён"},
        {"gone", false, QByteArray(), "нет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(MapPath("plan"));
        if (c.present)
            temp.Write("maps/plan.xml", c.bytes);
        GeneralSettings settings;
        settings.LatestMapName = "plan";
        settings.WindowsOnScreen = {{5, Server("B", 5001)}};
        WriteSettings(settings);
        Start();
        controller->SlotLoadLatestMap();

        EXPECT_TRUE(controller->CurrentMapPath().isEmpty());
        const QString status = window.StatusText();
        EXPECT_TRUE(status.startsWith(QStringLiteral("Карта \"plan\" не прочитана: "))) << status.toStdString();
        EXPECT_TRUE(status.contains(QDir::toNativeSeparators(MapPath("plan")))) << status.toStdString();
        EXPECT_TRUE(status.contains(QString::fromUtf8(c.said))) << status.toStdString();
        Stop();

        const GeneralSettings written = ReadSettingsFile();
        // Compare a run that tries no map, which clears the name at exit. Here the attempt failed,
        // so the name has to survive for the next start, and window 5 with it.
        EXPECT_EQ(written.LatestMapName, "plan");
        ASSERT_EQ(written.WindowsOnScreen.size(), 1u);
        EXPECT_EQ(written.WindowsOnScreen[0].Camera, 5);
        // Nothing was written over it.
        EXPECT_EQ(QFile::exists(MapPath("plan")), c.present);
        if (c.present) {
            EXPECT_EQ(test_support::TempFolder::Read(MapPath("plan")), c.bytes);
        }
    }
}

TEST_F(ControllerTest, UnreadableSettingsAreKeptAndShown)
{
    const QByteArray damaged = "<GeneralSettings><Common";
    temp.Write("settings.xml", damaged);
    Start();
    // The status line must already name the backup right after Start. The exit then writes a new
    // settings.xml, so without the copy the damaged bytes would be lost.
    EXPECT_TRUE(window.StatusText().contains("settings.xml.bak"));
    Stop();
    EXPECT_EQ(test_support::TempFolder::Read(temp.File("settings.xml.bak")), damaged);
    // The result is dropped on purpose: the EXPECT inside the helper checks that the exit left a
    // readable settings.xml in place of the damaged one.
    ReadSettingsFile();
}

TEST_F(ControllerTest, MapThatCannotBeSavedAtExitIsReported)
{
    WriteMap("plan", {Server("A", 5001)});
    Start();
    ASSERT_TRUE(controller->LoadMap(MapPath("plan"), false));
    // Removing the whole folder makes the map's save fail, while settings.xml, one level up, can
    // still be written. That is why the latest map's name is saved although the map is not.
    ASSERT_TRUE(QDir(temp.File("maps")).removeRecursively());
    Stop();
    ASSERT_EQ(unsaved.size(), 1);
    EXPECT_TRUE(unsaved[0].contains("plan.xml")) << unsaved[0].toStdString();
    EXPECT_EQ(ReadSettingsFile().LatestMapName, "plan");
}

TEST_F(ControllerTest, SettingsDialogSavesIntoTheSettings)
{
    Start();
    // Cancel has to come first. The indication type starts at 0 and saving sets it to 2, so after
    // a save a cancelled dialog could no longer be shown to have changed nothing.
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        QWidget* parent = nullptr;
        // The runner stands in for the dialog's own event loop: it presses the buttons and returns
        // the result they left. Taking the parent here shows that the dialog was opened over the
        // main window.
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

// The map dialog answered as the operator would: every listed server checked
// when asked, the name typed, then Save. The messages the dialog put up over
// itself go to shown.
controller::Controller::DialogRunner SaveMapNamed(const QString& name, bool checkEveryServer = false,
                                                  QStringList* shown = nullptr)
{
    // The name and the flag are copied, but shown is kept as a bare pointer, so the list must
    // outlive the runner. When the dialog refuses the name it stays open, and the returned result
    // is the one it had without being accepted.
    return [name, checkEveryServer, shown](QDialog& dialog) {
        auto* servers = dialog.findChild<QListWidget*>("listWidgetQuvServers");
        for (int i = 0; checkEveryServer && i < servers->count(); ++i)
            servers->item(i)->setCheckState(Qt::Checked);
        dialog.findChild<QLineEdit*>("editMapName")->setText(name);
        dialog.findChild<QPushButton*>("buttonSaveData")->click();
        for (const QMessageBox* box : dialog.findChildren<QMessageBox*>())
            if (shown != nullptr && box->isVisible())
                shown->append(box->text());
        return dialog.result();
    };
}

// Returns a fixed result without touching the dialog, so just the controller's handling of that
// result is tested.
controller::Controller::DialogRunner Answer(int result)
{
    return [result](QDialog&) { return result; };
}

// Takes the list by value and edits the copy. Names that are not in the list are ignored, so an
// empty removed list gives the files back unchanged.
QStringList Without(QStringList files, const QStringList& removed)
{
    for (const QString& file : removed)
        files.removeAll(file);
    return files;
}

void MoveTo(SceneView& view, QPoint pos)
{
    // The event goes straight to the viewport and is handled before this returns, without moving
    // the real pointer. With no button pressed, the graphics view turns it into hover events for
    // the items under that point.
    QMouseEvent move(QEvent::MouseMove, pos, view.viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
}

// A preview is looked for among the item's direct children. The type is compared before the
// static_cast, and null means that no preview is open.
CameraPreview* PreviewOf(const QGraphicsItem* item)
{
    for (QGraphicsItem* child : item->childItems())
        if (child->type() == CameraPreview::Type)
            return static_cast<CameraPreview*>(child);
    return nullptr;
}

constexpr int kPreviewCamera = 5;
constexpr int kFrameSide = 4;
// An upper limit, not a delay: qWaitFor returns as soon as its condition holds.
constexpr std::chrono::milliseconds kWait {5000};
constexpr std::chrono::microseconds kFrameInterval {1000};
// Inside the picture the preview draws at its top left.
const QPoint kPreviewPictureMiddle(65, 50);
const QSize kPreviewSize(300, 120);

// Builds a 4 by 4 picture with three bytes a pixel in the order blue, green, red and no padding
// between rows: 16 times 3 gives 48 bytes.
std::vector<std::uint8_t> RedBgr()
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < kFrameSide * kFrameSide; ++i)
        bytes.insert(bytes.end(), {0, 0, 255});
    return bytes;
}

// What the preview's picture shows when it is painted now.
QColor PictureColor(CameraPreview& preview)
{
    QImage image(kPreviewSize, QImage::Format_ARGB32_Premultiplied);
    // A transparent start means that a spot the preview leaves unpainted is not taken for red.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    preview.paint(&painter, nullptr, nullptr);
    // Painting has to be finished before the image is read, since the painter is still attached to
    // it until then.
    painter.end();
    return image.pixelColor(kPreviewPictureMiddle);
}

// Adds the map commands, run through the window's own actions, and ways to make a save fail. A
// test that breaks saving has to restore it before Stop if the exit save is meant to succeed.
class ControllerMapCommandsTest : public ControllerTest
{
protected:
    // Runs before the base destructor, so the controller's exit save and the removal of the folder
    // both meet normal permissions and a usable key path.
    ~ControllerMapCommandsTest() override { RestoreSaving(); }

    QString Maps() const { return temp.File("maps"); }
    // Hidden ones too: a name with a leading dot makes one.
    QStringList Files() const { return QDir(Maps()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Names are read from the actions in the order shown, so a comparison checks the sorting as
    // well as the contents.
    QStringList Toolbar()
    {
        QStringList names;
        for (QAction* entry : window.findChild<QToolBar*>("mapsToolBar")->actions())
            names.append(entry->text());
        return names;
    }

    // An empty string means that no entry is checked, which is the expected state once the shown
    // map has been deleted.
    QString CheckedMap()
    {
        for (QAction* entry : window.findChild<QToolBar*>("mapsToolBar")->actions())
            if (entry->isChecked())
                return entry->text();
        return {};
    }

    QString Status() { return window.StatusText(); }

    // Loads by the same slot that later switches maps, and stops at once if the map is not the
    // current one. This first load accounts for one posted registration, which is why tests that
    // then load a second map expect two.
    void StartWith(const char* map)
    {
        Start();
        controller->SlotLoadMap(QString(), MapPath(map));
        ASSERT_EQ(controller->CurrentMapPath(), MapPath(map));
    }

    // The runner must be set before the action is triggered. The command runs to its end inside
    // trigger, so the files, the toolbar and the status line can be checked right after this
    // returns.
    void Edit(controller::Controller::DialogRunner runner)
    {
        controller->SetDialogRunner(std::move(runner));
        window.findChild<QAction*>("actionMapEdit")->trigger();
    }

    void Add(controller::Controller::DialogRunner runner)
    {
        controller->SetDialogRunner(std::move(runner));
        window.findChild<QAction*>("actionMapAdd")->trigger();
    }

    // A server password is written sealed or not at all; with the key file
    // out of reach a map with one cannot be written, whoever runs the test.
    void BreakSealing()
    {
        // not-a-folder is an ordinary file, so no path below it can be opened or created. Unlike
        // permissions, this also stops the super-user.
        temp.Write("not-a-folder", "x");
        secret_protection::SetKeyFilePath(temp.File("not-a-folder/secret.key"));
    }

    // False when writing into the folder still works (the super-user).
    bool MakeMapsReadOnly()
    {
        // Set before the permissions change, so that the destructor undoes it even if the test
        // stops early.
        readOnly = true;
        QFile::setPermissions(Maps(), QFile::ReadOwner | QFile::ExeOwner);
        // The permissions alone prove nothing, as some users may write regardless. An actual
        // attempt decides, and if it succeeds the probe file is removed and the folder restored
        // before the caller skips.
        QFile probe(temp.File("maps/probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        RestoreSaving();
        return false;
    }

    void RestoreSaving()
    {
        secret_protection::SetKeyFilePath(temp.File("secret.key"));
        if (readOnly)
            QFile::setPermissions(Maps(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        readOnly = false;
    }

    // The map Plan shown. Its picture is copied under the new name only once
    // the new map file is written; without it the dialog has nothing to copy
    // (into a folder it cannot write to, it would say so itself).
    void ShowMapToRename(bool withPicture)
    {
        WriteMap("Plan", {Server("A", 5001, "pa")});
        if (!withPicture) {
            ASSERT_TRUE(QFile::remove(temp.File("maps/Plan.png")));
        }
        // A file that shares the map's base name but does not belong to it. It has to be among the
        // files left after a refused rename.
        temp.Write("maps/Plan.txt", "notes");
        StartWith("Plan");
    }

    // A rename to Plan2 that cannot be written: the old files stay, the old
    // map stays shown under its name, and the bar and the exit say so.
    void ExpectRenameRefused()
    {
        // Taken after the failure has been prepared, so the comparison also catches a half-written
        // Plan2 file or a copied picture.
        const QStringList before = Files();
        Edit(SaveMapNamed("Plan2"));

        EXPECT_EQ(Files(), before);
        EXPECT_EQ(controller->CurrentMapPath(), MapPath("Plan"));
        EXPECT_TRUE(controller->IsMapLoaded());
        EXPECT_EQ(Toolbar(), QStringList {"Plan"});
        EXPECT_EQ(CheckedMap(), "Plan");
        EXPECT_EQ(window.windowTitle(), "Plan - QuvMap v.1.2.7");
        EXPECT_TRUE(Status().contains(QDir::toNativeSeparators(MapPath("Plan2")))) << Status().toStdString();

        // Saving works again before the exit, so Plan itself is written without trouble. The one
        // remaining report is about Plan2, which shows that a failure during the session is
        // remembered until the exit.
        RestoreSaving();
        Stop();
        ASSERT_EQ(unsaved.size(), 1);
        EXPECT_TRUE(unsaved[0].contains("Plan2.xml")) << unsaved[0].toStdString();
        MapData kept;
        ASSERT_TRUE(SettingsManager::ReadMap(&kept, MapPath("Plan")));
        EXPECT_EQ(kept.Name, "Plan");
        EXPECT_EQ(ReadSettingsFile().LatestMapName, "Plan");
    }

    // The map "plan" with camera 5 in the middle, shown.
    void ShowMapWithCamera()
    {
        MapCamera camera;
        camera.QuvNumber = kPreviewCamera;
        camera.X = 8;
        camera.Y = 8;
        WriteMap("plan", {}, {camera});
        window.resize(800, 600);
        window.show();
        StartWith("plan");
    }

    // The mouse onto camera 5; the preview that opened.
    CameraPreview* HoverCamera()
    {
        SceneView* view = window.GetSceneView();
        const QGraphicsItem* item = view->FindCameraItem(kPreviewCamera);
        if (item == nullptr)
            return nullptr;
        MoveTo(*view, view->mapFromScene(item->sceneBoundingRect().center()));
        return PreviewOf(item);
    }

    // The mouse onto the background's corner, away from the camera.
    void LeaveCamera()
    {
        SceneView* view = window.GetSceneView();
        // The point 0.5, 0.5 lies inside the top left pixel of the background. The two asserts
        // make sure that the mouse lands on something and that it is not the camera, since
        // otherwise the preview would have no reason to close.
        const QPoint corner = view->mapFromScene(QPointF(0.5, 0.5));
        ASSERT_NE(view->itemAt(corner), nullptr);
        ASSERT_NE(view->itemAt(corner), static_cast<QGraphicsItem*>(view->FindCameraItem(kPreviewCamera)));
        MoveTo(*view, corner);
    }

    bool readOnly = false;
};

TEST_F(ControllerMapCommandsTest, RenameWritesTheNewMapThenRemovesTheOldFilesOnly)
{
    struct Case
    {
        const char* from;
        const char* to;
        QStringList removed;
        QStringList added;
        QStringList toolbar;
    };
    // Plan.v2 is there to catch a removal by prefix: renaming Plan must leave it alone. The
    // toolbar orders agree with sorting by file name: "Plan.v2.xml" stands before "Plan.xml"
    // because v precedes x, and before "Plan2.xml" because the dot precedes the digit.
    const Case cases[] = {
        {"Plan", "Plan2", {"Plan.png", "Plan.xml"}, {"Plan2.png", "Plan2.xml"}, {"Pl*n", "Plan.v2", "Plan2"}},
        // A wildcard built from this name would take every other map here.
        {"Pl*n", "Site", {"Pl*n.png", "Pl*n.xml"}, {"Site.png", "Site.xml"}, {"Plan.v2", "Plan", "Site"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_TRUE(QDir(Maps()).removeRecursively());
        ASSERT_TRUE(QDir().mkdir(Maps()));
        WriteMap("Plan", {Server("A", 5001, "pa")});
        WriteMap("Plan.v2", {});
        WriteMap("Pl*n", {});
        QStringList expected = Without(Files(), c.removed) + c.added;
        // Files lists by name, while the added names were appended at the end, so the expected
        // list has to be sorted before the two can be compared.
        expected.sort();
        StartWith(c.from);

        Edit(SaveMapNamed(c.to));

        EXPECT_EQ(Files(), expected);
        EXPECT_EQ(controller->CurrentMapPath(), MapPath(c.to));
        EXPECT_TRUE(controller->IsMapLoaded());
        EXPECT_EQ(Toolbar(), c.toolbar);
        EXPECT_EQ(CheckedMap(), c.to);
        EXPECT_EQ(window.windowTitle(), QString(c.to) + " - QuvMap v.1.2.7");
        // Loaded again from the new file, its servers registered anew.
        EXPECT_EQ(controller->Registration().Posted(), 2);
        MapData renamed;
        ASSERT_TRUE(SettingsManager::ReadMap(&renamed, MapPath(c.to)));
        EXPECT_EQ(renamed.Name, c.to);
        // The record must follow the rename too: its picture reference becomes "Plan2.png", since
        // the old picture is removed and a reference to it would leave the map without a
        // background.
        EXPECT_EQ(renamed.FilePath, QString(c.to).toStdString() + ".png");
        Stop();
    }
}

TEST_F(ControllerMapCommandsTest, RenameThatCannotBeSealedKeepsTheOldMap)
{
    ShowMapToRename(true);
    BreakSealing();
    ExpectRenameRefused();
}

TEST_F(ControllerMapCommandsTest, RenameIntoAReadOnlyFolderKeepsTheOldMap)
{
    ShowMapToRename(false);
    // The picture was left out beforehand because the dialog would otherwise try to copy it into
    // this folder and report the failure itself, before the controller's own save was reached.
    if (!MakeMapsReadOnly())
        GTEST_SKIP() << "the folder's permissions do not stop this user (root)";
    ExpectRenameRefused();
}

TEST_F(ControllerMapCommandsTest, RenameOntoAnotherMapsFileKeepsBothAndTheirPictures)
{
    struct Case
    {
        const char* what;
        const char* name;
        const char* said;      // by the dialog, which stays open
        const char* refusedAs; // the file the status line names
    };
    const Case cases[] = {
        // A copy made by hand: its record still says Plan, the name the
        // operator finds in the dialog and keeps.
        {"the copy's record name kept", "Plan", "Карта с именем \"Plan\" уже существует.", nullptr},
        // Written by someone else while the dialog was open.
        {"a map file that appeared meanwhile", "Site", nullptr, "Site"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(Maps()).removeRecursively());
        ASSERT_TRUE(QDir().mkdir(Maps()));
        WriteMap("Plan", {Server("A", 5001)});
        // Replaces the real picture with plain text. These bytes are compared later and differ
        // from those of Copy.png, so an overwrite in either direction would show.
        temp.Write("maps/Plan.png", "plan picture");
        MapData copy;
        copy.Name = "Plan";
        copy.Source = MapData::kSourceImageFile;
        copy.FilePath = "Copy.png";
        copy.Servers = {Server("B", 5001)};
        ASSERT_TRUE(SettingsManager::WriteMap(&copy, MapPath("Copy")));
        temp.Write("maps/Copy.png", "copy picture");
        StartWith("Copy");
        QStringList before = Files();
        if (c.refusedAs != nullptr) {
            // The runner itself writes Site.xml, so it belongs to the expected files although the
            // rename is refused.
            before.append(QString(c.refusedAs) + ".xml");
            before.sort();
        }

        QStringList shown;
        const controller::Controller::DialogRunner save = SaveMapNamed(c.name, false, &shown);
        // The extra file is written after the dialog has accepted the name and before the
        // controller acts on the result. The dialog's own check is past by then, so the controller
        // has to notice the file and leave it alone.
        Edit([&](QDialog& dialog) {
            const int result = save(dialog);
            if (c.refusedAs != nullptr)
                temp.Write(QStringLiteral("maps/%1.xml").arg(c.refusedAs), "<QuvMap/>");
            return result;
        });

        EXPECT_EQ(shown, c.said != nullptr ? QStringList {c.said} : QStringList {});
        if (c.refusedAs != nullptr) {
            EXPECT_TRUE(Status().contains(QDir::toNativeSeparators(MapPath(c.refusedAs)))) << Status().toStdString();
        }
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(test_support::TempFolder::Read(temp.File("maps/Plan.png")), QByteArray("plan picture"));
        EXPECT_EQ(test_support::TempFolder::Read(temp.File("maps/Copy.png")), QByteArray("copy picture"));
        MapData plan;
        ASSERT_TRUE(SettingsManager::ReadMap(&plan, MapPath("Plan")));
        ASSERT_EQ(plan.Servers.size(), 1u);
        // Plan still holds server A and not the copy's server B, so the copy was not saved over
        // it. The path and the checked entry stay on Copy, although its record says Plan.
        EXPECT_EQ(plan.Servers[0].Address, "A");
        EXPECT_EQ(controller->CurrentMapPath(), MapPath("Copy"));
        EXPECT_EQ(CheckedMap(), "Copy");
        Stop();
    }
}

// "Зона ✓" would be written as "Зона ?.xml", which "Зона ✗" then replaces.
TEST_F(ControllerMapCommandsTest, ANameNoFileCanHoldIsRefusedAndWritesNothing)
{
    // Beside the character from the comment above, these are a leading dot, a trailing dot or
    // space, which Windows drops from file names, and the device names CON and LPT1, which it
    // reserves in either case and even with an extension.
    const QString names[] = {
        QStringLiteral("Зона ✓"), QStringLiteral(".hidden"), QStringLiteral("Plan."),
        QStringLiteral("Plan "),  QStringLiteral("CON"),     QStringLiteral("lpt1.plan"),
    };
    WriteMap("Plan", {});
    StartWith("Plan");
    const QStringList before = Files();
    // Six names tried in two ways make twelve attempts on one controller. The expected files,
    // toolbar and current map are the same for each, so anything left behind by one refusal fails
    // the next attempt as well.
    for (const QString& name : names) {
        for (const bool adding : {true, false}) {
            SCOPED_TRACE((adding ? "added as " : "renamed to ") + name.toStdString());
            QStringList shown;
            const controller::Controller::DialogRunner save = SaveMapNamed(name, false, &shown);
            adding ? Add(save) : Edit(save);

            // Exactly one message has to be up, and it must quote the name as typed, including a
            // trailing dot or space.
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].contains(name)) << shown[0].toStdString();
            EXPECT_EQ(Files(), before);
            EXPECT_EQ(controller->CurrentMapPath(), MapPath("Plan"));
            EXPECT_EQ(Toolbar(), QStringList {"Plan"});
        }
    }
}

// The status line says why a map shows without its picture, until a map
// that shows it is loaded; the servers' line does not wipe it.
TEST_F(ControllerMapCommandsTest, AMapWithoutItsPictureSaysWhyOnTheStatusLine)
{
    struct Case
    {
        const char* what;
        const char* picture;
        const char* said;
    };
    const Case cases[] = {
        {"a picture that is not there", "gone.png", "файл не открывается"},
        {"a picture that is no picture", "notes.png", "рисунок не читается"},
        {"a picture outside the maps folder", "../outside.png", "файл лежит вне папки карты"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteMap("Good", {});
        temp.Write("maps/notes.png", "not a picture");
        // A copy of a good picture, so this case can fail just because of where the file lies, not
        // because of what it holds.
        temp.Write("outside.png", test_support::TempFolder::Read(temp.File("maps/Good.png")));
        MapData bad;
        bad.Name = "Bad";
        bad.Source = MapData::kSourceImageFile;
        bad.FilePath = c.picture;
        ASSERT_TRUE(SettingsManager::WriteMap(&bad, MapPath("Bad")));
        StartWith("Bad");

        EXPECT_TRUE(Status().startsWith(QStringLiteral("Фон карты не показан, %1").arg(c.said)))
            << Status().toStdString();
        EXPECT_TRUE(Status().contains(QFileInfo(c.picture).fileName())) << Status().toStdString();
        // A server line that arrives later is put after the note instead of replacing it, so both
        // must be present, with the server line at the end.
        controller->SlotNewServerStatusText(QStringLiteral("10.0.0.5:5001 - Подключен"));
        EXPECT_TRUE(Status().contains(c.said)) << Status().toStdString();
        EXPECT_TRUE(Status().endsWith(QStringLiteral("10.0.0.5:5001 - Подключен"))) << Status().toStdString();

        controller->SlotLoadMap(QString(), MapPath("Good"));
        // Loading a map whose picture can be shown removes the note and leaves the last server
        // line alone on the bar.
        EXPECT_EQ(Status(), QStringLiteral("10.0.0.5:5001 - Подключен"));
        Stop();
    }
}

TEST_F(ControllerMapCommandsTest, AddedMapIsWrittenThenLoadedAfterTheShownOneIsSaved)
{
    WriteMap("Plan", {});
    StartWith("Plan");
    // Spoils the file of the shown map while the controller still holds the map in memory. Reading
    // it back as a valid "Plan" later proves that it was saved before Site took its place.
    temp.Write("maps/Plan.xml", "overwritten");
    bool newMap = false;
    Add([&newMap](QDialog& dialog) {
        // The delete button is hidden when the dialog is for a new map. isHidden tells this apart
        // from a button that is merely invisible because its dialog has not been shown.
        newMap = dialog.findChild<QPushButton*>("buttonDeleteMap")->isHidden();
        return SaveMapNamed("Site")(dialog);
    });

    EXPECT_TRUE(newMap);
    MapData left;
    ASSERT_TRUE(SettingsManager::ReadMap(&left, MapPath("Plan")));
    EXPECT_EQ(left.Name, "Plan");
    MapData added;
    ASSERT_TRUE(SettingsManager::ReadMap(&added, MapPath("Site")));
    EXPECT_EQ(added.Name, "Site");
    EXPECT_EQ(controller->CurrentMapPath(), MapPath("Site"));
    EXPECT_EQ(Toolbar(), (QStringList {"Plan", "Site"}));
    EXPECT_EQ(CheckedMap(), "Site");
    // One registration for Plan at the start and one for Site once it was added.
    EXPECT_EQ(controller->Registration().Posted(), 2);
}

TEST_F(ControllerMapCommandsTest, SavesThatFailDuringTheSessionAreShown)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;
        const char* unsavedFile;
        const char* shownAfter; // the map shown afterwards
    };
    // The two cases fail in different files. In the first the new map Site cannot be written, so
    // Plan stays shown; in the second Plan cannot be written, yet the change to Other goes ahead.
    const Case cases[] = {
        // An added map that was not written is not loaded: the shown one stays.
        // Its server's password has to be sealed.
        {"added map", [this] { Add(SaveMapNamed("Site", true)); }, "Site", "Plan"},
        {"map left for another", [this] { controller->SlotLoadMap(QString(), MapPath("Other")); }, "Plan", "Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMap("Plan", {Server("A", 5001, "pa")});
        WriteMap("Other", {});
        // The reports of the previous pass are still in the list, and the check below expects
        // exactly one.
        unsaved.clear();
        StartWith("Plan");
        BreakSealing();

        c.act();

        EXPECT_TRUE(Status().contains(QDir::toNativeSeparators(MapPath(c.unsavedFile)))) << Status().toStdString();
        // The servers' line, rebuilt every few seconds, keeps the note in view.
        controller->SlotNewServerStatusText(QStringLiteral("10.0.0.5:5001 - Подключен"));
        EXPECT_TRUE(Status().contains(QDir::toNativeSeparators(MapPath(c.unsavedFile)))) << Status().toStdString();
        EXPECT_TRUE(Status().endsWith(QStringLiteral("10.0.0.5:5001 - Подключен"))) << Status().toStdString();
        EXPECT_EQ(controller->CurrentMapPath(), MapPath(c.shownAfter));
        EXPECT_EQ(CheckedMap(), c.shownAfter);
        EXPECT_EQ(Toolbar(), (QStringList {"Other", "Plan"}));
        // Restored before Stop, so that the map shown at the exit can be written and the single
        // report left is the one from the failure during the session.
        RestoreSaving();
        Stop();
        ASSERT_EQ(unsaved.size(), 1);
        EXPECT_TRUE(unsaved[0].contains(QString(c.unsavedFile) + ".xml")) << unsaved[0].toStdString();
    }
}

// On a read-only folder the folder's note wrote it ".../maps/" and a failed
// save ".../maps"; a map whose save failed at each change of map and again at
// exit was listed once per failure.
TEST_F(ControllerMapCommandsTest, AReadOnlyFolderIsNamedAlikeAndEachUnsavedMapOnce)
{
    WriteMap("Plan", {});
    WriteMap("Other", {});
    // Mounted after both maps are written, as nothing can be added to the folder from here on. It
    // lasts to the end of the test body, so the save made by Stop fails too.
    const app_tests::ScopedMount readOnly(Maps());
    if (!readOnly.Why().isEmpty())
        GTEST_SKIP() << readOnly.Why().toStdString();
    // Going from Plan to Other, back to Plan and to Other again fails three saves: Plan, Other and
    // Plan. The bar still names the folder three times in all, once for the folder's own note and
    // once for each of the two maps.
    StartWith("Plan");
    controller->SlotLoadMap(QString(), MapPath("Other"));
    controller->SlotLoadMap(QString(), MapPath("Plan"));
    controller->SlotLoadMap(QString(), MapPath("Other"));

    const QString status = Status();
    QStringList named;
    for (auto found = QRegularExpression(QStringLiteral("папка (\\S+) недоступна")).globalMatch(status);
         found.hasNext();)
        named.append(found.next().captured(1));
    // The folder's own note, then one for each map.
    EXPECT_EQ(named.size(), 3) << status.toStdString();
    for (const QString& folder : named)
        EXPECT_EQ(folder.toStdString(), QDir::toNativeSeparators(Maps()).toStdString());
    EXPECT_TRUE(status.startsWith(QStringLiteral("Карты не будут сохранены"))) << status.toStdString();
    EXPECT_EQ(status.count(QStringLiteral("Plan.xml")), 1) << status.toStdString();

    Stop();
    ASSERT_EQ(unsaved.size(), 1);
    const QStringList listed = unsaved[0].split(QLatin1Char('\n'));
    // The exit fails to save Other a second time, yet the report has two lines, one for each map,
    // in the order in which they first failed.
    ASSERT_EQ(listed.size(), 2) << unsaved[0].toStdString();
    EXPECT_TRUE(listed[0].contains(QDir::toNativeSeparators(MapPath("Plan")))) << listed[0].toStdString();
    EXPECT_TRUE(listed[1].contains(QDir::toNativeSeparators(MapPath("Other")))) << listed[1].toStdString();
}

TEST_F(ControllerMapCommandsTest, CancelAndDeletionTakeOnlyTheMapsOwnFiles)
{
    struct Case
    {
        const char* name;
        const char* map;
        int result;
        QStringList removed;
    };
    // In the last case the name would match Plan.png and Plan.xml as well if it were used as a
    // wildcard, so these must still be there afterwards.
    const Case cases[] = {
        {"cancelled", "Plan", DialogMapEdit::kResultCancelled, {}},
        {"deleted, picture kept", "Plan", DialogMapEdit::kResultDeleteKeepPicture, {"Plan.xml"}},
        {"deleted with its picture", "Plan", DialogMapEdit::kResultDeleteWithPicture, {"Plan.png", "Plan.xml"}},
        {"a star in the name", "Pl*n", DialogMapEdit::kResultDeleteWithPicture, {"Pl*n.png", "Pl*n.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(Maps()).removeRecursively());
        ASSERT_TRUE(QDir().mkdir(Maps()));
        WriteMap("Plan", {});
        WriteMap("Plan.v2", {});
        WriteMap("Pl*n", {});
        const QStringList before = Files();
        StartWith(c.map);

        Edit(Answer(c.result));

        const bool kept = c.result == DialogMapEdit::kResultCancelled;
        EXPECT_EQ(Files(), Without(before, c.removed));
        EXPECT_EQ(controller->CurrentMapPath(), kept ? MapPath(c.map) : QString());
        EXPECT_EQ(CheckedMap(), kept ? QString(c.map) : QString());
        EXPECT_EQ(window.windowTitle(), kept ? QString(c.map) + " - QuvMap v.1.2.7" : "QuvMap v.1.2.7");
        // Three maps are written in each pass, so the toolbar loses one entry after a deletion and
        // none after a cancel.
        EXPECT_EQ(Toolbar().size(), kept ? 3 : 2);
        Stop();
    }
}

TEST_F(ControllerMapCommandsTest, EditingWithoutAMapAsksNothing)
{
    Start();
    bool asked = false;
    controller->SetDialogRunner([&asked](QDialog&) {
        asked = true;
        // The most destructive answer is given, so that asking would have consequences and not
        // just set the flag.
        return int(DialogMapEdit::kResultDeleteWithPicture);
    });
    // The slot is called directly, so its own check for a loaded map is tested whatever state the
    // window's action is in.
    controller->SlotEditMap();
    EXPECT_FALSE(asked);
}

TEST_F(ControllerMapCommandsTest, PreviewSubscribesWhileOpenAndShowsTheCamerasServer)
{
    auto scripted = std::make_shared<PreviewServerManager>();
    scripted->SetCamServer("A", 5001);
    scripted->SetCamName("\xC2\xF5\xEE\xE4"); // "Вход" in Windows-1251
    // Assigned before the map is shown, because the controller asks the fixture for its manager
    // after being started. scripted keeps the derived type at hand for the calls below.
    manager = scripted;
    ShowMapWithCamera();

    CameraPreview* preview = HoverCamera();
    ASSERT_NE(preview, nullptr);
    QSignalSpy names(preview, &CameraPreview::SignalNewCameraName);
    QSignalSpy infos(preview, &CameraPreview::SignalNewServerInfo);
    // The server's answers arrive through the event loop after the preview has opened, which
    // leaves time to attach the spies. Both signals are awaited, since nothing here fixes which
    // comes first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !names.isEmpty() && !infos.isEmpty(); }, kWait.count()));
    // The address on the camera-name line, the name on the server line.
    EXPECT_EQ(names[0][0].toInt(), kPreviewCamera);
    EXPECT_EQ(names[0][1].toString(), "A:5001");
    EXPECT_EQ(infos[0][1].toString(), QString::fromUtf8("Вход"));

    ScriptedFrameDelivery::Frame frame;
    frame.Width = kFrameSide;
    frame.Height = kFrameSide;
    frame.Format = FrameFormat::Bgr24;
    frame.Data = RedBgr();
    scripted->Delivery().Start(frame, kFrameInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->Delivery().RoundsDone() > 0; }, kWait.count()));
    // Delivery is stopped once a round is done, so the picture is judged while no new frames are
    // being sent.
    scripted->Delivery().Stop();
    EXPECT_EQ(PictureColor(*preview), QColor(Qt::red));

    LeaveCamera();
    // Leaving the camera leads to the second call, the unsubscription, but not necessarily at
    // once, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->LiveCalls().size() == 2; }, kWait.count()));
    const std::vector<PreviewServerManager::LiveCall> calls = scripted->LiveCalls();
    EXPECT_TRUE(calls[0].Subscribe);
    EXPECT_EQ(calls[0].Camera, kPreviewCamera);
    EXPECT_EQ(calls[0].Buffer, nullptr);
    EXPECT_EQ(calls[0].BufferSize, 0);
    EXPECT_EQ(calls[0].Fps, 25);
    EXPECT_EQ(calls[0].Callback, &controller::Controller::OnPreviewFrame);
    EXPECT_EQ(calls[0].User, controller.get());
    EXPECT_FALSE(calls[1].Subscribe);
    EXPECT_EQ(calls[1].Camera, kPreviewCamera);
    // The callback and the user pointer must be the same in both calls, because together with the
    // camera they tell which subscription is to end.
    EXPECT_EQ(calls[1].Callback, calls[0].Callback);
    EXPECT_EQ(calls[1].User, calls[0].User);
    EXPECT_EQ(scripted->Delivery().SubscriberCount(false), 0);
}

TEST_F(ControllerMapCommandsTest, PreviewFramesWithoutAPictureAreDropped)
{
    ShowMapWithCamera();
    CameraPreview* preview = HoverCamera();
    ASSERT_NE(preview, nullptr);
    const std::vector<std::uint8_t> red = RedBgr();
    const int size = static_cast<int>(red.size());
    struct Case
    {
        const char* name;
        int width;
        int height;
        int size;
        const std::uint8_t* data;
        void* user;
        bool shown;
    };
    // The red picture last, so the rows before show that nothing came through.
    const Case cases[] = {
        {"width 0", 0, kFrameSide, size, red.data(), controller.get(), false},
        {"height 0", kFrameSide, 0, size, red.data(), controller.get(), false},
        {"size 0", kFrameSide, kFrameSide, 0, red.data(), controller.get(), false},
        {"no data", kFrameSide, kFrameSide, size, nullptr, controller.get(), false},
        {"no user", kFrameSide, kFrameSide, size, red.data(), nullptr, false},
        {"a picture", kFrameSide, kFrameSide, size, red.data(), controller.get(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The callback is called directly, as the server library would do it, and must return 0
        // even for a frame it drops. The preview is painted right afterwards, with no event loop
        // in between.
        EXPECT_EQ(controller::Controller::OnPreviewFrame(kPreviewCamera, 0.0, c.width, c.height, c.size,
                                                         FrameFormat::Bgr24, c.data, c.user),
                  0);
        EXPECT_EQ(PictureColor(*preview) == QColor(Qt::red), c.shown);
    }
}

TEST_F(ControllerMapCommandsTest, PreviewOpenAtShutDownIsUnsubscribed)
{
    auto scripted = std::make_shared<PreviewServerManager>();
    manager = scripted;
    ShowMapWithCamera();
    ASSERT_NE(HoverCamera(), nullptr);
    // The subscription has to be registered before the shutdown begins, otherwise there would be
    // nothing for it to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->LiveCalls().size() == 1; }, kWait.count()));
    ScriptedFrameDelivery::Frame frame;
    frame.Width = kFrameSide;
    frame.Height = kFrameSide;
    frame.Format = FrameFormat::Bgr24;
    frame.Data = RedBgr();
    scripted->Delivery().Start(frame, kFrameInterval);
    // Kept because the controller pointer is null after Stop. The address is compared and not
    // followed.
    void* const user = controller.get();

    // Frames are still being delivered while the controller is destroyed. Its subscription carries
    // its own address, so it must be ended before the object goes, or a later frame would reach a
    // destroyed controller.
    Stop();

    EXPECT_EQ(scripted->Delivery().SubscriberCount(false), 0);
    const std::vector<PreviewServerManager::LiveCall> calls = scripted->LiveCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[1].Subscribe);
    EXPECT_EQ(calls[1].User, user);
    scripted->Delivery().Stop();
}

TEST_F(ControllerTest, CameraEditingNeedsALoadedMap)
{
    Start();
    QAction* camsEdit = window.findChild<QAction*>("actionCamsEdit");
    // Without a map the request to switch editing on is turned down: the action must not remain
    // checked and the scene must not enter the mode, so that the button and the view agree.
    controller->SlotEnableCamerasEditMode(true);
    EXPECT_FALSE(camsEdit->isChecked());
    EXPECT_FALSE(window.GetSceneView()->IsCamerasEditMode());
}

} // namespace
