/*
 * Follows camera frames from the delivery callbacks through a window's frame bridge to the picture
 * on the GUI thread. Some tests call the callbacks directly with a chosen frame; others let the
 * scripted server stream from its own side while windows are opened, closed, switched or sought.
 * The picture is judged by its middle pixel, after posted events have been handed out. WaitUntil
 * leaves the GUI thread's events alone, while ProcessUntil runs them, so the choice between them
 * decides whether frames can reach a window during a wait.
 */
#include "camera_windows/dialog_camera_view_manager.h"

#include "camera_windows/tests/manager_fixture.h"
#include "camera_windows/widget_cam_window.h"
#include "tests/support/test_jpeg.h"

#include "foundation/format_ole_date.h"
#include "foundation/frame_bridge.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>

#include <functional>
#include <vector>

namespace {

constexpr int kCamera = 3;
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// A code no frame format has.
constexpr auto kFormatOther = static_cast<FrameFormat>(2);
constexpr std::chrono::microseconds kFastFrames {200};

// Packed blue, green, red with no padding at the row ends: 64 x 48 gives 9216 bytes, and {0, 0,
// 255} is pure red.
std::vector<std::uint8_t> RedBgr24(int width, int height)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), {0, 0, 255});
    return bytes;
}

class DialogCameraViewManagerFramesTest : public ManagerFixture
{
protected:
    // The colour a person sees in the middle of the camera's picture.
    static QColor Middle(int camera)
    {
        // A frame reaches the surface by way of a posted event, so without this the grab would
        // still show the picture before it.
        QCoreApplication::sendPostedEvents();
        auto* surface = Window(camera)->findChild<WidgetCamWindow*>("widgetVideo");
        const QImage grabbed = surface->grab().toImage();
        return grabbed.pixelColor(grabbed.width() / 2, grabbed.height() / 2);
    }

    // `size` is what the callback is told and may differ from what `data` holds, so a test can
    // announce a short frame over a full buffer. The callback must return 0 for dropped frames as
    // well. The camera's window must be open, since its bridge is the target.
    static void Frame(std::int32_t width, std::int32_t height, FrameFormat format,
                      const std::vector<std::uint8_t>& data, std::int32_t size)
    {
        EXPECT_EQ(DialogCameraViewManager::OnLiveFrame(kCamera, 45000.0, width, height, size, format, data.data(),
                                                       Window(kCamera)->FrameTarget().get()),
                  0);
    }

    // Opens the windows and streams a small picture to all of them, every
    // unsubscribe meeting a delivery round inside the frame callback.
    void StreamTo(int cameras)
    {
        // Toggling would close a window already open, so cameras 1 to `cameras` must all be closed
        // on entry.
        for (int camera = 1; camera <= cameras; ++camera)
            manager_->ToggleCameraWindow(camera, nullptr);
        server_->Delivery().SetRoundBeforeUnsubscribe(true);
        ScriptedFrameDelivery::Frame frame;
        frame.Width = kWidth;
        frame.Height = kHeight;
        frame.Format = FrameFormat::Bgr24;
        frame.Data = RedBgr24(kWidth, kHeight);
        server_->Delivery().Start(frame, kFastFrames);
        // Waiting for the count to grow past this reading, and not past zero, also holds when the
        // counter still carries rounds of an earlier stream.
        const int rounds = server_->Delivery().RoundsDone();
        ASSERT_TRUE(WaitUntil([&] { return server_->Delivery().RoundsDone() > rounds; }, kWait));
    }
};

TEST_F(DialogCameraViewManagerFramesTest, OnlyWholeFramesOfKnownFormatsReachTheWindow)
{
    const std::vector<std::uint8_t> red = RedBgr24(kWidth, kHeight);
    const std::vector<std::uint8_t> jpeg = MakeTestJpeg(kWidth, kHeight, 1);
    // As long as the real JPEG, so that nothing but the content can make it fail.
    const std::vector<std::uint8_t> garbage(jpeg.size(), 0x5a);
    // 64 * 48 * 3 = 9216: the short cases announce 9215 and 4608 bytes.
    const std::int32_t whole = kWidth * kHeight * 3;
    struct Case
    {
        const char* name;
        std::function<void()> deliver;
        bool shown;
    };
    const Case cases[] = {
        {"whole B,G,R frame", [&] { Frame(kWidth, kHeight, FrameFormat::Bgr24, red, whole); }, true},
        {"one byte short", [&] { Frame(kWidth, kHeight, FrameFormat::Bgr24, red, whole - 1); }, false},
        {"half the bytes", [&] { Frame(kWidth, kHeight, FrameFormat::Bgr24, red, whole / 2); }, false},
        {"unknown format", [&] { Frame(kWidth, kHeight, kFormatOther, red, whole); }, false},
        {"no width", [&] { Frame(0, kHeight, FrameFormat::Bgr24, red, whole); }, false},
        {"JPEG that does not load",
         [&] { Frame(kWidth, kHeight, FrameFormat::Jpeg, garbage, static_cast<std::int32_t>(garbage.size())); }, false},
    };
    // Each case gets a fresh window, closed again at its end, so a red picture from one case
    // cannot count for the next.
    for (const Case& c : cases) {
        manager_->ToggleCameraWindow(kCamera, nullptr);
        c.deliver();
        EXPECT_EQ(Middle(kCamera) == QColor(Qt::red), c.shown) << c.name;
        manager_->ToggleCameraWindow(kCamera, nullptr);
    }
}

TEST_F(DialogCameraViewManagerFramesTest, JpegFramesAreDecodedIntoTheWindow)
{
    manager_->ToggleCameraWindow(kCamera, nullptr);
    const QColor before = Middle(kCamera);
    const std::vector<std::uint8_t> jpeg = MakeTestJpeg(kWidth, kHeight, 1);
    Frame(kWidth, kHeight, FrameFormat::Jpeg, jpeg, static_cast<std::int32_t>(jpeg.size()));
    // The test picture's own colour does not matter here, only that the middle pixel changed.
    EXPECT_NE(Middle(kCamera), before);
}

TEST_F(DialogCameraViewManagerFramesTest, FramesWithoutAWindowAreDropped)
{
    const std::vector<std::uint8_t> red = RedBgr24(kWidth, kHeight);
    // Both callbacks have one signature. A null target stands for a camera without a window, and
    // dropping its frame is not reported as an error.
    for (auto* callback : {&DialogCameraViewManager::OnLiveFrame, &DialogCameraViewManager::OnArchiveFrame})
        EXPECT_EQ(callback(kCamera, 45000.0, kWidth, kHeight, static_cast<std::int32_t>(red.size()), FrameFormat::Bgr24,
                           red.data(), nullptr),
                  0);
}

TEST_F(DialogCameraViewManagerFramesTest, ClosingEverythingWhileFramesFlowNeverWaitsForTheFrameLock)
{
    const std::function<void()> closers[] = {
        [this] { manager_->CloseAllWindows(); },
        [this] { manager_.reset(); },
    };
    // The windows are closed while the stream still runs, and the stream stops only afterwards.
    // The counters are read last, when no round can change them any more.
    for (const auto& close : closers) {
        // The closer that destroys the manager leaves none behind, so a pass after it needs a new
        // one on the same server.
        if (!manager_)
            manager_ = std::make_unique<DialogCameraViewManager>(nullptr, server_);
        StreamTo(4);
        close();
        server_->Delivery().Stop();
        EXPECT_EQ(server_->Delivery().PacingTimeouts(), 0);
        // Both kinds of subscription are counted: neither may outlive its window.
        EXPECT_EQ(server_->Delivery().SubscriberCount(false), 0);
        EXPECT_EQ(server_->Delivery().SubscriberCount(true), 0);
    }
}

TEST_F(DialogCameraViewManagerFramesTest, StressOfWindowsAndArchiveWhileEightCamerasStream)
{
    constexpr int kCameras = 8;
    constexpr int kRounds = 500;
    constexpr int kCloseAllEvery = 50;
    server_->SetArchiveInfo(0, 45000.0, 45001.0);
    StreamTo(kCameras);
    // Round 0 toggles camera 1, which closes it; round 1 presses the archive switch of camera 2,
    // which is open; round 49 closes everything. Round 50 falls to camera 3, whose window is gone,
    // so it is shown again. As 3 and 8 share no factor, the toggles move through all the cameras.
    for (int i = 0; i < kRounds; ++i) {
        const int camera = i % kCameras + 1;
        if (i % kCloseAllEvery == kCloseAllEvery - 1)
            manager_->CloseAllWindows();
        else if (i % 3 == 0)
            manager_->ToggleCameraWindow(camera, nullptr);
        else if (Window(camera))
            Click(camera, "buttonArchiveSwitch");
        else
            manager_->ShowCameraWindow(camera, nullptr);
        // Lets queued frames and answers land between the steps, so each step meets windows in a
        // different state.
        QApplication::processEvents();
    }
    manager_->CloseAllWindows();
    server_->Delivery().Stop();
    EXPECT_EQ(server_->Delivery().PacingTimeouts(), 0);
    EXPECT_EQ(server_->Delivery().SubscriberCount(false), 0);
    EXPECT_EQ(server_->Delivery().SubscriberCount(true), 0);
}

// Counts the events the GUI thread is handed: queued signals and bridge wakes.
class EventCount : public QObject
{
public:
    int Events = 0;

protected:
    // Installed on the application object, it sees an event before the receiver does. Returning
    // false lets each one go on to its receiver.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall || event->type() >= QEvent::User)
            ++Events;
        return false;
    }
};

// One frame carries both times, so a test can give them different values and tell which of them a
// window or the manager took.
ScriptedFrameDelivery::Frame RedFrame(double time, double archiveTime = 0.0)
{
    ScriptedFrameDelivery::Frame frame;
    frame.Width = kWidth;
    frame.Height = kHeight;
    frame.Format = FrameFormat::Bgr24;
    frame.Data = RedBgr24(kWidth, kHeight);
    frame.Time = time;
    frame.ArchiveTime = archiveTime;
    return frame;
}

TEST_F(DialogCameraViewManagerFramesTest, ALiveFrameDuringTheSwitchBackLeavesTheArchivePlaceAlone)
{
    constexpr double kKept = 45000.5;
    // Past the archive's end at 45001, so a live time taken for the archive place could not be
    // mistaken for the kept one.
    constexpr double kLiveNow = 45002.0;
    server_->SetArchiveInfo(0, 45000.0, 45001.0);
    manager_->ToggleCameraWindow(kCamera, nullptr);
    // The opening probe answered, so the hold below meets the press alone.
    ASSERT_TRUE(ProcessUntil([] { return Window(kCamera)->findChild<QPushButton*>("buttonTelemetry")->isEnabled(); }));
    Click(kCamera, "buttonArchiveSwitch");
    manager_->ArchiveSeek(kKept, true);
    // The first search comes from entering the archive, the second from the seek. Waiting for both
    // puts the seek behind us before any frame flows.
    ASSERT_TRUE(server_->WaitForCalls(ScriptedServerManager::Operation::ArchFindData, 2, kWait));
    // The live frame comes while the window still says "archive".
    server_->Delivery().SetRoundAfterSubscribe(true);
    server_->Delivery().Start(RedFrame(kLiveNow, kKept), kFastFrames);
    Click(kCamera, "buttonArchiveSwitch");
    ASSERT_TRUE(ProcessUntil([] { return Middle(kCamera) == QColor(Qt::red); }));
    // Once the stream has stopped, the events still queued are run, so a late frame has had its
    // chance to move the place before the checks.
    server_->Delivery().Stop();
    QApplication::processEvents();
    EXPECT_EQ(Window(kCamera)->GetMode(), window_mode::kLive);
    EXPECT_EQ(manager_->GetArchiveCurrent(), kKept);
}

TEST_F(DialogCameraViewManagerFramesTest, ArchiveFramesMoveThePlaceAndTheWindowsTime)
{
    constexpr double kRecorded = 45000.75;
    server_->SetArchiveInfo(0, 45000.0, 45001.0);
    manager_->ToggleCameraWindow(kCamera, nullptr);
    // The opening probe answered, so the hold below meets the press alone.
    ASSERT_TRUE(ProcessUntil([] { return Window(kCamera)->findChild<QPushButton*>("buttonTelemetry")->isEnabled(); }));
    Click(kCamera, "buttonArchiveSwitch");
    // The search made on entering the archive is asked for before the frames start, so that the
    // place they bring comes after it.
    ASSERT_TRUE(server_->WaitForCalls(ScriptedServerManager::Operation::ArchFindData, 1, kWait));
    server_->Delivery().Start(RedFrame(45002.0, kRecorded), kFastFrames);
    auto* label = Window(kCamera)->findChild<QLabel*>("labelCurrent");
    // The manager's place and the window's label are both awaited. Every frame carries the same
    // recorded time, so once both agree they stay so. The live time 45002.0 differs, which shows
    // that the archive time was used.
    EXPECT_TRUE(ProcessUntil([&] {
        return manager_->GetArchiveCurrent() == kRecorded
               && label->text() == time_conversions::FormatOleDate(kRecorded);
    }));
    server_->Delivery().Stop();
}

TEST_F(DialogCameraViewManagerFramesTest, AFrameForAWindowAlreadyClosedIsDropped)
{
    manager_->ToggleCameraWindow(kCamera, nullptr);
    // Becomes null if the surface is deleted, which the check further down uses to make sure that
    // the closed picture can still be grabbed.
    const QPointer<WidgetCamWindow> closedSurface = Window(kCamera)->findChild<WidgetCamWindow*>("widgetVideo");
    // A plain pointer keeps nothing alive, so the late frame has to be sent before the closed
    // window is deleted.
    FrameBridge* closed = Window(kCamera)->FrameTarget().get();
    // The first toggle closes the window and the second opens another for the same camera. The
    // camera number is then the same for both, and only the bridge tells the old window from the
    // new one.
    manager_->ToggleCameraWindow(kCamera, nullptr);
    manager_->ToggleCameraWindow(kCamera, nullptr);
    const QColor before = Middle(kCamera);
    // Late, to the closed window's bridge (the window is not deleted yet).
    const std::vector<std::uint8_t> red = RedBgr24(kWidth, kHeight);
    DialogCameraViewManager::OnLiveFrame(kCamera, 45000.0, kWidth, kHeight, static_cast<std::int32_t>(red.size()),
                                         FrameFormat::Bgr24, red.data(), closed);
    QApplication::processEvents();
    ASSERT_FALSE(closedSurface.isNull());
    const QImage closedPicture = closedSurface->grab().toImage();
    EXPECT_NE(closedPicture.pixelColor(closedPicture.width() / 2, closedPicture.height() / 2), QColor(Qt::red));
    EXPECT_EQ(Middle(kCamera), before);
    EXPECT_NE(Middle(kCamera), QColor(Qt::red));
}

TEST_F(DialogCameraViewManagerFramesTest, APictureDeliveredBeforeASeekHasRunDoesNotUndoIt)
{
    constexpr double kPlayedBefore = 45000.25;
    constexpr double kSought = 45000.75;
    server_->SetArchiveInfo(0, 45000.0, 45001.0);
    manager_->ToggleCameraWindow(kCamera, nullptr);
    // The opening probe answered, so the hold below meets the press alone.
    ASSERT_TRUE(ProcessUntil([] { return Window(kCamera)->findChild<QPushButton*>("buttonTelemetry")->isEnabled(); }));
    Click(kCamera, "buttonArchiveSwitch");
    Click(kCamera, "buttonArchiveForward");
    // One search for entering the archive and one for the play command.
    ASSERT_TRUE(server_->WaitForCalls(ScriptedServerManager::Operation::ArchFindData, 2, kWait));
    // A pan/tilt press to a silent server holds the worker: the seek waits behind it.
    server_->HoldTeleCalls(true);
    manager_->TeleCommand(kCamera, IDialogCameraViewManager::kTeleLeft);
    ASSERT_TRUE(WaitUntil([&] { return server_->HeldCalls() == 1; }, kWait));
    manager_->ArchiveSeek(kSought, true);
    // The play-back still runs: a picture of the old place comes meanwhile.
    const std::vector<std::uint8_t> red = RedBgr24(kWidth, kHeight);
    DialogCameraViewManager::OnArchiveFrame(kCamera, kPlayedBefore, kWidth, kHeight,
                                            static_cast<std::int32_t>(red.size()), FrameFormat::Bgr24, red.data(),
                                            Window(kCamera)->FrameTarget().get());
    // A red picture proves that the old frame reached the window, after the seek was asked for but
    // before the worker ran it.
    ASSERT_TRUE(ProcessUntil([] { return Middle(kCamera) == QColor(Qt::red); }));
    server_->HoldTeleCalls(false);
    // The third search is the seek itself, released together with the pan/tilt call. The fourth,
    // from the play command below, must start at 45000.75 and not at the 45000.25 the old picture
    // carried.
    ASSERT_TRUE(server_->WaitForCalls(ScriptedServerManager::Operation::ArchFindData, 3, kWait));
    Click(kCamera, "buttonArchiveForward");
    ASSERT_TRUE(server_->WaitForCalls(ScriptedServerManager::Operation::ArchFindData, 4, kWait));
    const ScriptedServerManager::ArchFindDataCall play = server_->ArchFindDataCalls().back();
    EXPECT_EQ(play.Time, kSought);
    EXPECT_EQ(server_->HoldTimeouts(), 0);
}

TEST_F(DialogCameraViewManagerFramesTest, ABlockedGuiThreadWithFramesFlowingKeepsItsEventQueueBounded)
{
    constexpr int kCameras = 4;
    constexpr int kRounds = 300;
    for (int camera = 1; camera <= kCameras; ++camera)
        manager_->ToggleCameraWindow(camera, nullptr);
    // Clears what opening the windows left in the queue, so that the count starts with the stream.
    QApplication::processEvents();
    EventCount count;
    qApp->installEventFilter(&count);
    server_->Delivery().Start(RedFrame(45000.0), kFastFrames);
    // The GUI thread does nothing meanwhile, as if a dialog held it.
    ASSERT_TRUE(WaitUntil([&] { return server_->Delivery().RoundsDone() >= kRounds; }, kWait));
    server_->Delivery().Stop();
    // Hands out at once all that gathered during the block, while the filter is still there to
    // count it.
    QCoreApplication::sendPostedEvents();
    qApp->removeEventFilter(&count);
    // With one event for each frame, 300 rounds to 4 windows would leave about 1200; the limit is
    // 8. Wakes therefore have to be merged while one is still pending.
    EXPECT_LE(count.Events, 2 * kCameras);
}

} // namespace
