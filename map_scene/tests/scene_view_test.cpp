/*
 * Drives the map view as an operator would and checks what it shows, signals and saves. A test
 * fills a MapData, builds the scene from a background provider, sends wheel, mouse or key events,
 * then reads item positions, signals, painted pixels or the saved file. BuildScene has to come
 * before any item lookup, and a preview exists only once the pointer has been moved onto a camera.
 * Pixels are read in two ways: grabbing the viewport paints it anew, while the two screen helpers
 * read what earlier repaints left. Frames and preview texts are also delivered from other threads.
 */
#include "foundation/settings_manager.h"
#include "map_scene/camera_graphics_item.h"
#include "map_scene/camera_preview.h"
#include "map_scene/map_document.h"
#include "map_scene/scene_view.h"
#include "map_scene/tests/scene_test_pictures.h"
#include "map_scene/tests/scene_view_fixture.h"
#include "tests/support/captured_messages.h"
#include "tests/support/temp_folder.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace scene_view_test;

// The zoom at which wheeling in has to stop; a map whose fit is already above it keeps its fit.
constexpr double kMaxZoom = 16.0;

// NaN compares unequal even to itself, so values read back need std::isnan instead of ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// What the view's window shows on the screen, as its last repaints left it;
// grabbing the widget instead would paint it anew.
QColor OnScreenAt(SceneView& view, QPoint inViewport)
{
    // The grab covers the whole view widget, not only its viewport, so the viewport position has
    // to be mapped to the view before the pixel is read.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(view.winId()).toImage();
    return screen.pixelColor(view.viewport()->mapTo(&view, inViewport));
}

QImage OnScreenArea(SceneView& view, const QRect& inViewport)
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(view.winId()).toImage();
    // Moves the rectangle by the viewport's offset within the view; its size stays the same, so
    // two copies of one area can be compared with ==.
    return screen.copy(inViewport.translated(view.viewport()->mapTo(&view, QPoint(0, 0))));
}

// Rows follow each other without padding, so the buffer holds width * height * 3 bytes: a 32 x 24
// frame takes 2304.
std::vector<std::uint8_t> RedBgr(int width, int height)
{
    std::vector<std::uint8_t> bytes;
    // Blue comes first in this layout, so 0, 0, 255 is pure red. Were the channels read in the
    // opposite order, the picture would be blue and a red check would fail.
    for (int i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), {0, 0, 255});
    return bytes;
}

} // namespace

// A position on the plan, its edges included, stays as it is. One beyond an edge goes to 15 % or
// 85 % of that side, and each axis is decided alone: on the 1000 x 800 plan x = -10 becomes 150
// and x = 1200 becomes 850, while y = -1 becomes 120 and y = 900 becomes 680.
TEST(SceneViewTest, PlacesCamerasByTheClampRule)
{
    const struct
    {
        double x, y;
        QPointF placed;
    } kCases[] = {
        {-10, 400, {150, 400}}, {1200, 400, {850, 400}}, {1000, 400, {1000, 400}}, {500, -1, {500, 120}},
        {500, 900, {500, 680}}, {0, 800, {0, 800}},      {-5, 1e6, {150, 680}},    {321, 123, {321, 123}},
    };
    TestView view;
    RectProvider provider;
    std::vector<MapCamera> cameras;
    // Numbers run from 1 in table order, which lets the checks below find a camera's case at
    // QuvNumber - 1.
    for (const auto& c : kCases)
        cameras.push_back(Camera(int(cameras.size()) + 1, c.x, c.y));
    MapData map = Map(cameras);
    view.BuildScene(&map, &provider);
    ASSERT_TRUE(view.HasBackground());
    for (const MapCamera& camera : cameras) {
        const auto& c = kCases[camera.QuvNumber - 1];
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const CameraGraphicsItem* item = view.FindCameraItem(camera.QuvNumber);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->pos(), c.placed);
    }
}

// What is saved comes from the items on the scene: a dragged camera gets its new position, and the
// fields the item does not show as a position, such as Info, travel along with it.
TEST(SceneViewTest, CollectCamerasWritesTheItemsBack)
{
    TestView view;
    RectProvider provider;
    MapData map = Map({Camera(3, 10, 20), Camera(5, 30, 40)});
    map.Cameras[1].Info = "gate";
    view.BuildScene(&map, &provider);
    view.FindCameraItem(5)->setPos(77, 88);

    // Camera 9 is not on the scene, so it must be gone afterwards: collecting replaces the list
    // and does not merge into it.
    MapData saved = Map({Camera(9, 1, 1)});
    ASSERT_EQ(view.CollectCameras(&saved), 2);
    EXPECT_EQ(saved.Cameras[0].QuvNumber, 3);
    EXPECT_EQ(saved.Cameras[1].QuvNumber, 5);
    EXPECT_EQ(saved.Cameras[1].X, 77);
    EXPECT_EQ(saved.Cameras[1].Y, 88);
    EXPECT_EQ(saved.Cameras[1].Info, "gate");

    // A built scene without cameras empties the list. That differs from a view without a
    // background, which has to leave the list alone, so a zero item count cannot by itself decide
    // what to do.
    MapData none = Map({});
    // The first provider has already handed its rectangle to the view, so a second build needs a
    // provider with an item of its own.
    RectProvider next;
    view.BuildScene(&none, &next);
    EXPECT_EQ(view.CollectCameras(&saved), 0);
    EXPECT_TRUE(saved.Cameras.empty());
}

// A map-server source gives no background item, a missing picture an empty
// one: either way the saved map keeps its cameras where they were.
TEST(SceneViewTest, MapWithoutAUsableBackgroundKeepsItsCamerasOnSave)
{
    const struct
    {
        const char* name;
        int source;
        bool hasBackground;
    } kCases[] = {
        {"map server", MapData::kSourceMapServer, false},
        {"missing picture", MapData::kSourceImageFile, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        // The second camera lies outside a plan of ordinary size. Had the clamp rule been applied
        // against a missing or empty background, its position would come back changed.
        MapData written = Map({Camera(1, 400, 300), Camera(2, 1200, -50)});
        written.Source = c.source;
        written.FilePath = "absent.png";
        const QString path = folder.File(QStringLiteral("map.xml"));
        ASSERT_TRUE(SettingsManager::WriteMap(&written, path));

        MapDocument document;
        ASSERT_TRUE(document.Load(path));
        TestView view;
        view.BuildScene(document.GetSettings(), document.CreateProvider());
        // The two cases differ here: without a background item no camera items are made, while an
        // empty background still gets them. The saved positions must be the same in both.
        EXPECT_EQ(view.HasBackground(), c.hasBackground);
        EXPECT_EQ(view.FindCameraItem(1) != nullptr, c.hasBackground);
        EXPECT_EQ(view.CollectCameras(document.GetSettings()), 2);
        ASSERT_TRUE(document.Save());

        // Read into a fresh record from the file, so that the check covers what was written and
        // not what the document still holds in memory.
        MapData read;
        ASSERT_TRUE(SettingsManager::ReadMap(&read, path));
        ASSERT_EQ(read.Cameras.size(), 2u);
        EXPECT_EQ(read.Cameras[0].X, 400);
        EXPECT_EQ(read.Cameras[0].Y, 300);
        EXPECT_EQ(read.Cameras[1].X, 1200);
        EXPECT_EQ(read.Cameras[1].Y, -50);
    }
}

// Clearing removes the items but not the operator's cameras: with no background, collecting
// reports the record's own single camera instead of writing an empty list over it.
TEST(SceneViewTest, ClearedViewKeepsTheCamerasOnCollect)
{
    TestView view;
    RectProvider provider;
    MapData map = Map({Camera(1, 10, 10)});
    view.BuildScene(&map, &provider);
    view.ClearScene();
    EXPECT_FALSE(view.HasBackground());
    EXPECT_EQ(view.FindCameraItem(1), nullptr);
    EXPECT_EQ(view.CollectCameras(&map), 1);
}

// One notch multiplies the zoom by the square root of 1.6, about 1.265, so two notches make 1.6.
// The range is closed at both ends: 16 going in, the fitted zoom going out.
TEST(SceneViewTest, WheelNotchesStopAtSixteenAndBackAtTheFit)
{
    TestView view;
    RectProvider provider;
    MapData map = Map({});
    view.BuildScene(&map, &provider);
    const double fitted = Zoom(view);
    ASSERT_LT(fitted, 1.0);

    Wheel(view, kNotch);
    EXPECT_NEAR(Zoom(view), fitted * std::sqrt(1.6), 1e-9);
    // Far more than needed: from a fit of about 0.74 some fourteen notches reach 16, and forty
    // without a limit would multiply the zoom by about 12000.
    for (int i = 0; i < 40; ++i)
        Wheel(view, kNotch);
    EXPECT_DOUBLE_EQ(Zoom(view), kMaxZoom);

    // Exact equality with the first fit shows that rounding from many steps does not pile up: the
    // lower end sets the fitted zoom itself.
    for (int i = 0; i < 40; ++i)
        Wheel(view, -kNotch);
    EXPECT_DOUBLE_EQ(Zoom(view), fitted);
}

// A 10 x 10 map fits at about 60: stepping in must not drop it to 16.
TEST(SceneViewTest, WheelInOnAMapFittedAboveSixteenChangesNothing)
{
    TestView view;
    RectProvider provider(QRectF(0, 0, 10, 10));
    MapData map = Map({});
    view.BuildScene(&map, &provider);
    const double fitted = Zoom(view);
    ASSERT_GT(fitted, kMaxZoom);
    // Taking the smaller of the stepped zoom and 16 would throw the operator from about 60 down to
    // 16 on a step meant to go closer.
    Wheel(view, kNotch);
    EXPECT_EQ(Zoom(view), fitted);
}

// The first fit comes before the main window is maximised: the plan must fill
// the view's later size while the operator has not zoomed, and keep a zoom
// the operator chose.
TEST(SceneViewTest, AFittedPlanFillsTheViewAfterAResizeAndAZoomedOneStays)
{
    TestView view;
    RectProvider provider;
    MapData map = Map({});
    view.BuildScene(&map, &provider);

    // The plan is 1.25 times as wide as high and this size 1.8 times, so height limits the fit.
    // That is why the checks below compare heights: a plan left at its first fit would stay about
    // 600 pixels high.
    const QSize grown(1800, 1000);
    view.resize(grown);
    const QRect plan = view.mapFromScene(kPlan).boundingRect();
    const QRect shown = view.viewport()->rect();
    // fitInView leaves a few pixels on the side that limits the fit.
    constexpr int kFitMargin = 6;
    EXPECT_GE(plan.height(), shown.height() - kFitMargin) << plan.height() << " of " << shown.height();
    EXPECT_LE(plan.height(), shown.height());

    // This notch makes the zoom the operator's own. The resize that follows would bring it back to
    // about 0.74 if the view still fitted the plan.
    Wheel(view, kNotch);
    const double zoomed = Zoom(view);
    view.resize(kViewSize);
    EXPECT_EQ(Zoom(view), zoomed);
}

// The icon's mapping to the viewport must cancel the zoom, so its rectangle covers the same number
// of pixels at every step.
TEST(SceneViewTest, IconsKeepTheirSizeOnScreenAcrossZooms)
{
    TestView view;
    RectProvider provider;
    MapData map = Map({Camera(1, 500, 400)});
    view.BuildScene(&map, &provider);
    const CameraGraphicsItem* item = view.FindCameraItem(1);
    const QSizeF unscaled = item->boundingRect().size();
    // The steps add up, as the view is not rebuilt between them: no zoom, 3 notches in, then on to
    // the upper limit, two back, and finally down to the fit.
    for (int notches : {0, 3, 20, -2, -30}) {
        SCOPED_TRACE(notches);
        for (int i = 0; i < std::abs(notches); ++i)
            Wheel(view, notches > 0 ? kNotch : -kNotch);
        // deviceTransform includes an item's choice to ignore the view's transform, which
        // sceneTransform followed by the view's own transform would miss.
        const QRectF onScreen = item->deviceTransform(view.viewportTransform()).mapRect(item->boundingRect());
        EXPECT_NEAR(onScreen.width(), unscaled.width(), 1e-6);
        EXPECT_NEAR(onScreen.height(), unscaled.height(), 1e-6);
    }
}

// Edit mode swaps the meaning of a press on a camera: outside it the left button reports a click
// and the right one does nothing; inside it the left button is left for dragging and the right one
// opens the camera's menu.
TEST(SceneViewTest, PressesByButtonAndEditMode)
{
    const struct
    {
        const char* name;
        bool onCamera;
        Qt::MouseButton button;
        bool editMode;
        int clicks;
        int mapMenus;
        int cameraMenus;
    } kCases[] = {
        {"left on a camera", true, Qt::LeftButton, false, 1, 0, 0},
        {"left on a camera while editing", true, Qt::LeftButton, true, 0, 0, 0},
        {"left on the map", false, Qt::LeftButton, false, 0, 0, 0},
        {"right on the map", false, Qt::RightButton, false, 0, 1, 0},
        {"right on a camera", true, Qt::RightButton, false, 0, 0, 0},
        {"right on a camera while editing", true, Qt::RightButton, true, 0, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case, so that menus recorded for one press are not counted for the
        // next.
        TestView view;
        RectProvider provider;
        MapData map = Map({Camera(4, 500, 400)});
        view.BuildScene(&map, &provider);
        view.SetCamerasEditMode(c.editMode);
        QSignalSpy clicks(&view, &SceneView::SignalCameraLeftClick);
        const QPoint pos = c.onCamera ? OnScreen(view, view.FindCameraItem(4)) : view.mapFromScene(100, 100);
        Press(view, pos, c.button);
        ASSERT_EQ(clicks.count(), c.clicks);
        if (c.clicks > 0) {
            EXPECT_EQ(clicks.at(0).at(0).toInt(), 4);
        }
        // Both kinds of menu land in the same record, so the camera's is told apart by its delete
        // entry.
        const bool cameraMenu = !view.menus.empty() && view.menus[0].contains(QStringLiteral("Удалить"));
        // The total is checked as well, so a press that opened both menus, or one menu twice,
        // would fail.
        EXPECT_EQ(int(view.menus.size()), c.mapMenus + c.cameraMenus);
        EXPECT_EQ(cameraMenu ? 1 : 0, c.cameraMenus);
    }
}

TEST(SceneViewTest, EditModeMakesItemsMovable)
{
    TestView view;
    RectProvider provider;
    MapData map = Map({Camera(4, 500, 400)});
    view.BuildScene(&map, &provider);
    CameraGraphicsItem* item = view.FindCameraItem(4);
    EXPECT_FALSE(item->flags() & QGraphicsItem::ItemIsMovable);
    view.SetCamerasEditMode(true);
    EXPECT_TRUE(view.IsCamerasEditMode());
    EXPECT_TRUE(item->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_EQ(item->cursor().shape(), Qt::OpenHandCursor);
    // Edit mode belongs to the scene on show: building again, even from the same map, must end it,
    // or the next map would open with its cameras free to drag.
    RectProvider next;
    view.BuildScene(&map, &next);
    EXPECT_FALSE(view.IsCamerasEditMode());
}

// Arrow and paging keys would by default scroll a QGraphicsView, so the view has to keep them from
// its scroll bars while still acting on Insert.
TEST(SceneViewTest, KeysDoNotScrollAndInsertAsksForACamera)
{
    TestView view;
    RectProvider provider;
    MapData map = Map({});
    view.BuildScene(&map, &provider);
    view.SetCamerasEditMode(true);
    // At the fit there is nothing to scroll and the test would pass whatever the keys did. Five
    // notches make the plan larger than the viewport; the assertion on the maximum confirms it.
    for (int i = 0; i < 5; ++i)
        Wheel(view, kNotch);
    const int horizontal = view.horizontalScrollBar()->value();
    const int vertical = view.verticalScrollBar()->value();
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
    for (int key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Insert}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
    }
    EXPECT_EQ(view.horizontalScrollBar()->value(), horizontal);
    EXPECT_EQ(view.verticalScrollBar()->value(), vertical);
    // Exactly one dialog run, from Insert alone. No answer is scripted, so the run counts as
    // cancelled.
    EXPECT_EQ(view.dialogRecords.size(), 1u);
}

// A preview stays open until the pointer reaches another camera or a bare part of the plan. Moving
// within the same camera must not open it again, and a spot outside the plan must not close it.
TEST(SceneViewTest, HoverOpensAndClosesThePreview)
{
    TestView view;
    // Twice as wide as high, so width limits the fit and bands of about 100 pixels stay free above
    // and below. The point (5, 5) used further down lies in the upper one.
    RectProvider provider(QRectF(0, 0, 1000, 500));
    MapData map = Map({Camera(1, 200, 200), Camera(2, 600, 200)});
    view.BuildScene(&map, &provider);
    QSignalSpy opened(&view, &SceneView::SignalCameraPreview);
    QSignalSpy closed(&view, &SceneView::SignalCameraPreviewClosed);
    CameraGraphicsItem* first = view.FindCameraItem(1);
    CameraGraphicsItem* second = view.FindCameraItem(2);

    MoveTo(view, OnScreen(view, first));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toInt(), 1);
    EXPECT_NE(PreviewOf(first), nullptr);
    // The hovered camera is raised so that its preview, a child item, is drawn over the
    // neighbouring cameras; closing the preview has to put it back to 0.
    EXPECT_EQ(first->zValue(), 1.0);

    MoveTo(view, OnScreen(view, first) + QPoint(1, 1));
    EXPECT_EQ(opened.count(), 1) << "the same camera keeps its preview";

    MoveTo(view, QPoint(5, 5)); // outside the map: nothing there
    EXPECT_EQ(closed.count(), 0);
    EXPECT_NE(PreviewOf(first), nullptr);

    // Going straight from one camera to the other must close the first preview and open the second
    // in a single move, with one signal for each.
    MoveTo(view, OnScreen(view, second));
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toInt(), 1);
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened.at(1).at(0).toInt(), 2);
    EXPECT_EQ(PreviewOf(first), nullptr);
    EXPECT_NE(PreviewOf(second), nullptr);

    // Unlike the spot outside the plan, this one is on the background with no camera under it, and
    // that closes the preview.
    MoveTo(view, view.mapFromScene(900, 450));
    ASSERT_EQ(closed.count(), 2);
    EXPECT_EQ(closed.at(1).at(0).toInt(), 2);
    EXPECT_EQ(PreviewOf(second), nullptr);
    EXPECT_EQ(first->zValue(), 0.0);
    EXPECT_EQ(second->zValue(), 0.0);
}

// How the pointer goes from a camera it rested on.
enum class Leaving
{
    // A leave event may reach the viewport or the view itself, and both have to close the preview.
    kMapAreaLeft,
    kViewLeft,
    kWindowShownOver,
    kWindowShownInACorner,
};

// Straight from a camera into a camera window or the tool bar, the pointer
// never crosses the map again; a window opened elsewhere takes the focus but
// leaves the pointer on the camera.
TEST(SceneViewTest, PreviewGoesWhenThePointerLeavesTheView)
{
    const struct
    {
        const char* name;
        Leaving how;
        bool previewStays;
    } kCases[] = {
        {"leave event of the map area", Leaving::kMapAreaLeft, false},
        {"leave event of the view", Leaving::kViewLeft, false},
        {"a window shown over the view", Leaving::kWindowShownOver, false},
        {"a window shown in a corner, away from the pointer", Leaving::kWindowShownInACorner, true},
    };
    // The test moves the real pointer. The guard puts it back even when an ASSERT leaves the test
    // early.
    const auto restorePointer = qScopeGuard([pointer = QCursor::pos()] { QCursor::setPos(pointer); });
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TestView view;
        // The view has to be active first, or showing another window would take no focus from it
        // and the last two cases would test nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        RectProvider provider;
        MapData map = Map({Camera(1, 200, 200)});
        view.BuildScene(&map, &provider);
        const CameraGraphicsItem* camera = view.FindCameraItem(1);
        const QPoint onCamera = OnScreen(view, camera);
        // An event sent by hand does not change QCursor::pos(). The real pointer is put there too,
        // so that the window cases have a true position: under the new window in one, still on the
        // camera in the other.
        QCursor::setPos(view.viewport()->mapToGlobal(onCamera));
        // The platform's own move to there arrives now, not amid the leaving.
        QCoreApplication::processEvents();
        MoveTo(view, onCamera);
        const CameraPreview* preview = PreviewOf(camera);
        ASSERT_NE(preview, nullptr);
        // A spot of the panel that neither its picture nor its lines cover.
        const QPoint panelSpot = view.mapFromScene(preview->mapToScene(QPointF(200, 85)));
        // The plan's blue channel is 250 and the panel's yellow has little blue, so a value under
        // 200 means that the panel is painted at this spot.
        const auto panelShows
            = [&view, panelSpot] { return view.viewport()->grab().toImage().pixelColor(panelSpot).blue() < 200; };
        ASSERT_TRUE(panelShows()) << "the panel's yellow over the plan's blue";
        QSignalSpy closed(&view, &SceneView::SignalCameraPreviewClosed);

        QEvent leave(QEvent::Leave);
        QWidget other;
        const auto showOther = [&other](QRect geometry) {
            other.setGeometry(geometry);
            other.show();
            return QTest::qWaitForWindowActive(&other);
        };
        switch (c.how) {
        case Leaving::kMapAreaLeft:
            QApplication::sendEvent(view.viewport(), &leave);
            break;
        case Leaving::kViewLeft:
            QApplication::sendEvent(&view, &leave);
            break;
        case Leaving::kWindowShownOver:
            ASSERT_TRUE(showOther(view.geometry()));
            break;
        case Leaving::kWindowShownInACorner:
            // Forty pixels square at the lower right, while the camera sits in the upper left part
            // of the view, so focus is lost but the pointer is not covered.
            ASSERT_TRUE(showOther(QRect(view.geometry().bottomRight() - QPoint(40, 40), QSize(40, 40))));
            break;
        }

        // The picture and the signal are checked apart: a preview could vanish without being
        // reported, or be reported closed and still be painted.
        EXPECT_EQ(panelShows(), c.previewStays);
        EXPECT_EQ(closed.count(), c.previewStays ? 0 : 1);
    }
}

// A wide, low map leaves room below it; the preview of a camera on its lower
// edge reaches there and must still show.
TEST(SceneViewTest, PreviewShowsBeyondTheBackground)
{
    TestView view;
    // The fit is limited by width at a scale near 2, so the plan is about 80 pixels high in a view
    // of 600 and the panel has room to reach past its lower edge.
    RectProvider provider(QRectF(0, 0, 400, 40));
    MapData map = Map({Camera(1, 20, 30)});
    view.BuildScene(&map, &provider);
    const CameraGraphicsItem* camera = view.FindCameraItem(1);
    MoveTo(view, OnScreen(view, camera));
    const CameraPreview* preview = PreviewOf(camera);
    ASSERT_NE(preview, nullptr);

    const QRect plan = view.mapFromScene(QRectF(0, 0, 400, 40)).boundingRect();
    const QRect panel = view.mapFromScene(preview->sceneBoundingRect()).boundingRect();
    // Makes sure that the pixel read next, ten above the panel's bottom, really lies below the
    // plan; otherwise the test would say nothing about the area beyond it.
    ASSERT_GT(panel.bottom() - 10, plan.bottom());
    const QPoint below(panel.left() + 200, panel.bottom() - 10);
    const QColor seen = view.viewport()->grab().toImage().pixelColor(below);
    EXPECT_LT(seen.blue(), 200) << "the panel's yellow, not the white or grey of the checkerboard";
    EXPECT_GT(seen.red(), 200);
}

// The controller sends "host:port" as the name and the server's camera name as
// the server text; they land on the second and third lines.
TEST(SceneViewTest, PreviewTextsReachTheirLines)
{
    // Bands in panel pixels that touch but do not overlap: the name covers rows 23 to 40, the
    // server text rows 41 to 58.
    const QRect kName(130, 23, 165, 18);
    const QRect kServer(130, 41, 165, 18);
    // Each text is sent alone, and the other band must stay blank. Checking only for ink in the
    // right band would miss a text drawn on both lines.
    const struct
    {
        const char* name;
        bool asName;
        int camera;
        QRect inked;
        QRect blank;
    } kCases[] = {
        {"address as the name", true, 1, kName, kServer},
        {"server text", false, 1, kServer, kName},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TestView view;
        RectProvider provider;
        MapData map = Map({Camera(1, 200, 200)});
        view.BuildScene(&map, &provider);
        MoveTo(view, OnScreen(view, view.FindCameraItem(1)));
        CameraPreview* preview = PreviewOf(view.FindCameraItem(1));
        ASSERT_NE(preview, nullptr);
        QSignalSpy repaints(preview, &CameraPreview::SignalNewImage);
        const QString text = QStringLiteral("10.1.2.3:5000 ЖЖЖ");
        std::thread pool([&] {
            if (c.asName)
                view.UpdatePreviewCameraName(c.camera, text);
            else
                view.UpdatePreviewServerInfo(c.camera, text);
        });
        pool.join();
        // wait() returns true only for a signal that arrives while it runs. The thread has already
        // ended, so the update must be carried out by the GUI event loop, not on the calling
        // thread.
        ASSERT_TRUE(repaints.wait());
        // Cropped to the panel, so that the bands can be used as they are, counted from the
        // panel's own corner.
        const QImage panel
            = view.viewport()->grab().toImage().copy(view.mapFromScene(preview->sceneBoundingRect()).boundingRect());
        // Counts pixels darker than grey 100, which the text reaches and the yellow behind it does
        // not.
        auto inked = [&panel](QRect band) {
            int dark = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    dark += qGray(panel.pixel(x, y)) < 100 ? 1 : 0;
            return dark;
        };
        EXPECT_GT(inked(c.inked), 0);
        EXPECT_EQ(inked(c.blank), 0);
    }
}

TEST(SceneViewTest, PreviewShowsAFrameDeliveredOnAnotherThread)
{
    TestView view;
    RectProvider provider;
    MapData map = Map({Camera(1, 200, 200)});
    view.BuildScene(&map, &provider);
    MoveTo(view, OnScreen(view, view.FindCameraItem(1)));
    const CameraPreview* preview = PreviewOf(view.FindCameraItem(1));
    ASSERT_NE(preview, nullptr);

    // Declared before the thread and joined before it goes out of scope, so the pointer stays
    // valid during the call.
    const std::vector<std::uint8_t> frame = RedBgr(32, 24);
    std::thread delivery(
        [&] { view.PreviewNewFrame(1, 0.0, 32, 24, int(frame.size()), FrameFormat::Bgr24, frame.data()); });
    delivery.join();
    // Lets the GUI thread handle whatever the delivery queued for it before the picture is read.
    QApplication::processEvents();
    const QPoint picture = view.mapFromScene(preview->mapToScene(QPointF(65, 50)));
    // An exact comparison works because the frame is one flat colour, which scaling to the panel's
    // picture leaves unchanged.
    EXPECT_EQ(view.viewport()->grab().toImage().pixelColor(picture), QColor(Qt::red));
}

// A map may hold two cameras with one number. Lookup and state updates go to the first in map
// order, here the one at (20, 20), and a state for an unknown number such as 9 is ignored.
TEST(SceneViewTest, StatesReachTheFirstItemOfTheirNumber)
{
    TestView view;
    RectProvider provider;
    MapData map = Map({Camera(1, 10, 10), Camera(2, 20, 20), Camera(2, 30, 30)});
    view.BuildScene(&map, &provider);
    view.UpdateCameraItemState(2, IconState::Green);
    view.UpdateCameraItemState(9, IconState::Blue);
    const CameraGraphicsItem* firstTwo = view.FindCameraItem(2);
    EXPECT_EQ(firstTwo->pos(), QPointF(20, 20));
    EXPECT_EQ(firstTwo->GetState(), IconState::Green);
    EXPECT_EQ(view.FindCameraItem(1)->GetState(), IconState::Grey);

    view.UpdateAllCamerasItemState(IconState::Blue);
    // Walks the scene's items because a lookup by number would not reach the second camera 2,
    // which has to change as well.
    for (QGraphicsItem* item : view.scene()->items())
        if (item->type() == CameraGraphicsItem::Type) {
            EXPECT_EQ(static_cast<CameraGraphicsItem*>(item)->GetState(), IconState::Blue);
        }

    view.SetCameraStateIndication(CameraGraphicsItem::kIndicationNone);
    EXPECT_EQ(firstTwo->GetStateIndication(), CameraGraphicsItem::kIndicationNone);
}

// Icons are painted from pictures kept per state: a state shown before, a
// zoom and an edited record must each show what the icon is now, never an
// older picture.
TEST(SceneViewTest, IconPicturesFollowStateZoomAndRecord)
{
    // At scale 0.3 the 40 pixel icon is 12 wide and reaches 6 from its centre; at scale 1 it
    // reaches 20. A point 12 away is therefore outside the first and inside the second.
    constexpr int kIconSide = 40;
    // Beyond the icon at the record's scale of 0.3, within it at scale 1.
    constexpr int kBeyondSmallIcon = 12;
    TestView view;
    RectProvider provider;
    MapData map = Map({Camera(1, 420, 340)});
    view.BuildScene(&map, &provider);
    view.SetCameraStateIndication(CameraGraphicsItem::kIndicationIconColor);
    CameraGraphicsItem* item = view.FindCameraItem(1);
    // A solid square, so any point within the icon shows the state's colour and no pixel is left
    // to the shape of a real icon.
    item->SetPixmap(scene_test::MaskPixmap(kIconSide, kIconSide, [](int, int) { return true; }));
    const auto seen = [&view](QPoint at) { return view.viewport()->grab().toImage().pixelColor(at); };

    // Green and Red come up twice with other states between them, so a kept picture is used again
    // and must still belong to its state.
    for (IconState state : {IconState::Green, IconState::Red, IconState::Green, IconState::Blue, IconState::Red}) {
        SCOPED_TRACE(static_cast<int>(state));
        view.UpdateCameraItemState(1, state);
        EXPECT_TRUE(scene_test::Near(seen(OnScreen(view, item)), CameraGraphicsItem::StateColor(state)));
    }

    // The camera is off the view's centre, so zooming moves its icon outwards. The old place must
    // then show the plan and the new one the icon.
    const QPoint before = OnScreen(view, item);
    for (int i = 0; i < 3; ++i)
        Wheel(view, kNotch);
    const QPoint after = OnScreen(view, item);
    ASSERT_FALSE(view.mapFromScene(item->sceneBoundingRect()).boundingRect().contains(before));
    EXPECT_TRUE(scene_test::Near(seen(before), kPlanColor));
    EXPECT_TRUE(scene_test::Near(seen(after), CameraGraphicsItem::StateColor(IconState::Red)));

    const QPoint outsideSmall = after + QPoint(kBeyondSmallIcon, 0);
    EXPECT_TRUE(scene_test::Near(seen(outsideSmall), kPlanColor));
    // Only the scale changes, not the state or the zoom, so a kept picture chosen by those two
    // alone would still show the small icon.
    MapCamera record = item->GetCamera();
    record.Scale = 1.0f;
    item->SetCamera(record);
    EXPECT_TRUE(scene_test::Near(seen(OnScreen(view, item)), CameraGraphicsItem::StateColor(IconState::Red)));
    EXPECT_TRUE(scene_test::Near(seen(outsideSmall), CameraGraphicsItem::StateColor(IconState::Red)));
}

// Frames keep coming on a delivery thread while the GUI opens and closes the
// preview, clears and rebuilds the map; the sanitized builds watch.
TEST(SceneViewTest, FramesWhileThePreviewComesAndGoes)
{
    constexpr int kRounds = 60;
    TestView view;
    MapData map = Map({Camera(1, 200, 200), Camera(2, 600, 500)});
    auto provider = std::make_unique<RectProvider>();
    view.BuildScene(&map, provider.get());

    const std::vector<std::uint8_t> frame = RedBgr(64, 48);
    std::atomic<bool> stop {false};
    std::atomic<int> delivered {0};
    std::thread delivery([&] {
        // 3 - camera alternates between 1 and 2, so frames also arrive for a camera whose preview
        // is not open.
        for (int camera = 1; !stop.load(); camera = 3 - camera, ++delivered) {
            view.PreviewNewFrame(camera, 0.0, 64, 48, int(frame.size()), FrameFormat::Bgr24, frame.data());
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        MoveTo(view, OnScreen(view, view.FindCameraItem(1 + round % 2)));
        // One delivery may already be under way when the count is read. Waiting for two more means
        // that one frame for each camera has finished since the pointer moved, the hovered one
        // among them.
        const int before = delivered.load();
        while (delivered.load() < before + 2)
            std::this_thread::yield();
        QApplication::processEvents();
        view.viewport()->grab();
        // Three ways for a preview to go while frames arrive: the pointer leaves, the scene is
        // cleared and rebuilt, or a new scene is built over the old one.
        switch (round % 3) {
        case 0:
            MoveTo(view, view.mapFromScene(900, 100));
            break;
        case 1:
            view.ClearScene();
            [[fallthrough]];
        default:
            provider = std::make_unique<RectProvider>();
            view.BuildScene(&map, provider.get());
        }
    }
    // The thread uses the view and the frame, so it has to be stopped and joined before either
    // goes away. No ASSERT stands between its start and here, as an early return would destroy a
    // running thread and end the program.
    stop = true;
    delivery.join();
    QApplication::processEvents();
    // Each round waits for two deliveries, so 60 rounds give at least 120.
    EXPECT_GT(delivered.load(), kRounds);
}

// A map file may hold positions and values that are no numbers at all or far
// beyond any map. Positions are placed by the clamp rule as numbers beyond
// either end would be; nothing paints with a transform that is not a number;
// the saved map holds the positions shown, and the record keeps the rest as
// read.
TEST(SceneViewTest, NumbersThatAreNoNumbersFromAMapFile)
{
    // NaN is placed like a number below the lower end, so x becomes 150 and y 120; an infinity
    // goes to the end of its sign. A scale that is not finite or is negative gives an icon side of
    // 38, while the huge but finite 1e30 is held at 256.
    const struct
    {
        double x, y;
        float scale, alpha;
        QPointF placed;
        double iconSide;
    } kCases[] = {
        {kNaN, 400, float(kNaN), float(kNaN), {150, 400}, 38},
        {kInfinity, -kInfinity, 1e30f, 1e30f, {850, 120}, 256},
        {-kInfinity, kNaN, float(kInfinity), -float(kInfinity), {150, 120}, 38},
        {1e30, -1e30, -1e30f, 0.5f, {850, 120}, 38},
    };
    test_support::TempFolder folder;
    // The picture has the size of kPlan, so the expected places follow from the same 15 % and 85 %
    // as for the plain rectangle.
    QImage plan(int(kPlan.width()), int(kPlan.height()), QImage::Format_RGB32);
    plan.fill(kPlanColor);
    MapData written;
    written.Source = MapData::kSourceImageFile;
    written.FilePath = "plan.png";
    folder.Write(QStringLiteral("plan.png"), scene_test::PngBytes(plan));
    // Our writer stores whole positions; a map file edited by hand may hold
    // any text. Each camera's place is written as a mark, then replaced.
    constexpr int kMarkX = 1000001;
    constexpr int kMarkY = 2000001;
    // Adding the camera's number makes every mark unique, 1000002 and 2000002 for the first
    // camera, so a replacement touches one attribute only.
    for (const auto& c : kCases) {
        const int number = int(written.Cameras.size()) + 1;
        MapCamera camera = Camera(number, kMarkX + number, kMarkY + number);
        camera.Scale = c.scale;
        camera.Alpha = c.alpha;
        written.Cameras.push_back(camera);
    }
    const QString path = folder.File(QStringLiteral("map.xml"));
    ASSERT_TRUE(SettingsManager::WriteMap(&written, path));
    QByteArray text = test_support::TempFolder::Read(path);
    for (int number = 1; number <= int(std::size(kCases)); ++number) {
        const auto& c = kCases[number - 1];
        text.replace(QByteArray::number(kMarkX + number), QByteArray::number(c.x));
        text.replace(QByteArray::number(kMarkY + number), QByteArray::number(c.y));
    }
    // Confirms that the marks were found and replaced; otherwise the document would load ordinary
    // large numbers and the case would go untested.
    ASSERT_TRUE(text.contains("x=\"nan\"") && text.contains("y=\"-inf\"")) << text.toStdString();
    folder.Write(QStringLiteral("map.xml"), text);

    MapDocument document;
    ASSERT_TRUE(document.Load(path));
    TestView view;
    QStringList painterWarnings;
    {
        // Painting with a transform that is not a number makes QPainter say so.
        const CapturedMessages messages;
        // Built while messages are captured, because a bad transform could be used as early as the
        // first paint.
        view.BuildScene(document.GetSettings(), document.CreateProvider());
        view.UpdateAllCamerasItemState(IconState::Red);
        QApplication::processEvents();
        view.viewport()->grab();
        painterWarnings = messages.Messages().filter(QStringLiteral("QPainter"));
    }
    EXPECT_TRUE(painterWarnings.isEmpty()) << painterWarnings.join('\n').toStdString();
    for (int number = 1; number <= int(std::size(kCases)); ++number) {
        const auto& c = kCases[number - 1];
        SCOPED_TRACE(number);
        const CameraGraphicsItem* item = view.FindCameraItem(number);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->pos(), c.placed);
        EXPECT_EQ(item->IconRect().width(), c.iconSide);
    }

    ASSERT_EQ(view.CollectCameras(document.GetSettings()), int(std::size(kCases)));
    ASSERT_TRUE(document.Save());
    MapData read;
    ASSERT_TRUE(SettingsManager::ReadMap(&read, path));
    ASSERT_EQ(read.Cameras.size(), std::size(kCases));
    for (std::size_t i = 0; i < read.Cameras.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // The positions are finite by now: the items' places were collected, not the numbers first
        // read from the file.
        EXPECT_EQ(QPointF(read.Cameras[i].X, read.Cameras[i].Y), kCases[i].placed);
        // Scale and alpha must come back as they were read, NaN included, though the icon was
        // drawn with a limited scale.
        const auto same = [](float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; };
        EXPECT_TRUE(same(read.Cameras[i].Scale, kCases[i].scale));
        EXPECT_TRUE(same(read.Cameras[i].Alpha, kCases[i].alpha));
    }
}

// A state change repaints the changed icon's area alone. That area must hold
// all the icon paints (a turned icon's corners reach past its rectangle),
// and the icons beside it, which showed the same picture, keep theirs.
TEST(SceneViewTest, AChangedStateRepaintsItsIconWholeAndNothingElse)
{
    // The square reaches 20 from its centre along its sides and about 28 at its corners. Turned by
    // 45 degrees, a corner points straight up, so a point 26 above the centre is inside the icon
    // but outside its unturned rectangle.
    constexpr int kIconSide = 40;
    // Beyond the icon's rectangle, within the icon turned by 45 degrees.
    constexpr int kTurnedCorner = 26;
    TestView view;
    RectProvider provider;
    std::vector<MapCamera> cameras;
    for (int number = 1; number <= 3; ++number) {
        // The icons stand 120 plan units apart, about 89 pixels at the fit, while a turned one is
        // about 57 wide, so their areas stay separate.
        MapCamera camera = Camera(number, 300 + 120 * number, 300);
        camera.Angle = 45;
        camera.Scale = 1.0f;
        cameras.push_back(camera);
    }
    MapData map = Map(cameras);
    view.BuildScene(&map, &provider);
    view.SetCameraStateIndication(CameraGraphicsItem::kIndicationIconColor);
    const QPixmap square = scene_test::MaskPixmap(kIconSide, kIconSide, [](int, int) { return true; });
    for (int number = 1; number <= 3; ++number)
        view.FindCameraItem(number)->SetPixmap(square);
    // Brings the screen up to date first, so that the only repaint left to come is the one caused
    // by the state change.
    QApplication::processEvents();
    view.viewport()->repaint();
    // Reads the screen and not a fresh grab: a grab would paint the whole icon and hide a repaint
    // area that was too small.
    const auto shows = [&view](int number, QPoint offset, IconState state) {
        return scene_test::Near(OnScreenAt(view, OnScreen(view, view.FindCameraItem(number)) + offset),
                                CameraGraphicsItem::StateColor(state));
    };
    const QPoint corner(0, -kTurnedCorner);
    ASSERT_TRUE(shows(1, {}, IconState::Grey) && shows(2, {}, IconState::Grey) && shows(3, corner, IconState::Grey));
    const auto area = [&view](int number) {
        return view.mapFromScene(view.FindCameraItem(number)->sceneBoundingRect()).boundingRect();
    };
    // If the areas overlapped, repainting the second icon could rightly change pixels in the
    // copies of its neighbours.
    ASSERT_FALSE(area(1).intersects(area(2)) || area(3).intersects(area(2)));
    const QImage firstBefore = OnScreenArea(view, area(1));
    const QImage thirdBefore = OnScreenArea(view, area(3));

    view.UpdateCameraItemState(2, IconState::Red);
    // The repaint comes later through the event loop, so the screen is polled until the new colour
    // shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(2, {}, IconState::Red); }));
    EXPECT_TRUE(shows(2, corner, IconState::Red));
    EXPECT_TRUE(shows(2, -corner, IconState::Red));
    EXPECT_EQ(OnScreenArea(view, area(1)), firstBefore);
    EXPECT_EQ(OnScreenArea(view, area(3)), thirdBefore);
    // The screen copies cannot tell whether the picture shared by the grey icons was recoloured,
    // as the neighbours were not repainted. Painting everything anew shows that the first icon
    // still has its grey one.
    const QImage repainted = view.viewport()->grab().toImage();
    EXPECT_TRUE(scene_test::Near(repainted.pixelColor(OnScreen(view, view.FindCameraItem(1))),
                                 CameraGraphicsItem::StateColor(IconState::Grey)));
}
