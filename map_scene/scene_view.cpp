/*
 * Shows a map background in a graphics view with camera icons as its child items, and turns
 * pointer, wheel and key events into previews, zooming and camera editing. BuildScene empties the
 * scene, places an item for each camera record and fits the map to the view; CollectCameras goes
 * the other way and writes the items back into records. cameraItems_ is the ordered list of items,
 * and cameraIndex_ is a lookup derived from it that has to be rebuilt when an entry is renumbered
 * or erased. State and text updates pass through the view's own signals, so they reach the items
 * on the view's thread. The preview is a child of the hovered icon and is opened, fed and deleted
 * under previewMutex_, because frames arrive on another thread.
 */
#include "map_scene/scene_view.h"

#include "foundation/local_codepage.h"
#include "foundation/platform/debugger_output.h"
#include "map_scene/camera_graphics_item.h"
#include "map_scene/camera_preview.h"
#include "map_scene/dialog_camera_edit.h"

#include <QApplication>
#include <QBrush>
#include <QCursor>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

const char* const kCameraIconPath = ":/QuvMapQt/icons/cam_p.png";
const char* const kCircleIconPath = ":/QuvMapQt/icons/cam_pc.png";
// A record with this Type gets the circle icon; any other value falls back to the plain one.
constexpr std::uint32_t kCircleIconType = 1;

constexpr int kCheckerSide = 256;
const QColor kCheckerShade(250, 250, 250);

// A camera stored left of or above the background comes in this far; one
// beyond its right or bottom edge stops this far in.
constexpr double kClampNear = 0.15;
constexpr double kClampFar = 0.85;

// One notch (120 eighths of a degree) scales by the square root of the base.
constexpr double kZoomBase = 1.6;
constexpr double kDeltaPerZoomBase = 240.0;
// Limits zooming in by wheel only. Fitting a very small map may give a larger scale, which
// wheelEvent allows for.
constexpr double kMaxZoom = 16.0;

constexpr qreal kCameraZ = 0.0;
// The preview is a child of its icon, so raising the icon also lifts the preview above the
// neighbouring cameras.
constexpr qreal kHoveredCameraZ = 1.0;
// The preview goes right of and below the icon when it fits with this margin.
constexpr int kPreviewFitMargin = 80;

const char* const kCamerasNotEditableText
    = "Рисунок карты не показан, поэтому камеры на ней нельзя добавлять, изменять, удалять и передвигать";

// The camera being edited, and one whose number was asked for again.
const QColor kEditedHighlight(Qt::red);
const QColor kDuplicateHighlight(Qt::darkMagenta);

// Builds one 512 by 512 tile with two shaded squares on its diagonal; the brush repeats it without
// a seam. It is a function and not a constant because a QPixmap needs the application object to
// exist first.
QBrush CheckerBrush()
{
    QPixmap checker(2 * kCheckerSide, 2 * kCheckerSide);
    checker.fill(Qt::white);
    QPainter painter(&checker);
    painter.fillRect(0, 0, kCheckerSide, kCheckerSide, kCheckerShade);
    painter.fillRect(kCheckerSide, kCheckerSide, kCheckerSide, kCheckerSide, kCheckerShade);
    return QBrush(checker);
}

// A position that is not a number goes where one below the start would.
double Clamped(double value, double start, double length)
{
    // With start 0 and length 1000, -5 becomes 150, 1200 becomes 850, and 1000 itself stays. The
    // test is written as a negation because a comparison with NaN is false, so NaN enters this
    // branch too.
    if (!(value >= start))
        value = start + kClampNear * length;
    if (value > start + length)
        value = start + kClampFar * length;
    return value;
}

// Takes the axis that turned further, so a wheel event reported as horizontal zooms as well; on a
// tie the vertical value wins.
int WheelDelta(const QWheelEvent& event)
{
    const QPoint angle = event.angleDelta();
    return std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
}

// The type check is what makes the static_cast valid. The background and any other kind of item
// give null, as does a null item, so callers can pass the result of itemAt directly.
CameraGraphicsItem* AsCamera(QGraphicsItem* item)
{
    return item != nullptr && item->type() == CameraGraphicsItem::Type ? static_cast<CameraGraphicsItem*>(item)
                                                                       : nullptr;
}

} // namespace

SceneView::SceneView(QWidget* parent)
    : QGraphicsView(parent)
    , cameraIcon_(QString::fromLatin1(kCameraIconPath))
    , cameraIconCircle_(QString::fromLatin1(kCircleIconPath))
{
    // setScene does not take ownership; the parent given here is what deletes the scene along with
    // the view.
    setScene(new QGraphicsScene(this));
    // Also turns mouse tracking on, which the hover preview needs.
    setTransformationAnchor(AnchorUnderMouse);
    setDragMode(ScrollHandDrag);
    // A state refresh repaints the icons that changed, not the whole map.
    setViewportUpdateMode(MinimalViewportUpdate);
    // Every item shown here sets the pen, brush and font it draws with and
    // restores its transform: a saved painter per icon would cost a fifth of
    // a refresh.
    setOptimizationFlag(DontSavePainterState);
    setCacheMode(CacheBackground);
    setBackgroundBrush(CheckerBrush());
    // What Qt 5.15 makes of its former high-quality antialiasing hint.
    setRenderHint(QPainter::Antialiasing);

    // These connections have the default type: a signal emitted on another thread is queued to the
    // view's thread, while one emitted on the view's own thread runs the slot at once. That is
    // what lets the text updates be called from any thread without touching items there.
    connect(this, &SceneView::SignalAllCamerasItemState, this, &SceneView::SlotAllCamerasItemState);
    connect(this, &SceneView::SignalCameraItemState, this, &SceneView::SlotCameraItemState);
    connect(this, &SceneView::SignalCameraPreviewServerInfo, this, &SceneView::SlotCameraPreviewServerInfo);
    connect(this, &SceneView::SignalCameraPreviewCameraName, this, &SceneView::SlotCameraPreviewCameraName);
}

SceneView::~SceneView()
{
    // The scene is a child object and is deleted only by the base destructor, after previewMutex_
    // and the other members are gone. The preview therefore has to be closed here, while the lock
    // still exists.
    LockAndClosePreview();
}

void SceneView::BuildScene(MapData* map, scene_provider::IGraphicsItemProvider* provider)
{
    // Runs before the provider is asked, so a map without a background leaves an empty scene and
    // not the previous map.
    RemoveAllItems();
    QGraphicsItem* background = provider != nullptr ? provider->GetGraphicsItem() : nullptr;
    if (background == nullptr)
        return;

    backgroundItem_ = background;
    // Clips the background's own painting only. Camera icons are its children and may still reach
    // over its edge.
    backgroundItem_->setFlags(QGraphicsItem::ItemClipsToShape);
    backgroundItem_->setZValue(0);
    // The scene owns the background from here on, and with it the camera items parented to it;
    // scene()->clear() deletes them all.
    scene()->addItem(backgroundItem_);
    const QRectF bounds = backgroundItem_->boundingRect();
    // A fixed scene rectangle keeps the scroll range at the map's size; otherwise it would grow
    // with icons dragged or previews opened beyond the edge.
    scene()->setSceneRect(bounds);
    PlaceCameras(map->Cameras);
    // On a background without area Clamped moves every camera to the same corner. The flag then
    // blocks editing and makes CollectCameras leave the loaded positions alone.
    camerasPlaced_ = !bounds.isEmpty();

    // New items start in viewing mode whatever the mode was before, so edit mode has to be
    // switched on again after a map is built.
    for (const auto& entry : cameraItems_) {
        entry.second->setFlag(QGraphicsItem::ItemIsMovable, false);
        entry.second->SetShowCaption(false);
        entry.second->setCursor(Qt::PointingHandCursor);
    }
    editMode_ = false;
    // Comes last because it also rescales the camera items, which must already be in the list.
    ResetZoom();
}

void SceneView::PlaceCameras(const std::vector<MapCamera>& cameras)
{
    const QRectF bounds = backgroundItem_->boundingRect();
    cameraItems_.reserve(cameras.size());
    for (const MapCamera& camera : cameras) {
        CameraGraphicsItem* item = AddCameraItem(camera);
        // Positions are in the background's coordinates. A camera pulled in from outside keeps its
        // new place, and CollectCameras later stores that place instead of the loaded one.
        item->setPos(Clamped(camera.X, bounds.x(), bounds.width()), Clamped(camera.Y, bounds.y(), bounds.height()));
    }
}

// Creates the item as a child of the background, which must exist, and enters it in both
// containers. Position, scale, movability and caption are left to the caller.
CameraGraphicsItem* SceneView::AddCameraItem(const MapCamera& camera)
{
    auto* item = new CameraGraphicsItem(IconFor(camera), camera, stateIndication_, backgroundItem_);
    cameraItems_.emplace_back(camera.QuvNumber, item);
    // emplace does not replace an entry, so when two cameras share a number the index keeps the
    // first one.
    cameraIndex_.emplace(camera.QuvNumber, item);
    // Scaling about the icon's centre keeps that centre on the same map point at every zoom; about
    // the corner, icons would drift as the zoom changes.
    item->setTransformOriginPoint(item->IconRect().center());
    return item;
}

const QPixmap& SceneView::IconFor(const MapCamera& camera) const
{
    return camera.Type == kCircleIconType ? cameraIconCircle_ : cameraIcon_;
}

// Walks the list in order and lets emplace ignore later duplicates, so each number leads to its
// first item. If two items have number 5 and the first is deleted, the rebuild makes 5 lead to the
// second.
void SceneView::RebuildCameraIndex()
{
    cameraIndex_.clear();
    for (const auto& entry : cameraItems_)
        cameraIndex_.emplace(entry.first, entry.second);
}

void SceneView::ClearScene()
{
    RemoveAllItems();
}

void SceneView::RemoveAllItems()
{
    // Must precede clear(): the preview is a child of a camera item and would be deleted with it,
    // leaving preview_ dangling while the frame thread may be using it.
    LockAndClosePreview();
    scene()->clear();
    // clear() has just deleted the items these containers point to, so they are emptied before
    // anything can look up a camera.
    cameraItems_.clear();
    cameraIndex_.clear();
    camerasPlaced_ = false;
    resetTransform();
    backgroundItem_ = nullptr;
    zoomFitted_ = false;
}

void SceneView::ResetZoom()
{
    if (backgroundItem_ != nullptr)
        fitInView(backgroundItem_, Qt::KeepAspectRatio);
    // While this is set, resizeEvent fits the map again; without a background there is nothing to
    // fit.
    zoomFitted_ = backgroundItem_ != nullptr;
    RescaleCameraItems();
    viewport()->update();
}

void SceneView::RescaleCameraItems()
{
    // The view is only ever scaled equally on both axes here, so m11 is the zoom. At zoom 4 an
    // item gets scale 0.25 and keeps its size on screen.
    const qreal scale = 1.0 / transform().m11();
    for (const auto& entry : cameraItems_)
        entry.second->setScale(scale);
}

void SceneView::SetCamerasEditMode(bool on)
{
    for (const auto& entry : cameraItems_) {
        // Where nothing says where the cameras are, a drag would be shown and
        // never saved.
        entry.second->setFlag(QGraphicsItem::ItemIsMovable, on && camerasPlaced_);
        entry.second->SetShowCaption(on);
        entry.second->setCursor(on ? Qt::OpenHandCursor : Qt::PointingHandCursor);
    }
    editMode_ = on;
    viewport()->update();
}

bool SceneView::IsCamerasEditMode() const
{
    return editMode_;
}

void SceneView::SetCameraStateIndication(int type)
{
    // Kept as well as applied, because AddCameraItem gives this value to items created later.
    stateIndication_ = type;
    for (const auto& entry : cameraItems_)
        entry.second->SetStateIndication(type);
    viewport()->update();
}

int SceneView::CollectCameras(MapData* map)
{
    if (!camerasPlaced_)
        return static_cast<int>(map->Cameras.size());
    map->Cameras.clear();
    map->Cameras.reserve(cameraItems_.size());
    for (const auto& entry : cameraItems_) {
        // Dragging moves the item but not the record inside it, so X and Y are taken from the
        // item's position and the other fields from its record.
        MapCamera camera = entry.second->GetCamera();
        camera.X = entry.second->pos().x();
        camera.Y = entry.second->pos().y();
        map->Cameras.push_back(std::move(camera));
    }
    return static_cast<int>(map->Cameras.size());
}

void SceneView::UpdateCameraItemState(int camera, IconState state)
{
    emit SignalCameraItemState(camera, state);
}

void SceneView::UpdateAllCamerasItemState(IconState state)
{
    emit SignalAllCamerasItemState(state);
}

void SceneView::UpdatePreviewCameraName(int camera, const QString& text)
{
    emit SignalCameraPreviewCameraName(camera, text);
}

void SceneView::UpdatePreviewServerInfo(int camera, const QString& text)
{
    emit SignalCameraPreviewServerInfo(camera, text);
}

void SceneView::PreviewNewFrame(int camera, double time, int width, int height, int size, FrameFormat format,
                                const unsigned char* data)
{
    std::lock_guard<std::mutex> lock(previewMutex_); // after the frame-pacing lock
    // The lock is held through SetFrame so that the GUI thread cannot delete the preview in the
    // middle of the call.
    if (preview_ != nullptr)
        preview_->SetFrame(camera, time, width, height, size, format, data);
}

CameraGraphicsItem* SceneView::FindCameraItem(int camera) const
{
    const auto found = cameraIndex_.find(camera);
    return found != cameraIndex_.end() ? found->second : nullptr;
}

bool SceneView::HasBackground() const
{
    return backgroundItem_ != nullptr;
}

void SceneView::SlotAllCamerasItemState(IconState state)
{
    for (const auto& entry : cameraItems_)
        entry.second->SetState(state);
}

void SceneView::SlotCameraItemState(int camera, IconState state)
{
    // Goes through the index, so of several items with the same number only the first changes;
    // SlotAllCamerasItemState reaches them all.
    if (CameraGraphicsItem* item = FindCameraItem(camera))
        item->SetState(state);
}

void SceneView::SlotCameraPreviewServerInfo(int camera, QString info)
{
    std::lock_guard<std::mutex> lock(previewMutex_); // first; the frame-pacing lock is never taken inside
    // A queued text can arrive after the preview has closed, hence the check under the lock.
    if (preview_ != nullptr)
        emit preview_->SignalNewServerInfo(camera, info);
}

void SceneView::SlotCameraPreviewCameraName(int camera, QString name)
{
    std::lock_guard<std::mutex> lock(previewMutex_); // first; the frame-pacing lock is never taken inside
    if (preview_ != nullptr)
        emit preview_->SignalNewCameraName(camera, name);
}

void SceneView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->localPos().toPoint();
    QGraphicsItem* item = itemAt(pos);
    platform::DebuggerOutput("void SceneView::mousePressEvent(QMouseEvent* event)");
    platform::DebuggerOutput(" x " + std::to_string(pos.x()) + "  y " + std::to_string(pos.y()));
    CameraGraphicsItem* camera = AsCamera(item);
    // Returns without calling the base class, so a click that opens a camera window does not also
    // start a scroll drag.
    if (camera != nullptr && !editMode_ && event->button() == Qt::LeftButton) {
        platform::DebuggerOutput("Left click: to show camera " + std::to_string(camera->GetNumber()) + " window ");
        emit SignalCameraLeftClick(camera->GetNumber());
        return;
    }
    // Only edit mode gets this far with a left press on a camera. The press is answered with a
    // message because the item was not made movable.
    if (camera != nullptr && event->button() == Qt::LeftButton && !camerasPlaced_) {
        ShowCamerasNotEditableMessage();
        return;
    }
    // The menus run a nested event loop in which the camera may be deleted, so its number is
    // handed on and the item pointer is not used afterwards.
    if (item != nullptr && event->button() == Qt::RightButton) {
        if (item == backgroundItem_)
            ShowMenuRightClickMap(pos);
        else if (editMode_ && camera != nullptr)
            ShowMenuRightClickCamera(camera->GetNumber(), pos);
    }
    QGraphicsView::mousePressEvent(event);
}

void SceneView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    platform::DebuggerOutput("MapView::  mouseReleaseEvent");
}

void SceneView::mouseMoveEvent(QMouseEvent* event)
{
    // Kept in viewport pixels and not as a scene point: InsertCamera converts it when the key is
    // pressed, so a zoom without a mouse move still gives the point under the pointer.
    lastMousePos_ = event->localPos().toPoint();
    QGraphicsItem* item = itemAt(lastMousePos_);
    // Three cases: a camera opens its preview or keeps it, any other item closes it, and the bare
    // area outside the map changes nothing.
    if (CameraGraphicsItem* camera = AsCamera(item)) {
        OpenPreview(camera);
    } else if (item != nullptr) {
        LockAndClosePreview();
        for (const auto& entry : cameraItems_)
            entry.second->setZValue(kCameraZ);
    }
    QGraphicsView::mouseMoveEvent(event);
}

void SceneView::OpenPreview(CameraGraphicsItem* item)
{
    const int number = item->GetNumber();
    const QString name = item->GetName();
    const QString info = item->GetInfo();
    std::lock_guard<std::mutex> lock(previewMutex_); // first; the frame-pacing lock is never taken inside
    // Runs on each mouse move over a camera. A visible preview of the same camera is kept, so its
    // stream is not restarted; otherwise the old one closes before a new one is made.
    if (preview_ != nullptr && (preview_->GetCamera() != number || !preview_->isVisible()))
        ClosePreview();
    if (preview_ != nullptr)
        return;

    item->setZValue(kHoveredCameraZ);
    const QRectF itemRect = item->IconRect();
    // For an icon 32 wide, half is 16 and off is 16 - 11.31 = 4.69, so the preview's corner
    // touches the icon's circle diagonally instead of the corner of its square.
    const double half = itemRect.width() / 2;
    // From the icon's edge to the point at 45 degrees on its circle.
    const double off = half - std::sin(M_PI / 4) * half;
    preview_ = new CameraPreview(number, name, info, QString(), item);
    const QPoint p = mapFromScene(item->scenePos());
    const QRectF previewRect = preview_->boundingRect();
    // p is in viewport pixels, and icon units equal pixels because of the inverse scale, so the
    // widths can be added. With a view 800 wide, a preview of 320 and an icon of 32, the right
    // side is used up to p.x() = 368. Beyond that the preview goes to the left, at a negative x
    // relative to the icon.
    const double x = p.x() + previewRect.width() + itemRect.width() + kPreviewFitMargin <= width()
                         ? itemRect.width() - off
                         : off - previewRect.width();
    const double y = p.y() + previewRect.height() + itemRect.height() + kPreviewFitMargin <= height()
                         ? itemRect.height() - off
                         : off - previewRect.height();
    preview_->setPos(static_cast<int>(x), static_cast<int>(y));
    // previewMutex_ is still held here and is not recursive: a directly connected slot that called
    // back into a locking method of this view would deadlock.
    emit SignalCameraPreview(number);
}

void SceneView::ClosePreview()
{
    if (preview_ == nullptr)
        return;
    // The number has to be read before the preview is deleted. The early return above means each
    // opened preview is reported closed once, however many events ask for it.
    emit SignalCameraPreviewClosed(preview_->GetCamera());
    preview_->Reset();
    if (preview_->scene() != nullptr)
        preview_->scene()->removeItem(preview_);
    delete preview_;
    preview_ = nullptr;
}

void SceneView::LockAndClosePreview()
{
    std::lock_guard<std::mutex> lock(previewMutex_); // first; the frame-pacing lock is never taken inside
    ClosePreview();
}

bool SceneView::viewportEvent(QEvent* event)
{
    // Leaving the viewport closes the preview at once, whereas a deactivated window closes it only
    // if the pointer is no longer over the map.
    if (event->type() == QEvent::Leave)
        LockAndClosePreview();
    else if (event->type() == QEvent::WindowDeactivate)
        ClosePreviewUnlessPointerOnMap();
    return QGraphicsView::viewportEvent(event);
}

void SceneView::leaveEvent(QEvent* event)
{
    LockAndClosePreview();
    QGraphicsView::leaveEvent(event);
}

void SceneView::focusOutEvent(QFocusEvent* event)
{
    ClosePreviewUnlessPointerOnMap();
    QGraphicsView::focusOutEvent(event);
}

void SceneView::ClosePreviewUnlessPointerOnMap()
{
    // Not every platform sends a leave when a window comes over the map; that
    // window is what lies under the pointer then.
    if (QApplication::widgetAt(QCursor::pos()) != viewport())
        LockAndClosePreview();
}

void SceneView::wheelEvent(QWheelEvent* event)
{
    // Together with the next check this keeps the fit ratios below from dividing by zero and gives
    // up when there is no map.
    if (viewport()->width() == 0 || viewport()->height() == 0 || backgroundItem_ == nullptr)
        return;
    const QRectF bounds = backgroundItem_->boundingRect();
    if (bounds.width() == 0 || bounds.height() == 0)
        return;

    const double fitX = viewport()->width() / bounds.width();
    const double fitY = viewport()->height() / bounds.height();
    const int delta = WheelDelta(*event);
    // A notch of 120 gives 1.6 to the power 0.5, about 1.265, and -120 gives about 0.79, so a step
    // in and a step out cancel. Devices that report smaller deltas get proportionally smaller
    // steps: 30 gives about 1.06.
    double factor = std::pow(kZoomBase, delta / kDeltaPerZoomBase);
    const double current = transform().m11();
    const double next = current * factor;
    event->accept();
    if (delta > 0 && current >= kMaxZoom)
        return; // a small map fitted above the cap: stepping down to it would zoom out
    // Shortens the last step to end exactly at the cap: from 14, a notch would give 17.7, so the
    // factor becomes 16 / 14.
    if (next > kMaxZoom && delta > 0)
        factor = kMaxZoom / current;
    // Being below both ratios means the whole map would be smaller than its fitted size. For an
    // 800 by 600 viewport and a 1600 by 1000 map the ratios are 0.5 and 0.6; a notch out from 0.55
    // gives 0.43, so the map is fitted instead.
    if (next < fitX && next < fitY && delta < 0) {
        ResetZoom();
        return;
    }
    scale(factor, factor);
    // From now on a resize keeps the operator's zoom instead of fitting the map again.
    zoomFitted_ = false;
    RescaleCameraItems();
}

void SceneView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first so that the fit works with the new viewport size.
    QGraphicsView::resizeEvent(event);
    if (zoomFitted_)
        ResetZoom();
}

void SceneView::keyPressEvent(QKeyEvent* event)
{
    // Other keys are swallowed so the keyboard never scrolls the map.
    if (event->key() == Qt::Key_Insert)
        InsertCamera();
}

void SceneView::InsertCamera()
{
    platform::DebuggerOutput("void SceneView::InsertCamera()");
    if (!editMode_)
        return;
    const QPointF point = mapToScene(lastMousePos_);
    platform::DebuggerOutput("ShowDialogAddCamera");
    ShowDialogAddCamera(point.x(), point.y());
}

void SceneView::ShowMenuRightClickMap(QPoint pos)
{
    QMenu menu;
    // Stays null outside edit mode, when the entry is not offered.
    QAction* addCamera = nullptr;
    if (editMode_) {
        addCamera = menu.addAction(QStringLiteral("Добавить камеру"));
        menu.addSeparator();
    }
    QAction* resetZoom = menu.addAction(QStringLiteral("Сбросить зум"));
    QAction* showHide = menu.addAction(QStringLiteral("Показать/скрыть окна"));
    QAction* closeWindows = menu.addAction(QStringLiteral("Закрыть окна"));
    QAction* chosen = RunMenu(&menu, viewport()->mapToGlobal(pos));
    // A dismissed menu returns null, which would equal addCamera outside edit mode, so it has to
    // be ruled out before the comparisons. The background is checked again because the map may
    // have been cleared while the menu was open.
    if (chosen == nullptr || backgroundItem_ == nullptr)
        return;
    if (chosen == addCamera) {
        platform::DebuggerOutput("SceneView::ShowMenuRightClickMap actionAddCamera");
        const QPointF point = mapToScene(pos);
        ShowDialogAddCamera(point.x(), point.y());
    } else if (chosen == resetZoom) {
        ResetZoom();
    } else if (chosen == showHide) {
        emit SignalShowHideCameraWindows();
    } else if (chosen == closeWindows) {
        emit SignalCloseCameraWindows();
    }
}

void SceneView::ShowMenuRightClickCamera(int camera, QPoint pos)
{
    QMenu menu;
    QAction* edit = menu.addAction(QStringLiteral("Редактировать"));
    QAction* remove = menu.addAction(QStringLiteral("Удалить"));
    QAction* chosen = RunMenu(&menu, viewport()->mapToGlobal(pos));
    if (chosen == edit) {
        platform::DebuggerOutput("SceneView::ShowMenuRightClickMap actionEditCamera");
        ShowDialogEditCamera(camera);
    } else if (chosen == remove) {
        platform::DebuggerOutput("SceneView::ShowMenuRightClickMap actionDelCamera");
        ShowDialogDelCamera(camera);
    }
}

void SceneView::ShowDialogAddCamera(double x, double y)
{
    platform::DebuggerOutput("SceneView::ShowDialogAddCamera()");
    if (!camerasPlaced_) {
        ShowCamerasNotEditableMessage();
        return;
    }
    // Declared outside the loop so that a refused number brings the dialog back with what was
    // typed.
    MapCamera record;
    int result = RunCameraDialog(&record, DialogCameraEdit::Purpose::kNewCamera);
    platform::DebuggerOutput("ret " + std::to_string(result));
    while (result == QDialog::Accepted) {
        platform::DebuggerOutput("number " + std::to_string(record.QuvNumber));
        platform::DebuggerOutput("      info " + local_codepage::ToQString(record.Info).toStdString());
        CameraGraphicsItem* existing = FindCameraItem(record.QuvNumber);
        if (existing == nullptr) {
            CameraGraphicsItem* item = AddCameraItem(record);
            const QRectF rect = item->IconRect();
            // Puts the icon's centre on the point. With an icon rectangle from 0,0 to 32,32 and a
            // point at 500,300 the item goes to 484,284, and that origin, not the centre, is what
            // CollectCameras stores.
            item->setPos(backgroundItem_->mapFromScene(QPointF(x, y)) - rect.center());
            // SetCamerasEditMode changes only the items present when it is called, so a camera
            // added later gets its editing state here.
            item->setFlag(QGraphicsItem::ItemIsMovable, true);
            item->SetShowCaption(true);
            // A new item starts at scale 1 and would be drawn at the map's zoom until the next
            // wheel step.
            RescaleCameraItems();
            emit SignalCameraParamsChanged(record.QuvNumber, record.ShowOnNewAlarm != 0,
                                           record.ShowOnNewAutoPlate != 0);
            return;
        }
        // The camera that already has the number stays marked while the message is open, so the
        // operator can find it on the map.
        existing->SetHighlight(kDuplicateHighlight, true);
        existing->update();
        ShowDuplicateCameraMessage(record.QuvNumber);
        existing->SetHighlight(kDuplicateHighlight, false);
        existing->update();
        result = RunCameraDialog(&record, DialogCameraEdit::Purpose::kExistingCamera);
    }
}

void SceneView::ShowDialogEditCamera(int camera)
{
    if (!camerasPlaced_) {
        ShowCamerasNotEditableMessage();
        return;
    }
    // Searches the list and not the index because the number stored in the list entry is rewritten
    // below.
    const auto entry = std::find_if(cameraItems_.begin(), cameraItems_.end(),
                                    [camera](const auto& listed) { return listed.first == camera; });
    if (entry == cameraItems_.end())
        return;
    CameraGraphicsItem* item = entry->second;
    item->SetHighlight(kEditedHighlight, true);
    item->update();
    // The dialog works on a copy, so cancelling leaves the item's record as it was.
    MapCamera copy = item->GetCamera();
    int result = RunCameraDialog(&copy, DialogCameraEdit::Purpose::kExistingCamera);
    while (result == QDialog::Accepted) {
        CameraGraphicsItem* other = FindCameraItem(copy.QuvNumber);
        // Finding the item itself is no conflict. With cameras 7 and 9 on the map, editing 7 and
        // keeping 7 is accepted, while changing it to 9 is refused.
        if (other != nullptr && other != item) {
            other->SetHighlight(kDuplicateHighlight, true);
            other->update();
            ShowDuplicateCameraMessage(copy.QuvNumber);
            other->SetHighlight(kDuplicateHighlight, false);
            other->update();
            result = RunCameraDialog(&copy, DialogCameraEdit::Purpose::kExistingCamera);
            continue;
        }
        // The index is derived from these numbers, so the entry changes first, then the index is
        // rebuilt; only then can ReportRemainingCamera below look up who still has the old number.
        entry->first = copy.QuvNumber;
        RebuildCameraIndex();
        item->SetPixmap(IconFor(copy));
        item->SetCamera(copy);
        // Zoom scales about the icon's centre, which a new size moves.
        item->setTransformOriginPoint(item->IconRect().center());
        emit SignalCameraParamsChanged(copy.QuvNumber, copy.ShowOnNewAlarm != 0, copy.ShowOnNewAutoPlate != 0);
        if (copy.QuvNumber != camera)
            ReportRemainingCamera(camera);
        break;
    }
    // Reached after both cancelling and saving, so the mark never outlasts the edit.
    item->SetHighlight(kEditedHighlight, false);
    item->update();
}

void SceneView::ShowDialogDelCamera(int camera)
{
    platform::DebuggerOutput("SceneView::ShowDialogDelCamera( " + std::to_string(camera) + " )");
    if (!camerasPlaced_) {
        ShowCamerasNotEditableMessage();
        return;
    }
    const bool yes = ConfirmCameraDeletion(camera);
    platform::DebuggerOutput(std::string("ret ") + (yes ? "true" : "false"));
    if (!yes)
        return;
    // Looked up only after the confirmation, since the list may have changed while the question
    // was open.
    const auto entry = std::find_if(cameraItems_.begin(), cameraItems_.end(),
                                    [camera](const auto& listed) { return listed.first == camera; });
    if (entry == cameraItems_.end())
        return;
    // The preview may be a child of the item going now.
    LockAndClosePreview();
    // The pointer is copied out because erase invalidates entry. removeItem passes ownership back
    // to the caller, which is why the item is deleted explicitly.
    CameraGraphicsItem* item = entry->second;
    scene()->removeItem(item);
    cameraItems_.erase(entry);
    delete item;
    RebuildCameraIndex();
    // Needs the rebuilt index; with the old one it would find the item just deleted.
    ReportRemainingCamera(camera);
}

void SceneView::ReportRemainingCamera(int camera)
{
    const CameraGraphicsItem* remaining = FindCameraItem(camera);
    const MapCamera record = remaining != nullptr ? remaining->GetCamera() : MapCamera();
    emit SignalCameraParamsChanged(camera, record.ShowOnNewAlarm != 0, record.ShowOnNewAutoPlate != 0);
}

int SceneView::RunCameraDialog(MapCamera* record, DialogCameraEdit::Purpose purpose)
{
    DialogCameraEdit dialog(record, purpose, this);
    return dialog.exec();
}

QAction* SceneView::RunMenu(QMenu* menu, QPoint screenPos)
{
    return menu->exec(screenPos);
}

void SceneView::ShowDuplicateCameraMessage(int camera)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("Камера %1 уже есть на карте").arg(camera),
                    QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool SceneView::ConfirmCameraDeletion(int camera)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("Подтвердите удаление камеры %1").arg(camera),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    // Enter confirms the deletion, while Escape or closing the box counts as Cancel and returns
    // false.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void SceneView::ShowCamerasNotEditableMessage()
{
    // The text is a narrow literal with Cyrillic letters, so it is decoded explicitly as UTF-8;
    // fromLatin1, enough for the icon paths, would garble it.
    QMessageBox box(QMessageBox::Information, QString(), QString::fromUtf8(kCamerasNotEditableText), QMessageBox::Ok,
                    this);
    box.exec();
}
