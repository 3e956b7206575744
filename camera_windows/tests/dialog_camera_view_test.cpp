/*
 * Drives a real DialogCameraView against a mocked manager and checks what its user would see:
 * texts, button states, geometry, and the seeks it asks for. Input reaches the window along three
 * paths: clicks and key or wheel events, the window's own signals emitted from outside in place of
 * the manager, and pictures handed to its frame target. The window answers through return values
 * of manager calls, GetMode, GetWindowSettings and SignalClosing. Archive tests first switch the
 * mode, then send a date range, and where a refresh is needed call the timer's slot by name, so
 * nothing waits for a real timer.
 */
#include "camera_windows/dialog_camera_view.h"

#include "camera_windows/dialog_camera_tele.h"
#include "camera_windows/tests/mock_dialog_camera_view_manager.h"
#include "camera_windows/tests/scoped_desktop_geometry.h"
#include "camera_windows/tests/surface_pictures.h"
#include "camera_windows/widget_cam_window.h"
#include "tests/support/form_text_fit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testing::_;
using testing::DoubleEq;
using testing::NiceMock;
using testing::Return;

constexpr int kCamera = 12;
constexpr int kDefaultWidth = 400;
constexpr int kDefaultHeight = 300;
// Times are day numbers whose fraction is the time of day: the labels below show 45000.0 as
// 15.03.2023 00:00:00. The range is exactly one day, so a fraction of a day is also the fraction
// of the slider's travel.
constexpr double kArchiveFrom = 45000.0;
constexpr double kArchiveTo = 45001.0;
// One desktop starting at the origin, so the clamped positions expected below can be worked out
// from 1920 and 1040 alone.
const QRect kDesktop(0, 0, 1920, 1040);

// A window stored with these settings opens at pos with size.
struct StoredPlaceCase
{
    const char* name;
    CameraWindowSettings settings;
    QPoint pos;
    QSize size;
};

// Gives the tests a fixed desktop and a manager mock. NiceMock keeps quiet about methods without
// an expectation, but once a method has one, a call that does not match it fails the test. Views
// are locals of the tests, so they are destroyed before manager_, whose address they were given.
class DialogCameraViewTest : public testing::Test
{
protected:
    // The defaults describe a valid stored place, 400 by 316 at (50, 60), which the closing,
    // height and maximising tests expect to get back unchanged.
    std::unique_ptr<DialogCameraView> MakeView(CameraWindowSettings settings = {kCamera, 50, 60, 400, 316},
                                               bool archiveControls = true, QWidget* parent = nullptr)
    {
        // The address is that of the by-value parameter, so it is valid only while the constructor
        // runs.
        return std::make_unique<DialogCameraView>(&settings, kCamera, kDefaultWidth, kDefaultHeight, archiveControls,
                                                  &manager_, parent);
    }

    // Finds a form widget by object name and type. A miss is recorded with the name but does not
    // end the test, because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    template <typename T>
    static T* Child(DialogCameraView& view, const char* name)
    {
        T* child = view.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Into the archive through the switch, the manager answering mode.
    void EnterArchive(DialogCameraView& view, int mode)
    {
        // The click must lead to exactly one request for this camera. A second SetArchiveMode call
        // later in the test also fails unless the test adds its own expectation for it.
        EXPECT_CALL(manager_, SetArchiveMode(kCamera, true)).WillOnce(Return(mode));
        Child<QPushButton>(view, "buttonArchiveSwitch")->click();
        // The mode comes from the manager's answer, not from the click. A failed ASSERT here
        // leaves just this helper, and the calling test goes on.
        ASSERT_EQ(view.GetMode(), mode);
    }

    static void ShowPicture(DialogCameraView& view, const QSize& size)
    {
        ShowLivePicture(view, surface_pictures::Solid(size.width(), size.height(), Qt::red), 0.0);
        // grab() renders the widget synchronously, so the picture has really been painted by the
        // time the helper returns.
        Child<WidgetCamWindow>(view, "widgetVideo")->grab();
    }

    // Through the window's frame bridge, as a live frame callback hands it over.
    static void ShowLivePicture(DialogCameraView& view, const QImage& picture, double time)
    {
        WidgetCamWindow::DeliverTo(*view.FrameTarget(), picture, kCamera, WidgetCamWindow::kLivePicture, time, false);
        // Handles events still queued for the window, so callers can check the effect of the
        // picture straight away.
        QCoreApplication::sendPostedEvents();
    }

    // A delta of 120 is one notch of an ordinary mouse wheel, positive meaning away from the user.
    // The event goes to the view itself, while its global position is the top left corner of the
    // video.
    static void Wheel(DialogCameraView& view, int delta)
    {
        QWidget* video = Child<WidgetCamWindow>(view, "widgetVideo");
        const QPointF local(0, 0);
        QWheelEvent event(local, video->mapToGlobal(QPoint(0, 0)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    }

    ScopedDesktopGeometry desktop_ {kDesktop};
    NiceMock<MockDialogCameraViewManager> manager_;
};

TEST_F(DialogCameraViewTest, NewWindowShowsLiveVideoWithTheFormsTexts)
{
    auto view = MakeView();
    EXPECT_EQ(view->GetMode(), window_mode::kLive);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Камера 12"));
    // enabled is the state in live mode: the archive's play buttons stay off until the archive is
    // entered, while the switch that enters it is on.
    struct Case
    {
        const char* name;
        QString text;
        bool enabled;
    };
    const Case cases[] = {
        {"pushButtonToggleControls", QString(QChar(0x25BC)), true},
        {"pushButton_MirrorH", QString(QChar(0x21C6)), true},
        {"pushButton_MirrorV", QString(QChar(0x21C5)), true},
        {"pushButton_Rotate", QString(QChar(0x21B7)), true},
        // Offered once the pan/tilt probe has succeeded.
        {"buttonTelemetry", QStringLiteral("Телеметрия"), false},
        {"buttonArchiveSwitch", QStringLiteral("Архив"), true},
        {"buttonArchiveBackward", QStringLiteral("<"), false},
        {"buttonArchivePause", QStringLiteral("||"), false},
        {"buttonArchiveForward", QStringLiteral(">"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = Child<QPushButton>(*view, c.name);
        EXPECT_EQ(button->text(), c.text);
        EXPECT_EQ(button->isEnabled(), c.enabled);
    }
    EXPECT_FALSE(Child<QSlider>(*view, "sliderArchivePos")->isEnabled());
    // The slider has 10000 positions, 0 to 9999, which is why the seek tests divide the range by
    // 10000.
    EXPECT_EQ(Child<QSlider>(*view, "sliderArchivePos")->maximum(), 9999);
    EXPECT_TRUE(Child<QGroupBox>(*view, "groupBoxControlsTop")->isHidden());
    EXPECT_TRUE(Child<QGroupBox>(*view, "groupBoxControlsBottom")->isHidden());
}

TEST_F(DialogCameraViewTest, StoredGeometryIsPlacedWithSaneSizes)
{
    // An unusable width or height replaces both, so 0 x 240 becomes 400 x 300 and not 400 x 240.
    // Past the right or lower edge the window is pulled back until 100 pixels remain on the
    // desktop: 1920 - 100 = 1820 and 1040 - 100 = 940. Negative coordinates become 0.
    const StoredPlaceCase cases[] = {
        {"as stored", {kCamera, 50, 60, 320, 240}, {50, 60}, {320, 240}},
        {"at the origin, not centred on the parent", {kCamera, 0, 0, 320, 240}, {0, 0}, {320, 240}},
        {"no width: the default size", {kCamera, 50, 60, 0, 240}, {50, 60}, {kDefaultWidth, kDefaultHeight}},
        {"negative height: the default size", {kCamera, 50, 60, 320, -7}, {50, 60}, {kDefaultWidth, kDefaultHeight}},
        {"larger than the desktop", {kCamera, 10, 20, 5000, 3000}, {10, 20}, {1920, 1040}},
        {"right of a screen that is gone", {kCamera, 2500, 60, 320, 240}, {1820, 60}, {320, 240}},
        {"below the desktop", {kCamera, 50, 1400, 320, 240}, {50, 940}, {320, 240}},
        {"left of and above the desktop", {kCamera, -900, -300, 320, 240}, {0, 0}, {320, 240}},
    };
    // The parent lies away from the origin to expose centring: a 320 x 240 window centred on it
    // would open near (840, 680), while a stored (0, 0) has to be taken as a real place.
    QWidget parent;
    parent.setGeometry(600, 500, 800, 600);
    parent.show();
    for (const StoredPlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = MakeView(c.settings, true, &parent);
        view->show();
        EXPECT_EQ(view->pos(), c.pos);
        EXPECT_EQ(view->size(), c.size);
    }
}

TEST_F(DialogCameraViewTest, ARememberedPlaceOnAnyScreenIsKept)
{
    // Two monitors side by side: the primary one with a task bar along its
    // foot, a smaller one to its right.
    const ScopedDesktopGeometry screens({QRect(0, 0, 1600, 1160), QRect(1600, 0, 1280, 1024)});
    // A place that touches a screen is kept, even across the border at x = 1600. Size is limited
    // by the screen the window lies on, here 1280 x 1024. A place on neither screen is pulled back
    // to the primary one, leaving 100 pixels: 3000 becomes 1600 - 100 = 1500, and 1180 becomes
    // 1160 - 100 = 1060.
    const StoredPlaceCase cases[] = {
        {"on the primary screen", {kCamera, 100, 80, 320, 240}, {100, 80}, {320, 240}},
        {"on the second screen", {kCamera, 2000, 100, 320, 240}, {2000, 100}, {320, 240}},
        {"straddling the two", {kCamera, 1550, 300, 320, 240}, {1550, 300}, {320, 240}},
        {"larger than its screen", {kCamera, 1700, 50, 2000, 1500}, {1700, 50}, {1280, 1024}},
        {"right of the second screen", {kCamera, 3000, 100, 320, 240}, {1500, 100}, {320, 240}},
        {"below the second screen", {kCamera, 2000, 1100, 320, 240}, {1500, 1060}, {320, 240}},
        {"under the task bar", {kCamera, 100, 1180, 320, 240}, {100, 1060}, {320, 240}},
    };
    for (const StoredPlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = MakeView(c.settings);
        view->show();
        EXPECT_EQ(view->pos(), c.pos);
        EXPECT_EQ(view->size(), c.size);
        // The settings handed out carry the corrected position, so a place that is gone is not
        // stored again.
        EXPECT_EQ(view->GetWindowSettings().X, c.pos.x());
    }
}

TEST_F(DialogCameraViewTest, ModesSetTheArchiveControls)
{
    // state is what the signal carries and mode what the window should then report. enabled covers
    // the slider and the pause button, and the last four are checked states.
    struct Case
    {
        const char* name;
        int state;
        int mode;
        bool enabled;
        bool backward;
        bool pause;
        bool forward;
        bool archive;
    };
    // Every case starts in forward play, which is why the unknown state 7 expects mode 1 with the
    // forward button still checked.
    const Case cases[] = {
        {"forward", 1, 1, true, false, false, true, true},
        {"backward", 2, 2, true, true, false, false, true},
        {"paused", 3, 3, true, false, true, false, true},
        {"live", 4, 4, false, false, false, false, false},
        {"unknown: nothing changes", 7, 1, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = MakeView();
        EnterArchive(*view, window_mode::kArchiveForward);
        // For the live state the switch must become unchecked without asking the manager again:
        // EnterArchive's expectation turns a further SetArchiveMode call into a failure.
        emit view->SignalNewArchiveState(c.state);
        EXPECT_EQ(view->GetMode(), c.mode);
        EXPECT_EQ(Child<QSlider>(*view, "sliderArchivePos")->isEnabled(), c.enabled);
        EXPECT_EQ(Child<QPushButton>(*view, "buttonArchivePause")->isEnabled(), c.enabled);
        EXPECT_EQ(Child<QPushButton>(*view, "buttonArchiveBackward")->isChecked(), c.backward);
        EXPECT_EQ(Child<QPushButton>(*view, "buttonArchivePause")->isChecked(), c.pause);
        EXPECT_EQ(Child<QPushButton>(*view, "buttonArchiveForward")->isChecked(), c.forward);
        EXPECT_EQ(Child<QPushButton>(*view, "buttonArchiveSwitch")->isChecked(), c.archive);
        EXPECT_TRUE(Child<QPushButton>(*view, "buttonArchiveSwitch")->isEnabled());
    }
}

// Only the switch leads from live mode into the archive. A state that arrives while the window is
// live must not pull it in.
TEST_F(DialogCameraViewTest, ALiveWindowIgnoresArchiveStates)
{
    auto view = MakeView();
    emit view->SignalNewArchiveState(window_mode::kArchivePaused);
    EXPECT_EQ(view->GetMode(), window_mode::kLive);
    EXPECT_FALSE(Child<QPushButton>(*view, "buttonArchivePause")->isChecked());
}

// Walks through the modes in one window, since each button has to work from the mode the previous
// one left. The last click finds the switch checked, so it asks for false and returns to live.
TEST_F(DialogCameraViewTest, PlayButtonsTakeTheManagersAnswer)
{
    auto view = MakeView();
    EnterArchive(*view, window_mode::kArchivePaused);
    EXPECT_CALL(manager_, ArchivePlayForward(kCamera)).WillOnce(Return(window_mode::kArchiveForward));
    Child<QPushButton>(*view, "buttonArchiveForward")->click();
    EXPECT_EQ(view->GetMode(), window_mode::kArchiveForward);
    EXPECT_CALL(manager_, ArchivePlayBackward(kCamera)).WillOnce(Return(window_mode::kArchiveBackward));
    Child<QPushButton>(*view, "buttonArchiveBackward")->click();
    EXPECT_EQ(view->GetMode(), window_mode::kArchiveBackward);
    EXPECT_CALL(manager_, ArchivePause(kCamera)).WillOnce(Return(window_mode::kArchivePaused));
    Child<QPushButton>(*view, "buttonArchivePause")->click();
    EXPECT_EQ(view->GetMode(), window_mode::kArchivePaused);
    EXPECT_CALL(manager_, SetArchiveMode(kCamera, false)).WillOnce(Return(window_mode::kLive));
    Child<QPushButton>(*view, "buttonArchiveSwitch")->click();
    EXPECT_EQ(view->GetMode(), window_mode::kLive);
}

TEST_F(DialogCameraViewTest, DatesTimerMovesTheHandleToTheCurrentTimeWithoutAValueChange)
{
    auto view = MakeView();
    EnterArchive(*view, window_mode::kArchiveForward);
    emit view->SignalNewArchiveDates(kArchiveFrom, kArchiveTo);
    emit view->SignalNewArchiveCurrent(kArchiveFrom + 0.5);
    auto* slider = Child<QSlider>(*view, "sliderArchivePos");
    // Created after the window has been set up, so it counts just what the timer's slot causes.
    QSignalSpy valueChanged(slider, &QSlider::valueChanged);
    EXPECT_CALL(manager_, ArchiveSeek(_, _)).Times(0);

    // Calls the slot by name through the meta-object system. The ASSERT also catches a slot that
    // was renamed, which the compiler would not notice in a string.
    ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), "SlotOnTimerUpdateDates"));
    // Half of the slider's maximum is 4999.5, cut to 4999. Position and value must both move, yet
    // without valueChanged, because a changed value is how a user's move is recognised and would
    // turn each refresh into a seek.
    EXPECT_EQ(slider->sliderPosition(), 4999);
    EXPECT_EQ(slider->value(), 4999);
    EXPECT_EQ(valueChanged.count(), 0);
    EXPECT_EQ(Child<QLabel>(*view, "labelArchiveFrom")->text(), QStringLiteral("15.03.2023 00:00:00"));
    EXPECT_EQ(Child<QLabel>(*view, "labelCurrent")->text(), QStringLiteral("15.03.2023 12:00:00"));
    EXPECT_EQ(Child<QLabel>(*view, "labelArchiveTo")->text(), QStringLiteral("16.03.2023 00:00:00"));
}

TEST_F(DialogCameraViewTest, TheCaptionShowsTheNewModeAtOnce)
{
    auto view = MakeView();
    auto* video = Child<WidgetCamWindow>(*view, "widgetVideo");
    ShowLivePicture(*view, surface_pictures::Solid(640, 480, Qt::darkBlue), kArchiveTo);
    const QImage live = video->grab().toImage();
    EnterArchive(*view, window_mode::kArchivePaused);
    // No new picture has come: the last live one now says "archive, paused".
    const QImage archive = video->grab().toImage();
    const QRect caption(0, 0, video->width(), 20);
    EXPECT_NE(live.copy(caption), archive.copy(caption));
    // A strip of the same height 40 pixels lower must be identical, which shows that the old
    // picture was kept and just its caption was redrawn.
    EXPECT_EQ(live.copy(caption.translated(0, 40)), archive.copy(caption.translated(0, 40)));
}

TEST_F(DialogCameraViewTest, DatesInLiveModeShowTheLiveTimeOnly)
{
    auto view = MakeView();
    emit view->SignalNewArchiveDates(kArchiveFrom, kArchiveTo);
    // The current label follows the picture's own time: a quarter of a day after 16.03.2023
    // 00:00:00 is 06:00:00. The range sent before it stays out of the other two labels.
    ShowLivePicture(*view, surface_pictures::Solid(8, 6, Qt::red), kArchiveTo + 0.25);
    ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), "SlotOnTimerUpdateDates"));
    EXPECT_EQ(Child<QLabel>(*view, "labelCurrent")->text(), QStringLiteral("16.03.2023 06:00:00"));
    EXPECT_TRUE(Child<QLabel>(*view, "labelArchiveFrom")->text().isEmpty());
    EXPECT_TRUE(Child<QLabel>(*view, "labelArchiveTo")->text().isEmpty());
}

TEST_F(DialogCameraViewTest, AReversedRangeIsNotStored)
{
    auto view = MakeView();
    EnterArchive(*view, window_mode::kArchivePaused);
    // The start is later than the end here. The window is in archive mode, so a stored range would
    // show in the labels, and empty text means it was dropped.
    emit view->SignalNewArchiveDates(kArchiveTo, kArchiveFrom);
    ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), "SlotOnTimerUpdateDates"));
    EXPECT_TRUE(Child<QLabel>(*view, "labelArchiveFrom")->text().isEmpty());
}

TEST_F(DialogCameraViewTest, SliderSeeksInTheDirectionItMoves)
{
    struct Step
    {
        const char* name;
        int pos;
        bool forward;
    };
    // Order matters, as direction is judged against the previous step: 5000 after 0 is forward,
    // 4000 after 5000 is backward. The ends override this, because there is nothing left to play
    // beyond them. Neighbouring positions must differ, since QSlider reports no change when set to
    // the value it already has.
    const Step steps[] = {
        {"the right end: backward from the end", 9999, false},
        {"the left end: forward from the start", 0, true},
        {"right of the last: forward", 5000, true},
        {"left of the last: backward", 4000, false},
        {"the right end from the left: still backward", 9999, false},
    };
    auto view = MakeView();
    EnterArchive(*view, window_mode::kArchivePaused);
    emit view->SignalNewArchiveDates(kArchiveFrom, kArchiveTo);
    auto* slider = Child<QSlider>(*view, "sliderArchivePos");
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Position 9999 gives 45000.9999, one step short of the range's end, and position 0 gives
        // its very start.
        const double time = (kArchiveTo - kArchiveFrom) / 10000 * s.pos + kArchiveFrom;
        EXPECT_CALL(manager_, ArchiveSeek(DoubleEq(time), s.forward));
        slider->setValue(s.pos);
        // Checks and drops the expectation inside the loop, so a missing seek is reported under
        // the name of its own step.
        testing::Mock::VerifyAndClearExpectations(&manager_);
    }
}

TEST_F(DialogCameraViewTest, AClickOnTheGroovePagesFromTheDrawnHandleInTheClicksDirection)
{
    constexpr int kNoSeek = -1;
    // Nine tenths of 9999 is 8999.1, cut to 8999.
    constexpr int kDrawn = 8999;
    constexpr int kPageStep = 100;
    struct Click
    {
        const char* name;
        int earlierSeek;
        bool rightOfHandle;
        int pos;
        bool forward;
    };
    // The last two cases separate the drawn handle from the last seek. After a seek to 9900, a
    // click right of the handle lands on 9099: less than 9900, yet forward, because it is right of
    // 8999. After a seek to 500, 8899 is backward for the same reason.
    const Click clicks[] = {
        {"right after opening, right of the handle: forward", kNoSeek, true, kDrawn + kPageStep, true},
        {"right after opening, left of the handle: backward", kNoSeek, false, kDrawn - kPageStep, false},
        {"after a seek past the handle, right of it: forward", 9900, true, kDrawn + kPageStep, true},
        {"after a seek short of the handle, left of it: backward", 500, false, kDrawn - kPageStep, false},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        auto view = MakeView();
        // The slider sits among controls that start hidden. They are opened and the window shown
        // first, so the slider has a real size for the click position computed below.
        Child<QPushButton>(*view, "pushButtonToggleControls")->click();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        EnterArchive(*view, window_mode::kArchiveForward);
        emit view->SignalNewArchiveDates(kArchiveFrom, kArchiveTo);
        auto* slider = Child<QSlider>(*view, "sliderArchivePos");
        if (c.earlierSeek != kNoSeek)
            slider->setValue(c.earlierSeek);
        // The play-back has gone on since: the timer draws the handle at 90 %.
        emit view->SignalNewArchiveCurrent(kArchiveFrom + 0.9);
        ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), "SlotOnTimerUpdateDates"));
        ASSERT_EQ(slider->sliderPosition(), kDrawn);

        const double time = (kArchiveTo - kArchiveFrom) / 10000 * c.pos + kArchiveFrom;
        EXPECT_CALL(manager_, ArchiveSeek(DoubleEq(time), c.forward));
        // The groove's ends, well clear of the handle.
        const QPoint groove(c.rightOfHandle ? slider->width() - 2 : 1, slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, groove);
        testing::Mock::VerifyAndClearExpectations(&manager_);
    }
}

TEST_F(DialogCameraViewTest, ALiveSliderDoesNotSeek)
{
    auto view = MakeView();
    EXPECT_CALL(manager_, ArchiveSeek(_, _)).Times(0);
    // A disabled slider still accepts setValue from code, so it is the window that has to hold the
    // seek back in live mode.
    Child<QSlider>(*view, "sliderArchivePos")->setValue(100);
}

TEST_F(DialogCameraViewTest, ClosingEmitsSignalClosingOnce)
{
    auto view = MakeView();
    QSignalSpy closing(view.get(), &DialogCameraView::SignalClosing);
    view->show();
    view->close();
    ASSERT_EQ(closing.count(), 1);
    // The signal carries the settings themselves, so a receiver can store the place without asking
    // a window that is already closing.
    const auto settings = closing.at(0).at(0).value<CameraWindowSettings>();
    EXPECT_EQ(settings.Camera, kCamera);
    EXPECT_EQ(QPoint(settings.X, settings.Y), QPoint(50, 60));
}

TEST_F(DialogCameraViewTest, EscapeLeavesFullScreenFirstAndClosesThen)
{
    auto view = MakeView();
    QSignalSpy closing(view.get(), &DialogCameraView::SignalClosing);
    view->showFullScreen();
    ASSERT_TRUE(view->isFullScreen());
    // The first Escape is used up by leaving full screen and must not reach the closing path. The
    // second finds an ordinary window and closes it.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->isFullScreen());
    EXPECT_EQ(closing.count(), 0);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(closing.count(), 1);
}

// Opening the controls makes the window taller. If that height were stored, the next opening would
// start too tall and grow again, so both ways of reading the settings must give 316.
TEST_F(DialogCameraViewTest, WindowsRememberTheirHeightWithoutTheControls)
{
    struct Case
    {
        const char* name;
        bool archiveControls;
    };
    const Case cases[] = {{"with archive controls", true}, {"without archive controls", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = MakeView({kCamera, 50, 60, 400, 316}, c.archiveControls);
        view->show();
        Child<QPushButton>(*view, "pushButtonToggleControls")->click();
        ASSERT_GT(view->height(), 316);
        // Taken away by the manager with the controls shown...
        EXPECT_EQ(view->GetWindowSettings().Height, 316);
        // ...or closed by the user, which hides them first.
        QSignalSpy closing(view.get(), &DialogCameraView::SignalClosing);
        view->close();
        ASSERT_EQ(closing.count(), 1);
        EXPECT_EQ(closing.at(0).at(0).value<CameraWindowSettings>().Height, 316);
        EXPECT_EQ(view->height(), 316);
    }
}

// What is stored is the normal geometry to which the window returns, without the height of opened
// controls, and not the enlarged rectangle on screen.
TEST_F(DialogCameraViewTest, AMaximisedOrFullScreenWindowIsStoredAsItComesBack)
{
    struct Case
    {
        const char* name;
        bool controls;
        std::function<void(DialogCameraView&)> enlarge;
    };
    const Case cases[] = {
        {"maximised", false, [](DialogCameraView& view) { view.showMaximized(); }},
        {"maximised with the controls shown", true, [](DialogCameraView& view) { view.showMaximized(); }},
        {"full screen by a double click", false,
         [](DialogCameraView& view) { QTest::mouseDClick(&view, Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = MakeView({kCamera, 50, 60, 400, 316});
        view->show();
        if (c.controls)
            Child<QPushButton>(*view, "pushButtonToggleControls")->click();
        c.enlarge(*view);
        ASSERT_TRUE(view->isMaximized() || view->isFullScreen());
        // Lets the change of state and its resize events take effect before the geometry is read.
        QApplication::processEvents();
        // Proves that the window has really moved. Otherwise the comparison below would hold even
        // for settings read from the current geometry.
        ASSERT_NE(view->pos(), QPoint(50, 60));
        const CameraWindowSettings stored = view->GetWindowSettings();
        EXPECT_EQ(QRect(stored.X, stored.Y, stored.Width, stored.Height), QRect(50, 60, 400, 316));
    }
}

TEST_F(DialogCameraViewTest, WheelUpGrowsThePictureByAStep)
{
    auto view = MakeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto* video = Child<WidgetCamWindow>(*view, "widgetVideo");
    // With the controls hidden, the toggle button is the one strip under the picture, so picture
    // height plus this value is the window height.
    const int below = Child<QPushButton>(*view, "pushButtonToggleControls")->height();
    view->resize(400, 300 + below);
    QApplication::sendPostedEvents();
    ASSERT_EQ(video->size(), QSize(400, 300));
    ShowPicture(*view, {640, 480});

    Wheel(*view, 120);
    QApplication::sendPostedEvents();
    // One notch takes 400 x 300 to 600 x 450, half as large again and still 4:3 like the 640 x 480
    // picture. The strip below keeps its height, so the window grows by exactly as much as the
    // video.
    EXPECT_EQ(video->size(), QSize(600, 450));
    EXPECT_EQ(view->size(), QSize(600, 450 + below));
}

TEST_F(DialogCameraViewTest, WheelOnAWindowWithoutPictureAreaChangesNothing)
{
    auto view = MakeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ShowPicture(*view, {640, 480});
    const int below = Child<QPushButton>(*view, "pushButtonToggleControls")->height();
    // Leaves room for the toggle button alone. There is a picture, but its area has height 0, so
    // no proportion can be taken from it and both wheel directions must leave the size alone.
    view->resize(400, below);
    QApplication::sendPostedEvents();
    ASSERT_EQ(Child<WidgetCamWindow>(*view, "widgetVideo")->height(), 0);

    Wheel(*view, 120);
    Wheel(*view, -120);
    QApplication::sendPostedEvents();
    EXPECT_EQ(view->size(), QSize(400, below));
}

TEST_F(DialogCameraViewTest, RotateAndMirrorButtonsChangeTheSettings)
{
    // The rotation starts at 5. The first click gives 0 rather than 6, and the next gives 1, so
    // the count starts over from a stored value that is too large.
    auto view = MakeView({kCamera, 50, 60, 400, 316, 5, 0, 0});
    Child<QPushButton>(*view, "pushButton_Rotate")->click();
    EXPECT_EQ(view->GetWindowSettings().Rotate, 0);
    Child<QPushButton>(*view, "pushButton_Rotate")->click();
    EXPECT_EQ(view->GetWindowSettings().Rotate, 1);
    Child<QPushButton>(*view, "pushButton_MirrorH")->click();
    EXPECT_EQ(view->GetWindowSettings().MirrorH, 1);
    EXPECT_EQ(view->GetWindowSettings().MirrorV, 0);
}

TEST_F(DialogCameraViewTest, InfoCompletesTheTitle)
{
    auto view = MakeView();
    // Stays false until the info signal arrives. The text is then appended to the title after a
    // comma, and the camera number remains in front.
    EXPECT_FALSE(view->HasServerInfo());
    emit view->SignalNewInfo(QStringLiteral("10.0.0.5:5001"));
    EXPECT_TRUE(view->HasServerInfo());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Камера 12, 10.0.0.5:5001"));
}

TEST_F(DialogCameraViewTest, TelemetryPanelSitsOnThePicturesBottomRightCorner)
{
    auto view = MakeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto* telemetry = Child<QPushButton>(*view, "buttonTelemetry");
    // Both probe results are sent, so the button is seen to follow the signal's argument and not
    // merely its arrival.
    emit view->SignalEnableTelemetry(false);
    EXPECT_FALSE(telemetry->isEnabled());
    emit view->SignalEnableTelemetry(true);
    ASSERT_TRUE(telemetry->isEnabled());

    Child<QPushButton>(*view, "pushButtonToggleControls")->click();
    telemetry->click();
    auto* panel = view->findChild<DialogCameraTele*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    const QRect video = Child<WidgetCamWindow>(*view, "widgetVideo")->geometry();
    // The panel is compared in screen coordinates, while the video's rectangle is relative to the
    // window and has to be mapped first.
    EXPECT_EQ(panel->frameGeometry().bottomRight(), view->mapToGlobal(video.bottomRight()));

    telemetry->click();
    // The second click must remove the panel from the window's children. Hiding it would not be
    // enough, since findChild also finds hidden widgets.
    EXPECT_EQ(view->findChild<DialogCameraTele*>(), nullptr);
}

} // namespace

// The window at its default size with both rows of controls open and the
// archive's dates shown.
TEST_F(DialogCameraViewTest, EveryTextShowsWholeWithTheControlsOpen)
{
    form_text_fit::ForEachFontSize([this](double scale) {
        // A new window is built in each call, so the layout starts fresh at that font size and
        // nothing is carried over from the one before.
        auto view = MakeView({kCamera, 50, 60, kDefaultWidth, kDefaultHeight});
        EnterArchive(*view, window_mode::kArchiveForward);
        emit view->SignalNewArchiveDates(kArchiveFrom, kArchiveTo);
        emit view->SignalNewArchiveCurrent(kArchiveFrom + 0.5);
        // The labels must hold their full date texts before the measurement, as empty ones would
        // fit at any size.
        ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), "SlotOnTimerUpdateDates"));
        Child<QPushButton>(*view, "pushButtonToggleControls")->click();
        form_text_fit::ExpectTextsWhole(view.get(), scale);
        EXPECT_TRUE(Child<QGroupBox>(*view, "groupBoxControlsBottom")->isVisible());
        EXPECT_TRUE(form_text_fit::FitsSmallScreen(view->size())) << view->width() << " x " << view->height();
    });
}
