#pragma once

#include "foundation/frame_format.h"
#include "foundation/map_data.h"
#include "map_scene/dialog_camera_edit.h"
#include "map_scene/i_graphics_item_provider.h"
#include "map_scene/icon_state.h"

#include <QGraphicsView>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class CameraGraphicsItem;
class CameraPreview;
class QAction;
class QMenu;

// The map view: the background of the loaded map with one camera item per
// camera, wheel zoom with icons of constant size on screen, camera states,
// camera editing on and off, and the hover preview. GUI thread, except
// PreviewNewFrame (frame-delivery thread) and UpdatePreviewCameraName and
// UpdatePreviewServerInfo (any thread), which only emit or take the preview mutex.
//
// Lock: previewMutex_ guards preview_ and the preview's lifetime. Lock order:
// the server manager's frame-pacing lock (held around PreviewNewFrame), then
// previewMutex_, then the preview's frame bridge. Signals 0 to 5 must reach
// their receivers queued: SignalCameraPreviewClosed is emitted with
// previewMutex_ held, and a receiver that unsubscribed at once would take the
// frame-pacing lock out of order.
class SceneView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit SceneView(QWidget* parent = nullptr);
    ~SceneView() override;

    // Shows a map; without a provider or its item the scene stays empty. The
    // items are made from map's cameras, which the view does not keep.
    void BuildScene(MapData* map, scene_provider::IGraphicsItemProvider* provider);
    void ClearScene();
    void ResetZoom();
    void SetCamerasEditMode(bool on);
    bool IsCamerasEditMode() const;
    void SetCameraStateIndication(int type);
    // Rewrites map's cameras from the items and returns their number. When the
    // shown map placed no items on a background of some size, map's cameras
    // stay as they were loaded: nothing on screen says where they are.
    int CollectCameras(MapData* map);
    void UpdateCameraItemState(int camera, IconState state);
    void UpdateAllCamerasItemState(IconState state);
    // Any thread. The controller sends the camera's "host:port" as its name and
    // the name its server reports as the server text; the preview shows them
    // on its second and third lines.
    void UpdatePreviewCameraName(int camera, const QString& text);
    void UpdatePreviewServerInfo(int camera, const QString& text);
    // Frame-delivery thread; dropped when no preview is open.
    void PreviewNewFrame(int camera, double time, int width, int height, int size, FrameFormat format,
                         const unsigned char* data);
    // The first item of that camera number, or null.
    CameraGraphicsItem* FindCameraItem(int camera) const;
    bool HasBackground() const;

    // Camera editing. A camera is added centred on a scene point. Cameras are
    // added, edited, deleted and dragged only on a background of some size:
    // elsewhere they do not show where they are, and the save keeps the map's
    // cameras as loaded, so each of these is refused with a message. A number that another camera has is
    // refused and the dialog opens again with the entries kept. A camera that
    // is deleted or renumbered leaves its old number: the controller is told
    // that number's flags as the remaining items have them.
    void ShowDialogAddCamera(double x, double y);
    void ShowDialogEditCamera(int camera);
    void ShowDialogDelCamera(int camera);

signals:
    void SignalCameraLeftClick(int camera);
    void SignalCloseCameraWindows();
    void SignalShowHideCameraWindows();
    void SignalCameraPreview(int camera);
    void SignalCameraPreviewClosed(int camera);
    void SignalCameraParamsChanged(int camera, bool showOnNewAlarm, bool showOnNewPlate);
    void SignalAllCamerasItemState(IconState state);
    void SignalCameraItemState(int camera, IconState state);
    void SignalCameraPreviewServerInfo(int camera, QString info);
    void SignalCameraPreviewCameraName(int camera, QString name);

public slots:
    void SlotAllCamerasItemState(IconState state);
    void SlotCameraItemState(int camera, IconState state);
    void SlotCameraPreviewServerInfo(int camera, QString info);
    void SlotCameraPreviewCameraName(int camera, QString name);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The preview belongs to a pointer resting on the map: it goes when the
    // pointer leaves the view, however it leaves.
    bool viewportEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // The Insert key in edit mode adds a camera under the mouse; pos is in
    // viewport coordinates.
    void InsertCamera();
    void ShowMenuRightClickMap(QPoint pos);
    void ShowMenuRightClickCamera(int camera, QPoint pos);

    // What the operator is asked; tests answer these without a nested loop.
    // The camera dialog on record, its exec result.
    virtual int RunCameraDialog(MapCamera* record, DialogCameraEdit::Purpose purpose);
    // The chosen entry, or null.
    virtual QAction* RunMenu(QMenu* menu, QPoint screenPos);
    virtual void ShowDuplicateCameraMessage(int camera);
    virtual bool ConfirmCameraDeletion(int camera);
    virtual void ShowCamerasNotEditableMessage();

private:
    // previewMutex_ held.
    void ClosePreview();
    // Takes previewMutex_ first of our locks; never called under the frame-pacing lock.
    void LockAndClosePreview();
    // Focus and activation go also while the pointer stays on the map, as when
    // a click on a camera opens its window elsewhere.
    void ClosePreviewUnlessPointerOnMap();
    void OpenPreview(CameraGraphicsItem* item);
    void RemoveAllItems();
    void RescaleCameraItems();
    void PlaceCameras(const std::vector<MapCamera>& cameras);
    CameraGraphicsItem* AddCameraItem(const MapCamera& camera);
    const QPixmap& IconFor(const MapCamera& camera) const;
    void RebuildCameraIndex();
    // Tells the controller a number's flags as its first remaining item has
    // them, or both off.
    void ReportRemainingCamera(int camera);

    bool editMode_ = false;
    QGraphicsItem* backgroundItem_ = nullptr;
    QPixmap cameraIcon_;
    QPixmap cameraIconCircle_;
    std::vector<std::pair<int, CameraGraphicsItem*>> cameraItems_;
    // The first entry of cameraItems_ for each number: a state refresh looks
    // up every camera of the map once a second.
    std::unordered_map<int, CameraGraphicsItem*> cameraIndex_;
    // Whether the items stand on a background of some size and so say where
    // the cameras are.
    bool camerasPlaced_ = false;
    // The map was fitted and not zoomed since: a new view size fits it again,
    // since the first fit comes before the window has its maximised size.
    bool zoomFitted_ = false;
    QPoint lastMousePos_;     // where the Insert key adds a camera
    std::mutex previewMutex_; // guards preview_; after the frame-pacing lock, before the preview's bridge
    CameraPreview* preview_ = nullptr;
    int stateIndication_ = 0;
};
