/*
 * Exercises the manager of the camera windows against a scripted server that logs each call and
 * can hold its answers back. The manager spreads its work: clicks change the windows at once on
 * the GUI thread, archive commands and pan/tilt moves go to a worker in order, and probes and
 * polls run on a pool. The tests therefore wait for calls to appear in the log before comparing
 * them, and run events where an answer must reach a window. The fixture's helpers set up the usual
 * states: a window open, its probe answered, or its archive entered.
 */
#include "camera_windows/dialog_camera_view_manager.h"

#include "camera_windows/tests/manager_fixture.h"
#include "foundation/server_entry.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Log = std::vector<std::string>;
using Operation = ScriptedServerManager::Operation;

// The first window to enter the archive starts at the end of this range, which is why 45001 turns
// up in the expected searches.
constexpr double kArchiveFrom = 45000.0;
constexpr double kArchiveTo = 45001.0;

// The calls that may wait on a server, which the manager's worker makes; the
// GUI thread's go on meanwhile, so only each side's own order is fixed.
Log Side(const Log& calls, bool worker)
{
    // Finding the name at position 0 tests for a prefix, and the space after each name keeps a
    // longer name from matching. SetPlayPaused is not in the list, so it is compared in the order
    // of the other side, in the expected calls and in the log alike.
    const auto onWorker = [](const std::string& call) {
        for (const char* name : {"ArchOpen ", "ArchGetInfo ", "SetPlayDirection ", "ArchFindData "})
            if (call.rfind(name, 0) == 0)
                return true;
        return false;
    };
    Log side;
    for (const std::string& call : calls)
        if (onWorker(call) == worker)
            side.push_back(call);
    return side;
}

class DialogCameraViewManagerTest : public ManagerFixture
{
protected:
    void SetUp() override { server_->SetArchiveInfo(0, kArchiveFrom, kArchiveTo); }

    // Toggles; a new window's pan/tilt probe is waited for, so it stays out of later call logs.
    void Open(int camera)
    {
        // Read before the toggle, which may close the window or restore a minimised one. Neither
        // is waited on here for a probe.
        const bool opens = Window(camera) == nullptr;
        const int probes = server_->CallCount(Operation::CamTele);
        ASSERT_EQ(manager_->ToggleCameraWindow(camera, nullptr), 0);
        if (opens) {
            ASSERT_TRUE(server_->WaitForCalls(Operation::CamTele, probes + 1, kWait));
        }
    }

    // Opens the camera's window and waits until its pan/tilt probe's answer
    // has reached it.
    void OpenProbed(int camera)
    {
        // Held before the window opens, so the answer cannot pass before the connection below is
        // made.
        server_->HoldTeleCalls(true);
        Open(camera);
        ASSERT_NE(Window(camera), nullptr);
        // Queued after the window's own slot, as the answer comes from the pool.
        bool answered = false;
        // Declared after the flag, so it is destroyed first, and the connection that writes to the
        // flag ends with it.
        QObject receiver;
        QObject::connect(Window(camera), &DialogCameraView::SignalEnableTelemetry, &receiver,
                         [&answered] { answered = true; });
        server_->HoldTeleCalls(false);
        ASSERT_TRUE(ProcessUntil([&] { return answered; }));
    }

    // Processes events until the call log holds `count` calls: archive
    // commands run on the manager's worker.
    bool WaitForLog(std::size_t count)
    {
        // Satisfied by more calls as well; the callers compare the contents afterwards.
        return ProcessUntil([&] { return server_->CallLog().size() >= count; });
    }

    // Into the archive by the switch, once the archive has been opened.
    void EnterArchive(int camera)
    {
        // For the first window in the archive only: one that joins others there makes no search,
        // so this wait would run out.
        const int searches = server_->CallCount(Operation::ArchFindData);
        Click(camera, "buttonArchiveSwitch");
        ASSERT_TRUE(server_->WaitForCalls(Operation::ArchFindData, searches + 1, kWait));
        // The call is logged before its result is back on the GUI thread, so the place is awaited
        // separately.
        ASSERT_TRUE(ProcessUntil([&] { return manager_->GetArchiveCurrent() != 0.0; }));
    }

    // Without a window it gives (-1, -1), so a comparison fails with readable values and nothing
    // null is used.
    static QPoint Position(int camera)
    {
        DialogCameraView* view = Window(camera);
        return view ? view->pos() : QPoint(-1, -1);
    }
};

TEST_F(DialogCameraViewManagerTest, NewWindowsTakeTheLeastUsedPlaceUntilAllAreClosed)
{
    // The fifth window finds each of the four places used once, and the tie goes to the first
    // again.
    const QPoint expected[] = {{160, 0}, {160, 640}, {1520, 0}, {1520, 640}, {160, 0}};
    for (int camera = 1; camera <= 5; ++camera) {
        Open(camera);
        EXPECT_EQ(Position(camera), expected[camera - 1]) << camera;
        EXPECT_EQ(Window(camera)->width(), DialogCameraViewManager::kDefaultWindowWidth);
    }
    manager_->CloseAllWindows();
    EXPECT_TRUE(manager_->GetOpenCameras().empty());
    // Camera 7 has not been opened before, so it has no remembered position and shows that the
    // counting began anew.
    Open(7);
    EXPECT_EQ(Position(7), QPoint(160, 0));
}

TEST_F(DialogCameraViewManagerTest, StoredGeometryIsUsedUnlessItsSizeIsNotPositive)
{
    struct Case
    {
        CameraWindowSettings stored;
        QPoint position;
        int width;
    };
    // One side that is not positive discards the whole geometry: with 320 x -5 the good position
    // 50, 60 and the width 320 are given up too, for the first place and the default width 400.
    // Rotation and mirroring are still taken over in each case.
    const Case cases[] = {
        {{3, 50, 60, 320, 240, 1, 1, 0}, {50, 60}, 320},
        {{3, 50, 60, 0, 240, 0, 0, 0}, {160, 0}, 400},
        {{3, 50, 60, 320, -5, 0, 0, 0}, {160, 0}, 400},
    };
    for (const Case& c : cases) {
        manager_->SetCameraWindowSettings({c.stored});
        Open(3);
        EXPECT_EQ(Position(3), c.position) << c.stored.Width << "x" << c.stored.Height;
        EXPECT_EQ(Window(3)->width(), c.width);
        const auto settings = manager_->GetCameraWindowSettings();
        ASSERT_EQ(settings.size(), 1U);
        EXPECT_EQ(settings[0].Rotate, c.stored.Rotate);
        EXPECT_EQ(settings[0].MirrorH, c.stored.MirrorH);
        manager_->CloseAllWindows();
    }
}

TEST_F(DialogCameraViewManagerTest, ToggleClosesWithoutClosingSignalAndReopensWhereTheWindowWas)
{
    Open(4);
    QPointer<DialogCameraView> view = Window(4);
    view->move(300, 200);
    QSignalSpy closing(view.data(), &DialogCameraView::SignalClosing);
    server_->ClearCallLog();

    // The window is open, so this toggle closes it.
    Open(4);
    EXPECT_EQ(Window(4), nullptr);
    EXPECT_EQ(closing.count(), 0);
    // Both subscriptions are ended even though the window only ever showed live pictures.
    EXPECT_EQ(server_->CallLog(), (Log {"UnsubscribeArchive 4", "UnsubscribeLive 4"}));
    EXPECT_TRUE(manager_->GetOpenCameras().empty());
    // The manager forgets the window at once, but the object goes later, with its deferred delete.
    FlushDeletes();
    EXPECT_TRUE(view.isNull());

    Open(4);
    EXPECT_EQ(Position(4), QPoint(300, 200));
}

TEST_F(DialogCameraViewManagerTest, ToggleRestoresAMinimisedWindowAndShowNeverCloses)
{
    Open(2);
    DialogCameraView* view = Window(2);
    view->setWindowState(Qt::WindowMinimized);
    // The same toggle that closes a visible window brings a minimised one back, and it stays the
    // same object.
    Open(2);
    EXPECT_FALSE(view->windowState().testFlag(Qt::WindowMinimized));
    EXPECT_EQ(Window(2), view);

    server_->ClearCallLog();
    // Showing an open window must not subscribe again, so the log stays empty.
    manager_->ShowCameraWindow(2, nullptr);
    EXPECT_EQ(Window(2), view);
    EXPECT_TRUE(server_->CallLog().empty());
}

TEST_F(DialogCameraViewManagerTest, CloseButtonUnsubscribesStoresGeometryAndDeletesAfterTheCloseHandling)
{
    Open(6);
    QPointer<DialogCameraView> view = Window(6);
    view->move(210, 120);
    server_->ClearCallLog();

    view->close();
    // The window's own close handling has just returned, so it must still exist here although the
    // manager no longer lists it.
    EXPECT_FALSE(view.isNull());
    EXPECT_EQ(Window(6), nullptr);
    EXPECT_EQ(server_->CallLog(), (Log {"UnsubscribeArchive 6", "UnsubscribeLive 6"}));
    EXPECT_TRUE(manager_->GetOpenCameras().empty());
    const auto settings = manager_->GetCameraWindowSettings();
    ASSERT_EQ(settings.size(), 1U);
    EXPECT_EQ(QPoint(settings[0].X, settings[0].Y), QPoint(210, 120));
    FlushDeletes();
    EXPECT_TRUE(view.isNull());
}

TEST_F(DialogCameraViewManagerTest, ArchiveSwitchesAndCommandsMakeTheTabledCalls)
{
    Open(5);
    Open(6);
    struct Step
    {
        int camera;
        const char* button;
        Log calls;
        int mode5;
        int mode6;
        bool pollsRange = false;
    };
    // The steps build on each other. Camera 5 enters and stops at the archive's end, then plays
    // forward. Camera 6 joins the running playback: it changes its subscriptions and takes over
    // the forward mode, without pausing or searching. Its backward button then turns both windows
    // round, and the pause of camera 5 halts both. When camera 5 goes back to live, camera 6 stays
    // paused in the archive.
    const Step steps[] = {
        {5,
         "buttonArchiveSwitch",
         {"UnsubscribeArchive 5", "UnsubscribeLive 5", "SetPlayPaused 1", "SubscribeArchive 5", "UnsubscribeLive 5",
          "ArchOpen 0 1", "ArchGetInfo 0", "SetPlayDirection 0", "ArchFindData 0 45001 0"},
         window_mode::kArchivePaused,
         window_mode::kLive},
        {5,
         "buttonArchiveForward",
         {"SetPlayPaused 1", "ArchFindData 0 45001 1", "SetPlayDirection 1", "SetPlayPaused 0"},
         window_mode::kArchiveForward,
         window_mode::kLive},
        {6,
         "buttonArchiveSwitch",
         {"UnsubscribeArchive 6", "UnsubscribeLive 6", "SubscribeArchive 6", "UnsubscribeLive 6"},
         window_mode::kArchiveForward,
         window_mode::kArchiveForward,
         true},
        {6,
         "buttonArchiveBackward",
         {"SetPlayPaused 1", "ArchFindData 0 45001 0", "SetPlayDirection 0", "SetPlayPaused 0"},
         window_mode::kArchiveBackward,
         window_mode::kArchiveBackward},
        {5, "buttonArchivePause", {"SetPlayPaused 1"}, window_mode::kArchivePaused, window_mode::kArchivePaused},
        {5,
         "buttonArchiveSwitch",
         {"UnsubscribeArchive 5", "UnsubscribeLive 5", "UnsubscribeArchive 5", "SubscribeLive 5 25"},
         window_mode::kLive,
         window_mode::kArchivePaused},
    };
    for (const Step& step : steps) {
        server_->ClearCallLog();
        // Read before the click, so that the wait below is for the range poll this click causes.
        const int rangeReads = server_->CallCount(Operation::ArchGetInfo);
        Click(step.camera, step.button);
        // A joining window adds one range read to the tabled calls. Its position in the log is not
        // fixed, so it is awaited and then taken out before comparing.
        ASSERT_TRUE(WaitForLog(step.calls.size() + (step.pollsRange ? 1 : 0))) << step.button;
        Log calls = server_->CallLog();
        if (step.pollsRange) {
            // The joining window's one range poll runs on the pool.
            ASSERT_TRUE(server_->WaitForCalls(Operation::ArchGetInfo, rangeReads + 1, kWait));
            calls = server_->CallLog();
            calls.erase(std::remove(calls.begin(), calls.end(), "ArchGetInfo 0"), calls.end());
        }
        // Lets whatever the commands queued for the windows arrive before the modes are compared.
        QApplication::processEvents();
        EXPECT_EQ(Side(calls, true), Side(step.calls, true)) << step.camera << " " << step.button;
        EXPECT_EQ(Side(calls, false), Side(step.calls, false)) << step.camera << " " << step.button;
        EXPECT_EQ(Window(5)->GetMode(), step.mode5) << step.button;
        EXPECT_EQ(Window(6)->GetMode(), step.mode6) << step.button;
    }
}

TEST_F(DialogCameraViewManagerTest, StartingWithoutAUsableRangeStillPauses)
{
    // With the range read failing there is no end to search from, so the expected calls stop after
    // ArchGetInfo, without a direction or a search.
    server_->SetArchiveInfo(-1, 0.0, 0.0);
    Open(5);
    server_->ClearCallLog();
    Click(5, "buttonArchiveSwitch");
    const Log calls {"UnsubscribeArchive 5", "UnsubscribeLive 5", "SetPlayPaused 1", "SubscribeArchive 5",
                     "UnsubscribeLive 5",    "ArchOpen 0 1",      "ArchGetInfo 0"};
    ASSERT_TRUE(WaitForLog(calls.size()));
    EXPECT_EQ(Side(server_->CallLog(), true), Side(calls, true));
    EXPECT_EQ(Side(server_->CallLog(), false), Side(calls, false));
    EXPECT_EQ(Window(5)->GetMode(), window_mode::kArchivePaused);
}

TEST_F(DialogCameraViewManagerTest, JoiningWindowPollsTheRangeOnce)
{
    Open(5);
    Open(6);
    Click(5, "buttonArchiveSwitch");
    QObject receiver;
    std::vector<double> range;
    // Queued to an object of the GUI thread, so the vector is written there, whichever thread
    // sends the signal. It arrives only while events are run.
    QObject::connect(
        manager_.get(), &DialogCameraViewManager::SignalNewArchiveInfo, &receiver,
        [&range](double from, double to) {
            range = {from, to};
        },
        Qt::QueuedConnection);
    Click(6, "buttonArchiveSwitch");
    ASSERT_TRUE(ProcessUntil([&] { return !range.empty(); }));
    EXPECT_EQ(range, (std::vector<double> {kArchiveFrom, kArchiveTo}));
}

TEST_F(DialogCameraViewManagerTest, SeekPausesEveryArchiveWindowAndMovesTheCurrentTime)
{
    Open(5);
    Open(6);
    EnterArchive(5);
    Click(5, "buttonArchiveForward");
    // The play command has run to its end on the worker.
    ASSERT_TRUE(ProcessUntil([&] {
        // Entering the archive makes no "SetPlayPaused 0", so finding it last means that the play
        // command is complete and the log can be cleared without a late call slipping in.
        const Log calls = server_->CallLog();
        return !calls.empty() && calls.back() == "SetPlayPaused 0";
    }));
    server_->ClearCallLog();
    EXPECT_EQ(manager_->ArchiveSeek(45000.5, true), 0);
    ASSERT_TRUE(WaitForLog(2));
    QApplication::processEvents();
    // Both calls are made in one order, so the whole log is compared without splitting it into
    // sides.
    EXPECT_EQ(server_->CallLog(), (Log {"SetPlayPaused 1", "ArchFindData 0 45000.5 1"}));
    EXPECT_EQ(Window(5)->GetMode(), window_mode::kArchivePaused);
    EXPECT_EQ(Window(6)->GetMode(), window_mode::kLive);
    EXPECT_EQ(manager_->GetArchiveCurrent(), 45000.5);
}

TEST_F(DialogCameraViewManagerTest, CurrentTimeGoesBackToZeroOnlyWithTheLastWindow)
{
    Open(5);
    Open(6);
    EnterArchive(5);
    EXPECT_EQ(manager_->GetArchiveCurrent(), kArchiveTo);
    // The place moves as soon as the seek is asked for; the check two lines down does not wait for
    // the worker.
    manager_->ArchiveSeek(45000.5, false);
    // This closes camera 5. Camera 6 is still open, though only live, and that is enough to keep
    // the place at 45000.5.
    Open(5);
    EXPECT_EQ(manager_->GetArchiveCurrent(), 45000.5);
    Click(6, "buttonArchiveSwitch");
    EXPECT_EQ(manager_->GetArchiveCurrent(), 45000.5);
    // Closes the last window, and the place falls back to 0. The next one to enter the archive
    // then starts at its end, 45001, and not at the old place.
    Open(6);
    EXPECT_EQ(manager_->GetArchiveCurrent(), 0.0);
    Open(7);
    EnterArchive(7);
    EXPECT_EQ(manager_->GetArchiveCurrent(), kArchiveTo);
}

TEST_F(DialogCameraViewManagerTest, PolledStateHaltedPausesArchiveWindowsOnly)
{
    struct Case
    {
        int state;
        int archiveMode;
    };
    const Case cases[]
        = {{1, window_mode::kArchiveForward}, {2, window_mode::kArchiveForward}, {4, window_mode::kArchivePaused}};
    Open(5);
    Open(6);
    for (const Case& c : cases) {
        // Each pass enters the archive, plays and goes back to live at its end, so every state
        // meets the same situation.
        Click(5, "buttonArchiveSwitch");
        Click(5, "buttonArchiveForward");
        // Sent from the GUI thread, so the windows have reacted by the time it returns and no
        // events need running.
        emit manager_->SignalNewArchiveState(c.state);
        EXPECT_EQ(Window(5)->GetMode(), c.archiveMode) << c.state;
        EXPECT_EQ(Window(6)->GetMode(), window_mode::kLive) << c.state;
        Click(5, "buttonArchiveSwitch");
    }
}

TEST_F(DialogCameraViewManagerTest, StatePollRunsEverySecondOnThePool)
{
    Open(5);
    Click(5, "buttonArchiveSwitch");
    Click(5, "buttonArchiveForward");
    // Nothing in this test sends the state itself, so the pause can come only from the manager's
    // own poll reading this answer.
    server_->SetPlayModeAnswer(0, 4);
    EXPECT_TRUE(ProcessUntil([] { return Window(5)->GetMode() == window_mode::kArchivePaused; }));
}

TEST_F(DialogCameraViewManagerTest, MapLoadedPutsEveryWindowBackToLive)
{
    Open(5);
    Open(6);
    Click(5, "buttonArchiveSwitch");
    server_->ClearCallLog();
    manager_->OnMapLoaded();
    EXPECT_EQ(Window(5)->GetMode(), window_mode::kLive);
    EXPECT_EQ(Window(6)->GetMode(), window_mode::kLive);
    const Log calls = server_->CallLog();
    // Camera 6 was live already and is subscribed afresh all the same. Single calls are counted
    // because calls of the archive command may still be landing in the log.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SubscribeLive 5 25"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SubscribeLive 6 25"), 1);
}

TEST_F(DialogCameraViewManagerTest, PanTiltCodesMapToFunctions)
{
    server_->SetCamTeleResult(-3);
    struct Case
    {
        int code;
        Log calls;
        int result;
    };
    // Codes 1 to 4 become 17 to 20, 5 becomes 1 and 10 becomes 0, while 6, 9 and 11 send nothing.
    // Only code 10 hands back the server's own result, here -3; the others return 0 without
    // waiting for it.
    const Case cases[] = {
        {1, {"CamTele 9 17"}, 0},
        {2, {"CamTele 9 18"}, 0},
        {3, {"CamTele 9 19"}, 0},
        {4, {"CamTele 9 20"}, 0},
        {5, {"CamTele 9 1"}, 0},
        {6, {}, 0},
        {9, {}, 0},
        {11, {}, 0},
        {10, {"CamTele 9 0"}, -3},
    };
    for (const Case& c : cases) {
        server_->ClearCallLog();
        EXPECT_EQ(manager_->TeleCommand(9, c.code), c.result) << c.code;
        // A stop sent after it shows, once it has come, that nothing else did.
        manager_->TeleCommand(9, 5);
        // For code 3 the log must read "CamTele 9 19", then "CamTele 9 1"; for code 6 just the
        // latter. Camera 9 has no window, so no probe mixes in.
        Log expected = c.calls;
        expected.push_back("CamTele 9 1");
        ASSERT_TRUE(WaitForLog(expected.size())) << c.code;
        EXPECT_EQ(server_->CallLog(), expected) << c.code;
    }
}

TEST_F(DialogCameraViewManagerTest, PanTiltPressesReturnAtOnceAndReachTheServerInOrder)
{
    server_->SetCamTeleResult(0);
    Open(5);
    auto* telemetry = Window(5)->findChild<QPushButton*>("buttonTelemetry");
    // The button must be enabled by the probe's answer first, as otherwise its click would open no
    // panel.
    ASSERT_TRUE(ProcessUntil([&] { return telemetry->isEnabled(); }));
    telemetry->click();
    auto* panel = Window(5)->findChild<QDialog*>("DialogCameraTele");
    ASSERT_NE(panel, nullptr);
    server_->ClearCallLog();
    server_->HoldTeleCalls(true);
    const char* const pressed[] = {"buttonLeft", "buttonUp"};
    for (const char* name : pressed) {
        auto* button = panel->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }
    // The pool may probe the camera once more meanwhile (a slow start lets
    // the first periodic re-probe come before the opening one): probes aside.
    const auto moves = [&] {
        Log calls = server_->CallLog();
        calls.erase(std::remove(calls.begin(), calls.end(), "CamTele 5 0"), calls.end());
        return calls;
    };
    // Both presses came back while the server had not answered the first.
    ASSERT_TRUE(WaitUntil([&] { return server_->HeldCalls() >= 1 && moves() == Log {"CamTele 5 19"}; }, kWait));
    EXPECT_EQ(server_->HoldTimeouts(), 0);
    server_->HoldTeleCalls(false);
    // Left is 19 and up is 17, each followed by its stop, 1. A stop overtaking its move would
    // leave the camera turning.
    const Log inOrder {"CamTele 5 19", "CamTele 5 1", "CamTele 5 17", "CamTele 5 1"};
    ASSERT_TRUE(ProcessUntil([&] { return moves().size() >= inOrder.size(); }));
    EXPECT_EQ(moves(), inOrder);
    EXPECT_EQ(server_->HoldTimeouts(), 0);
}

TEST_F(DialogCameraViewManagerTest, PanTiltSpeedsGoByAxis)
{
    EXPECT_EQ(manager_->SetTeleSpeed(9, 1, 7), 0);
    EXPECT_EQ(manager_->SetTeleSpeed(9, 2, 8), 0);
    // Axis 3 is neither horizontal nor vertical. Setting it returns 0 but reaches no server
    // function, so the count below is 2, and reading it leaves the caller's -1 untouched.
    EXPECT_EQ(manager_->SetTeleSpeed(9, 3, 9), 0);
    int h = 0;
    int v = 0;
    int other = -1;
    manager_->GetTeleSpeed(9, 1, &h);
    manager_->GetTeleSpeed(9, 2, &v);
    manager_->GetTeleSpeed(9, 3, &other);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(other, -1);
    EXPECT_EQ(server_->CallCount(Operation::SetTeleSpeedH) + server_->CallCount(Operation::SetTeleSpeedV), 2);
}

TEST_F(DialogCameraViewManagerTest, ProbeEnablesThePanTiltButtonWhenAccepted)
{
    struct Case
    {
        int probeResult;
        bool enabled;
    };
    const Case cases[] = {{0, true}, {-1, false}};
    int camera = 1;
    for (const Case& c : cases) {
        server_->SetCamTeleResult(c.probeResult);
        Open(camera);
        auto* button = Window(camera)->findChild<QPushButton*>("buttonTelemetry");
        ASSERT_NE(button, nullptr);
        // Put in the state opposite to the expected one, so the wait ends only when a probe's
        // answer has set it.
        button->setEnabled(!c.enabled);
        EXPECT_TRUE(ProcessUntil([&] { return button->isEnabled() == c.enabled; })) << c.probeResult;
        ++camera;
    }
}

TEST_F(DialogCameraViewManagerTest, PanTiltIsOfferedOnlyOnceItsProbeSucceeded)
{
    server_->SetCamTeleResult(0);
    // A silent server: the probe has not answered yet.
    server_->HoldTeleCalls(true);
    Open(5);
    auto* telemetry = Window(5)->findChild<QPushButton*>("buttonTelemetry");
    ASSERT_NE(telemetry, nullptr);
    Click(5, "pushButtonToggleControls");
    QApplication::processEvents();
    EXPECT_FALSE(telemetry->isEnabled());
    // The button is visible but still disabled, so the click must open nothing.
    QTest::mouseClick(telemetry, Qt::LeftButton);
    EXPECT_EQ(Window(5)->findChild<QDialog*>("DialogCameraTele"), nullptr) << "a panel for a camera without pan/tilt";

    server_->HoldTeleCalls(false);
    EXPECT_TRUE(ProcessUntil([&] { return telemetry->isEnabled(); }));
    EXPECT_EQ(server_->HoldTimeouts(), 0);
}

TEST_F(DialogCameraViewManagerTest, DefaultSizeIsClampedToTheDesktop)
{
    // The width 5 is raised to 20. The third window stands that far from the right edge of a 1920
    // wide desktop, at 1900, where the default 400 would give 1520.
    manager_->SetDefaultWindowSize(5, 100000);
    for (int camera = 1; camera <= 3; ++camera)
        Open(camera);
    // Place 2 is measured from the default width.
    EXPECT_EQ(Position(3), QPoint(1920 - 20, 0));
}

TEST_F(DialogCameraViewManagerTest, ServerInfoFromAnotherThreadReachesTheTitle)
{
    // With no window open for the camera the information is refused.
    EXPECT_EQ(manager_->SetCameraServerInfo(8, {}), -1);
    Open(8);
    EXPECT_EQ(manager_->GetCamerasWithoutInfo(), std::vector<int> {8});
    CameraServerInfo info;
    info.Info = "10.0.0.1:5001";
    info.Address = "10.0.0.1";
    info.Status = 2;
    int result = 1;
    std::thread pool([&] { result = manager_->SetCameraServerInfo(8, info); });
    // Joined before the result is read, so the two threads never touch it at the same time.
    pool.join();
    EXPECT_EQ(result, 0);
    // The title changes on the GUI thread, so it is awaited with events running.
    EXPECT_TRUE(ProcessUntil([] { return Window(8)->windowTitle() == QStringLiteral("Камера 8, 10.0.0.1:5001"); }));
    EXPECT_TRUE(manager_->GetCamerasWithoutInfo().empty());
    const auto windows = manager_->GetOpenWindows();
    ASSERT_EQ(windows.size(), 1U);
    EXPECT_EQ(windows[0].Camera, 8);
    EXPECT_EQ(windows[0].Address, "10.0.0.1");
    // The information passed in named no port, so the default one is reported.
    EXPECT_EQ(windows[0].Port, ServerEntry::kDefaultPort);
    EXPECT_EQ(windows[0].Status, 2);
}

TEST_F(DialogCameraViewManagerTest, APollAnswerReadBeforeAPlayCommandIsDropped)
{
    constexpr int kHalted = 4;
    Open(5);
    EnterArchive(5);
    // The poll read "halted" before the press; its answer lands after it.
    server_->SetPlayModeAnswer(0, kHalted);
    // Keeps the second value a poll sends with its state. Sent again after the play press, that
    // value marks the answer as older than the command.
    int polledDone = -1;
    QObject receiver;
    QObject::connect(
        manager_.get(), &DialogCameraViewManager::SignalPolledArchiveState, &receiver,
        [&](int, int done) { polledDone = done; }, Qt::QueuedConnection);
    ASSERT_TRUE(ProcessUntil([&] { return polledDone >= 0; }));
    // Later polls answer nothing, so only the late answer below is seen.
    server_->SetPlayModeAnswer(-1, kHalted);
    Click(5, "buttonArchiveForward");
    // The same "halted" with a current value would pause the window; with the old one the window
    // must go on playing forward.
    emit manager_->SignalPolledArchiveState(kHalted, polledDone);
    QApplication::processEvents();
    EXPECT_EQ(Window(5)->GetMode(), window_mode::kArchiveForward);
}

TEST_F(DialogCameraViewManagerTest, ArchiveClicksReturnAtOnceAndADragSeeksOnlyItsLatestValue)
{
    Open(5);
    Open(6);
    server_->HoldArchiveCalls(true);
    Click(5, "buttonArchiveSwitch");
    // The click came back while the server had not answered.
    ASSERT_TRUE(WaitUntil([&] { return server_->HeldCalls() == 1; }, kWait));
    EXPECT_EQ(Window(5)->GetMode(), window_mode::kArchivePaused);
    Click(6, "buttonArchiveSwitch");
    Click(5, "buttonArchiveForward");
    // Both windows show the new mode although the server has not yet answered even the opening of
    // the archive.
    EXPECT_EQ(Window(5)->GetMode(), window_mode::kArchiveForward);
    EXPECT_EQ(Window(6)->GetMode(), window_mode::kArchiveForward);
    const double drag[] = {45000.2, 45000.3, 45000.4};
    for (double time : drag)
        EXPECT_EQ(manager_->ArchiveSeek(time, true), 0);
    EXPECT_EQ(Window(5)->GetMode(), window_mode::kArchivePaused);
    EXPECT_EQ(server_->HoldTimeouts(), 0);

    // Drops the calls the clicks made directly. ArchOpen is still held and enters the log once
    // released, so it heads the expected list.
    server_->ClearCallLog();
    server_->HoldArchiveCalls(false);
    // The range reads are left out: the joining window's runs on the other thread.
    const Log rest {"ArchOpen 0 1",    "SetPlayDirection 0",     "ArchFindData 0 45001 0",
                    "SetPlayPaused 1", "ArchFindData 0 45001 1", "SetPlayDirection 1",
                    "SetPlayPaused 0", "SetPlayPaused 1",        "ArchFindData 0 45000.4 1"};
    // The two extra calls are the range reads, one for entering and one for the joining window;
    // they are removed before comparing.
    ASSERT_TRUE(WaitForLog(rest.size() + 2));
    Log calls = server_->CallLog();
    calls.erase(std::remove(calls.begin(), calls.end(), "ArchGetInfo 0"), calls.end());
    EXPECT_EQ(calls, rest);
}

TEST_F(DialogCameraViewManagerTest, PanTiltIsProbedAgainWhenTheServerBecomesKnownOrConnects)
{
    struct Case
    {
        const char* name;
        std::function<void(DialogCameraViewManager&, ScriptedServerManager&, int)> serverComes;
    };
    const Case cases[] = {
        {"the server becomes known",
         [](DialogCameraViewManager& manager, ScriptedServerManager&, int camera) {
             CameraServerInfo info;
             info.Address = "10.0.0.1";
             info.Info = CameraServerInfo::AddressText(info.Address, info.Port);
             manager.SetCameraServerInfo(camera, info);
         }},
        {"the server connects",
         [](DialogCameraViewManager&, ScriptedServerManager& server, int) { server.SetCameraAvailable(true); }},
    };
    int camera = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetCameraAvailable(false);
        server_->SetCamTeleResult(-1);
        // Waits for the failed answer to arrive, so the opening probe cannot itself pick up the
        // success set below.
        OpenProbed(camera);
        auto* button = Window(camera)->findChild<QPushButton*>("buttonTelemetry");
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        server_->SetCamTeleResult(0);
        c.serverComes(*manager_, *server_, camera);
        EXPECT_TRUE(ProcessUntil([&] { return button->isEnabled(); }));
        ++camera;
    }
}

TEST_F(DialogCameraViewManagerTest, PlacesAreCountedOverTheWindowsOpenNow)
{
    Open(1);
    Open(2);
    manager_->CloseAllWindows();
    Open(1); // where it was: place 0
    // Camera 2 was stored at the second place but is closed, so that place counts as free and
    // camera 3 gets it.
    Open(3);
    EXPECT_EQ(Position(1), QPoint(160, 0));
    EXPECT_EQ(Position(3), QPoint(160, 640));
    Open(1); // closed: its place is free again
    Open(4);
    EXPECT_EQ(Position(4), QPoint(160, 0));
}

TEST_F(DialogCameraViewManagerTest, AWindowReopenedWhereItsFrameWasKeptOnTheDesktopTakesItsPlace)
{
    // The frame a window has here, from one shown at place 0.
    Open(9);
    const QSize frame = Window(9)->frameGeometry().size();
    // With no frame the stored x would be 1920 - 400 = 1520, exactly the third place, and the test
    // would show nothing.
    ASSERT_GT(frame.width(), DialogCameraViewManager::kDefaultWindowWidth) << "no frame";
    manager_->CloseAllWindows();
    // Opened at place 2, a window manager moved its frame whole onto the
    // desktop, and it was stored there.
    manager_->SetCameraWindowSettings({{5, 1920 - frame.width(), 0, 400, 300, 0, 0, 0}});
    Open(5);
    ASSERT_EQ(Position(5), QPoint(1920 - frame.width(), 0));
    // Cameras 1 and 2 fill the first two places. Camera 6 must then pass over the third, taken by
    // camera 5, and go to the fourth.
    for (int camera : {1, 2, 6})
        Open(camera);
    EXPECT_EQ(Position(1), QPoint(160, 0));
    EXPECT_EQ(Position(2), QPoint(160, 640));
    EXPECT_EQ(Position(6), QPoint(1520, 640)) << "opened on the reopened window";
}

TEST_F(DialogCameraViewManagerTest, AServerNeverLearntGivesNoAddressInTheTitle)
{
    Open(1);
    CameraServerInfo unknown;
    unknown.Info = CameraServerInfo::AddressText(unknown.Address, unknown.Port);
    // Accepted, since the window is open, but without an address it does not count as known: the
    // title keeps to the camera number alone, and the camera stays on the list of those without
    // information.
    EXPECT_EQ(manager_->SetCameraServerInfo(1, unknown), 0);
    QApplication::processEvents();
    EXPECT_EQ(Window(1)->windowTitle(), QStringLiteral("Камера 1"));
    // Still looked up by the refresh.
    EXPECT_EQ(manager_->GetCamerasWithoutInfo(), std::vector<int> {1});
}

} // namespace
