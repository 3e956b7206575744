#include "bench/ratio_reporter.h"
#include "map_scene/camera_graphics_item.h"
#include "map_scene/i_graphics_item_provider.h"
#include "map_scene/scene_view.h"

#include <QApplication>
#include <QGraphicsRectItem>

namespace {

constexpr int kCameras = 2048;
const QRectF kPlan(0, 0, 4000, 3000);
const QSize kViewSize(1600, 1000);
constexpr int kColumns = 64;
// The refresh and one repaint of the whole map must fit in this.
constexpr double kRefreshTargetMs = 5.0;
constexpr int kStates = 4;

// A fresh 4000 x 3000 background each time; the view's scene owns it.
class PlanProvider : public scene_provider::IGraphicsItemProvider
{
public:
    PlanProvider() : item_(new QGraphicsRectItem(kPlan)) { item_->setBrush(Qt::lightGray); }
    QGraphicsItem* GetGraphicsItem() override { return item_; }

private:
    QGraphicsRectItem* const item_;
};

MapData Map()
{
    MapData map;
    const double stepX = kPlan.width() / kColumns;
    const double stepY = kPlan.height() / (kCameras / kColumns);
    for (int i = 0; i < kCameras; ++i) {
        MapCamera camera;
        camera.QuvNumber = i + 1;
        camera.X = (i % kColumns) * stepX;
        camera.Y = (i / kColumns) * stepY;
        map.Cameras.push_back(camera);
    }
    return map;
}

struct Shown
{
    Shown()
    {
        View.resize(kViewSize);
        View.show();
        View.BuildScene(&Data, &Provider);
        // The window is exposed, and so really painted, once its events have run.
        QApplication::processEvents();
    }
    MapData Data = Map();
    PlanProvider Provider;
    SceneView View;
};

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
    int cameraState = 0;
    for (auto _ : state) {
        cameraState = 1 - cameraState;
        for (int camera = 1; camera <= kCameras; ++camera)
            shown.View.UpdateCameraItemState(camera, cameraState);
    }
}
BENCHMARK(BM_StateChanges_2048)->Unit(benchmark::kMillisecond);

// Every camera a new state, as the controller's refresh may find them, then
// one repaint of the whole view; argument: the state indication (ring, icon
// colour).
void BM_StateChangesAndRepaint_2048(benchmark::State& state)
{
    Shown shown;
    shown.View.SetCameraStateIndication(static_cast<int>(state.range(0)));
    int round = 0;
    const auto refresh = [&] {
        ++round;
        for (int camera = 1; camera <= kCameras; ++camera)
            shown.View.UpdateCameraItemState(camera, (camera + round) % kStates);
        shown.View.viewport()->repaint();
    };
    // The refresh of a map on screen for a while: every icon has shown every
    // state once since the last zoom.
    for (int warm = 0; warm < kStates; ++warm)
        refresh();
    for (auto _ : state)
        refresh();
    state.counters["target_ms"] = kRefreshTargetMs;
}
BENCHMARK(BM_StateChangesAndRepaint_2048)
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::RunWithRatios(
        argc, argv,
        {{"state changes + repaint / state changes", "BM_StateChangesAndRepaint_2048/0", "BM_StateChanges_2048", 0}});
}
