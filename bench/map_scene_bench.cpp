#include "bench/ratio_reporter.h"
#include "map_scene/camera_graphics_item.h"
#include "map_scene/i_graphics_item_provider.h"
#include "map_scene/scene_view.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QWheelEvent>
#include <malloc.h>

namespace {

constexpr int kCameras = 2048;
const QRectF kPlan(0, 0, 4000, 3000);
const QSize kViewSize(1600, 1000);
constexpr int kColumns = 64;
constexpr int kStates = 4;
// One icon's new state and its repaint; every icon's new state and the
// repaint, in either indication.
constexpr double kOneChangeTargetMs = 1.0;
constexpr double kRefreshTargetMs = 5.0;
// Icons of the largest scale a map file may ask for, each turned its own way.
constexpr int kLargeIcons = 256;
constexpr float kLargeScale = 2.0f;
constexpr int kNotch = 120;
constexpr double kMegabyte = 1024.0 * 1024.0;

// The n-th of the icon states, round and round.
IconState NthState(int n)
{
    return static_cast<IconState>(n % kStates);
}

// A fresh 4000 x 3000 background each time; the view's scene owns it.
class PlanProvider : public scene_provider::IGraphicsItemProvider
{
public:
    PlanProvider() : item_(new QGraphicsRectItem(kPlan)) { item_->setBrush(Qt::lightGray); }
    QGraphicsItem* GetGraphicsItem() override { return item_; }

private:
    QGraphicsRectItem* const item_;
};

MapData Map(int cameras = kCameras, float scale = MapCamera().Scale, bool turned = false)
{
    MapData map;
    const int columns = std::min(cameras, kColumns);
    const double stepX = kPlan.width() / columns;
    const double stepY = kPlan.height() / ((cameras + columns - 1) / columns);
    for (int i = 0; i < cameras; ++i) {
        MapCamera camera;
        camera.QuvNumber = i + 1;
        camera.X = (i % columns) * stepX;
        camera.Y = (i / columns) * stepY;
        camera.Scale = scale;
        camera.Angle = turned ? i % 360 - 180 : 0;
        map.Cameras.push_back(camera);
    }
    return map;
}

// Counts the paints of the viewport, so that a repaint is waited for as the
// event loop brings it.
class PaintCounter : public QObject
{
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

double HeapMegabytes()
{
    return static_cast<double>(mallinfo2().uordblks) / kMegabyte;
}

struct Shown
{
    explicit Shown(MapData data = Map()) : Data(std::move(data))
    {
        View.resize(kViewSize);
        View.show();
        View.viewport()->installEventFilter(&Counter);
        View.BuildScene(&Data, &Provider);
        // The window is exposed, and so really painted, once its events have run.
        QApplication::processEvents();
    }
    // The repaint that the changes so far asked for, as the event loop runs it.
    void Repainted()
    {
        const int before = Counter.Paints;
        while (Counter.Paints == before)
            QApplication::processEvents();
    }
    void Refresh(int round, int cameras = kCameras)
    {
        for (int camera = 1; camera <= cameras; ++camera)
            View.UpdateCameraItemState(camera, NthState(camera + round));
        Repainted();
    }
    double HeapAtStart = HeapMegabytes();
    MapData Data;
    PlanProvider Provider;
    PaintCounter Counter;
    SceneView View;
};

// The heap's growth since before the map was shown, and the icons' shared
// pictures beside the most they may take.
void ReportMemory(benchmark::State& state, const Shown& shown)
{
    state.counters["heap_MB"] = HeapMegabytes() - shown.HeapAtStart;
    state.counters["pictures_MB"] = static_cast<double>(CameraGraphicsItem::PicturesBytes()) / kMegabyte;
    state.counters["target_pictures_MB"] = static_cast<double>(CameraGraphicsItem::PicturesBudgetBytes()) / kMegabyte;
}

void BM_BuildScene_2048(benchmark::State& state)
{
    MapData map = Map();
    SceneView view;
    view.resize(kViewSize);
    for (auto _ : state) {
        PlanProvider provider;
        view.BuildScene(&map, &provider);
    }
}
BENCHMARK(BM_BuildScene_2048)->Unit(benchmark::kMillisecond);

// What the controller's status refresh does once a second.
void BM_StateChanges_2048(benchmark::State& state)
{
    Shown shown;
    IconState cameraState = IconState::Grey;
    for (auto _ : state) {
        cameraState = cameraState == IconState::Grey ? IconState::Green : IconState::Grey;
        for (int camera = 1; camera <= kCameras; ++camera)
            shown.View.UpdateCameraItemState(camera, cameraState);
    }
}
BENCHMARK(BM_StateChanges_2048)->Unit(benchmark::kMillisecond);

// One camera of the 2048 takes a new state and the view repaints as its
// event loop asks; argument: the state indication (ring, icon colour).
void BM_OneStateChangeAndRepaint_2048(benchmark::State& state)
{
    Shown shown;
    shown.View.SetCameraStateIndication(static_cast<int>(state.range(0)));
    for (int warm = 0; warm < kStates; ++warm)
        shown.Refresh(warm);
    constexpr int kChanged = kCameras / 2;
    int round = 0;
    for (auto _ : state) {
        shown.View.UpdateCameraItemState(kChanged, NthState(++round));
        shown.Repainted();
    }
    state.counters["target_ms"] = kOneChangeTargetMs;
}
BENCHMARK(BM_OneStateChangeAndRepaint_2048)
    ->Arg(CameraGraphicsItem::kIndicationRing)
    ->Arg(CameraGraphicsItem::kIndicationIconColor)
    ->Unit(benchmark::kMillisecond);

// Every camera a new state, as the controller's refresh may find them, then
// the repaint the event loop brings; argument as above. The heap's growth
// since before the map was shown is mostly what the icons keep.
void BM_StateChangesAndRepaint_2048(benchmark::State& state)
{
    Shown shown;
    shown.View.SetCameraStateIndication(static_cast<int>(state.range(0)));
    int round = 0;
    // The refresh of a map on screen for a while: every icon has shown every
    // state once since the last zoom.
    for (int warm = 0; warm < kStates; ++warm)
        shown.Refresh(++round);
    for (auto _ : state)
        shown.Refresh(++round);
    state.counters["target_ms"] = kRefreshTargetMs;
    ReportMemory(state, shown);
}
BENCHMARK(BM_StateChangesAndRepaint_2048)
    ->Arg(CameraGraphicsItem::kIndicationRing)
    ->Arg(CameraGraphicsItem::kIndicationIconColor)
    ->Unit(benchmark::kMillisecond);

// The first repaint after a zoom, one notch in and one out by turns, the
// icons having shown every state; argument as above.
void BM_ZoomAndRepaint_2048(benchmark::State& state)
{
    Shown shown;
    shown.View.SetCameraStateIndication(static_cast<int>(state.range(0)));
    for (int warm = 0; warm < kStates; ++warm)
        shown.Refresh(warm);
    // Zoomed in once first, so that zooming out is not stopped at the fit.
    const QPoint centre = shown.View.viewport()->rect().center();
    const auto wheel = [&](int delta) {
        QWheelEvent event(centre, shown.View.viewport()->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(shown.View.viewport(), &event);
        shown.Repainted();
    };
    wheel(kNotch);
    int delta = kNotch;
    for (auto _ : state) {
        delta = -delta;
        wheel(delta);
    }
}
BENCHMARK(BM_ZoomAndRepaint_2048)
    ->Arg(CameraGraphicsItem::kIndicationRing)
    ->Arg(CameraGraphicsItem::kIndicationIconColor)
    ->Unit(benchmark::kMillisecond);

// The first repaint after a change that draws every icon's picture anew (a
// zoom, the indication switched); argument as above.
void BM_RepaintAllIconsDrawnAnew_2048(benchmark::State& state)
{
    Shown shown;
    const int indication = static_cast<int>(state.range(0));
    for (auto _ : state) {
        shown.View.SetCameraStateIndication(indication);
        shown.View.viewport()->repaint();
    }
}
BENCHMARK(BM_RepaintAllIconsDrawnAnew_2048)
    ->Arg(CameraGraphicsItem::kIndicationRing)
    ->Arg(CameraGraphicsItem::kIndicationIconColor)
    ->Unit(benchmark::kMillisecond);

// 256 icons at scale 2 (what a map file may ask for), each turned its own
// way, through all four states: what the icons keep then.
void BM_LargeIconsMemory_256(benchmark::State& state)
{
    Shown shown(Map(kLargeIcons, kLargeScale, true));
    int round = 0;
    for (auto _ : state)
        shown.Refresh(++round, kLargeIcons);
    ReportMemory(state, shown);
}
BENCHMARK(BM_LargeIconsMemory_256)->Iterations(kStates)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::RunWithRatios(
        argc, argv,
        {{"state changes + repaint / state changes", "BM_StateChangesAndRepaint_2048/0", "BM_StateChanges_2048", 0}});
}
