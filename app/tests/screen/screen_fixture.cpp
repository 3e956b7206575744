/*
 * Gives the screenshot tests their common ground: a private X display, a demo session with the
 * program running in it, and helpers that find things on a grab by colour. SetUp builds the
 * display, then the session, then starts the program; TearDown stops the program before it reads
 * the log. Tests go from WaitForMap, whose plan box places the icons, to OpenCameraWindow and on
 * to EnterArchive. The waits fail softly, so a helper that times out still returns, and its result
 * may be empty.
 */
#include "app/tests/screen/screen_fixture.h"

#include "app/quv_map_qt.h"
#include "app/tests/screen/floor_runs_box.h"
#include "app/tests/screen/sanitizer_reports.h"
#include "tests/support/test_time_scale.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace screen_test {

namespace {

// Its shut-down may sit out one bounded wait on a server (10 s).
constexpr int kProgramStopMs = 15000 * kTestTimeScale;

} // namespace

// Compares channel by channel: each of red, green and blue may differ by up to the tolerance,
// inclusive. Alpha is ignored.
bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QRect FloorBox(const QImage& shot)
{
    return FloorRunsBox(shot, [](QRgb p) { return Near(p, kFloor, kColourTolerance); });
}

// The camera's place is in the plan's own units, so it is scaled by how wide the plan is painted.
// The one scale serves both axes, which holds while the plan keeps its proportions.
QPoint IconCentre(const QRect& plan, const DemoCamera& camera)
{
    const double scale = plan.width() / kPlanWidth;
    return QPoint(plan.x() + static_cast<int>((camera.X + kIconHalf) * scale),
                  plan.y() + static_cast<int>((camera.Y + kIconHalf) * scale));
}

// A fraction of the window turned into a screen point: for a window at x 100 that is 480 wide, fx
// 0.5 gives 100 + 240 = 340.
QPoint At(const QRect& window, double fx, double fy)
{
    return QPoint(window.x() + static_cast<int>(window.width() * fx),
                  window.y() + static_cast<int>(window.height() * fy));
}

// Fifteen points, five across and three down, kept to the middle of the window and away from its
// edges.
std::vector<QPoint> PicturePoints(const QRect& window)
{
    std::vector<QPoint> points;
    for (double fy : {0.3, 0.45, 0.6})
        for (double fx : {0.3, 0.4, 0.5, 0.6, 0.7})
            points.push_back(At(window, fx, fy));
    return points;
}

// A picture varies: at least one point must differ from the first by more than 30 in some channel.
// An evenly coloured window fails that, and a first point of floor colour counts as the plan
// showing. The points must lie within the shot.
bool IsPicture(const QImage& shot, const QRect& window)
{
    const auto points = PicturePoints(window);
    const QRgb first = shot.pixel(points.front());
    return std::any_of(points.begin(), points.end(), [&](QPoint p) { return !Near(shot.pixel(p), first, 30); })
           && !Near(first, kFloor, kColourTolerance);
}

// The number must be followed by the title's end or a comma, so the pattern for camera 2 does not
// match camera 20.
QString CameraTitlePattern(int camera)
{
    return QStringLiteral("^Камера %1($|,)").arg(camera);
}

void ScreenTest::SetUp()
{
    // Grabs of an earlier failure would be read as this run's.
    QDir(ArtefactFolder()).removeRecursively();
    const QStringList missing = XDisplay::MissingTools(Monitors());
    if (!missing.isEmpty())
        GTEST_SKIP() << "no " << missing.join(QStringLiteral(", ")).toStdString()
                     << " here (scripts/install-deps installs them): the screenshot test needs a real X server";
    display_ = std::make_unique<XDisplay>(ScreenSize().width(), ScreenSize().height(), Monitors());
    ASSERT_FALSE(display_->Name().isEmpty()) << "Xvfb did not start";
    session_ = std::make_unique<DemoSession>(Events());
    ASSERT_TRUE(session_->Problem().isEmpty()) << session_->Problem().toStdString();
    PrepareDesktop();
    // A fatal failure inside PrepareDesktop returns only from that method, so it is asked for here
    // before the program starts.
    if (HasFatalFailure())
        return;
    started_ = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartProgram());
}

void ScreenTest::TearDown()
{
    // No session means SetUp skipped or failed early. Once there is one, display_ is set too,
    // which SaveGrabs relies on.
    if (!session_)
        return;
    // The screen as the failure left it, before the program is closed.
    if (HasFailure())
        SaveGrabs();
    // A sanitized build's program reports a fault of ours and goes on; some
    // reports (leaks) come only as it ends.
    session_->StopProgram(kProgramStopMs);
    // Read only after the stop, or the reports written at exit would be missed. The check does not
    // return on failure, so a report found here also gets the output saved below.
    const std::string reports = SanitizerReports(session_->LogPath());
    EXPECT_TRUE(reports.empty()) << "the program's sanitizers reported:\n" << reports;
    if (HasFailure())
        SaveOutput();
}

QImage ScreenTest::Grab(const char* name)
{
    const QByteArray png = display_->GrabPng();
    shots_.Keep(QLatin1String(name), png);
    return XDisplay::Picture(png);
}

// The area comes as an image while the kept shots are PNG bytes, so it is encoded before it is
// kept.
QImage ScreenTest::GrabArea(const char* name, const QRect& area)
{
    const QImage image = display_->GrabArea(area);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    shots_.Keep(QLatin1String(name), png);
    return image;
}

QRect ScreenTest::WaitForMap()
{
    const QString title = QStringLiteral("Demo - ") + QLatin1String(QuvMapQt::kTitle);
    // Assigned inside the wait, so that on a timeout the message can name the title last seen.
    std::optional<XDisplay::Window> window;
    EXPECT_TRUE(
        WaitFor([&] { return (window = display_->FindWindow(QStringLiteral("QuvMap"))) && window->Title == title; },
                kShowTimeout))
        << "main window title: " << (window ? window->Title.toStdString() : "none");
    QRect plan;
    EXPECT_TRUE(WaitFor([&] { return (plan = FloorBox(Grab("map"))).width() > 300; }, kShowTimeout))
        << "no plan painted";
    // Taken when the plan is first seen, before the wait for it to fill the view.
    mapShown_ = std::chrono::steady_clock::now();
    // The first fit came before the window had its size and left the plan
    // a part of the view until "Сбросить зум".
    EXPECT_TRUE(WaitFor(
        [&] {
            // Window and plan are both measured anew in each try, as either may still change size.
            window = display_->FindWindow(QStringLiteral("QuvMap"));
            plan = FloorBox(Grab("map"));
            return window && plan.right() >= window->Geometry.right() - kFitSlack;
        },
        kShowTimeout))
        << "the plan does not fill the view: it ends at x " << plan.right() << ", the window at "
        << (window ? window->Geometry.right() : -1);
    return plan;
}

XDisplay::Window ScreenTest::OpenCameraWindow(const QRect& plan, const DemoCamera& camera)
{
    display_->Click(IconCentre(plan, camera));
    std::optional<XDisplay::Window> window;
    EXPECT_TRUE(WaitFor([&] { return (window = display_->FindWindow(CameraTitlePattern(camera.Number))).has_value(); },
                        kShowTimeout))
        << "no window of camera " << camera.Number << " after a click on its icon";
    // After a timeout this is a default Window; the test has failed by then but goes on.
    return window.value_or(XDisplay::Window());
}

QRect ScreenTest::EnterArchive(const XDisplay::Window& window, int camera)
{
    const QRect closed = window.Geometry;
    display_->Click(QPoint(closed.center().x(), closed.bottom() - kToggleFromBottom));
    QRect open;
    EXPECT_TRUE(WaitFor(
        [&] {
            // A window not found gives a null rectangle of height 0, which never passes for grown,
            // so the wait goes on.
            const auto grown = display_->FindWindow(CameraTitlePattern(camera));
            open = grown ? grown->Geometry : QRect();
            return open.height() > closed.height();
        },
        kShowTimeout))
        << "the controls did not open";
    // The buttons are placed from the corner of the grown window; the closed one's corner would
    // miss them.
    const QPoint corner = open.bottomRight();
    display_->Click(corner - kArchiveSwitchFromCorner);
    const QPoint backward = corner - kPlayBackwardFromCorner;
    // The play buttons are enabled once the archive is open: their glyph turns dark.
    EXPECT_TRUE(WaitFor(
        [&] {
            return CountAround(Grab("archive-open"), backward, kGlyphHalf,
                               [](QRgb p) { return qGray(p) < kEnabledGlyphLevel; })
                   > 0;
        },
        kShowTimeout))
        << "the archive did not open";
    return open;
}

// Named after the running test, so it may be called only while one runs, SetUp and TearDown
// included.
QString ScreenTest::ArtefactFolder()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's name holds a slash: one folder a case all the same.
    return QStringLiteral(QUVMAP_BUILD_DIR "/screen-artefacts/")
           + QString::fromLatin1(info->name()).replace(QLatin1Char('/'), QLatin1Char('-'));
}

void ScreenTest::SaveGrabs()
{
    const QString folder = ArtefactFolder();
    shots_.SaveTo(folder);
    // One more grab, taken now, beside those the test kept on its way.
    display_->Grab().save(folder + QStringLiteral("/last.png"));
}

void ScreenTest::SaveOutput()
{
    const QString folder = ArtefactFolder();
    // SaveGrabs has not run when the sanitizer reports are the only failure, so the folder may not
    // be there yet.
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, so a log already there would stay in place of this one.
    QFile::remove(folder + QStringLiteral("/quvmap.log"));
    QFile::copy(session_->LogPath(), folder + QStringLiteral("/quvmap.log"));
    std::printf("Screenshots and the program's output: %s\n", qPrintable(folder));
}

} // namespace screen_test
