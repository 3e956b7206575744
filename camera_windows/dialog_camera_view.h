#pragma once

#include "camera_windows/window_activation_rule.h"
#include "foundation/camera_window_settings.h"

#include <QDialog>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>

class DialogCameraTele;
class FrameBridge;
class IDialogCameraViewManager;
class IconifyRequests;
class QTimer;

namespace Ui {
class DialogCameraView;
}

// The floating window of one camera: its picture, and under it the controls
// that mirror and turn the picture, open the pan/tilt panel, and drive the
// archive play-back through the manager. Everything runs on the GUI thread;
// pictures reach its surface through the surface's frame bridge, and the
// manager emits the window's signals from any thread and they reach its slots
// there.
class DialogCameraView : public QDialog
{
    Q_OBJECT

public:
    DialogCameraView(const CameraWindowSettings* settings, int camera, int defaultWidth, int defaultHeight,
                     bool archiveControlsEnabled, IDialogCameraViewManager* manager, QWidget* parent);
    ~DialogCameraView() override;

    int GetMode() const;
    // The geometry is refreshed first.
    CameraWindowSettings GetWindowSettings();
    // Position of the frame on the desktop and inner size, the height as if
    // the controls were hidden; maximised or full screen, the ones it returns to.
    void StoreGeometry();
    // The bridge the camera's frame subscriptions deliver to.
    const std::shared_ptr<FrameBridge>& FrameTarget() const;
    void SetTitle(int camera, const QString& info);
    // Whether SignalNewInfo has come.
    bool HasServerInfo() const;
    // The state the operator knows: minimised while withdrawn. Under a window
    // manager an iconified camera window would take its owner, the main
    // window, with it, so a minimised one is only ever withdrawn.
    Qt::WindowStates CameraWindowState() const;
    void Minimise();
    // Shown, restored when minimised, and raised; made active only when the
    // operator asked for it (WindowActivationRule).
    void ShowRaised(ShowCause cause);
    // The requests of other programs that tell whose group iconify it was.
    void HearIconifyRequests(std::shared_ptr<IconifyRequests> requests);

signals:
    void SignalMouseClick(QPoint p);
    void SignalClosing(CameraWindowSettings settings);
    void SignalEnableTelemetry(bool on);
    void SignalNewArchiveState(int state);
    void SignalNewArchiveDates(double from, double to);
    void SignalNewArchiveCurrent(double current);
    // An archive picture is shown: the play-back has reached its time.
    void SignalArchivePictureShown(double time);
    void SignalNewInfo(QString info);
    void SignalNewBottomText(QString info, uint durationMs);

private slots:
    void SlotOnEnableTelemetry(bool on);
    void SlotOnNewArchiveState(int state);
    void SlotOnNewArchiveDates(double from, double to);
    void SlotOnNewArchiveCurrent(double current);
    void SlotOnPictureTaken(int kind, double time);
    void SlotOnNewInfo(QString info);
    void SlotOnNewBottomText(QString text, uint durationMs);
    void SlotArchiveToggle(bool on);
    void SlotArchivePlayBackwards(bool on);
    void SlotArchivePlayPause(bool on);
    void SlotArchivePlayForward(bool on);
    void SlotArchiveSliderMove(int pos);
    void SlotArchiveSliderValueChanged(int pos);
    void SlotArchiveSliderPressed();
    void SlotArchiveSliderReleased();
    void SlotRotateClicked();
    void SlotMirrorHToggled(bool on);
    void SlotMirrorVToggled(bool on);
    void SlotTelemetryClicked(bool on);
    void SlotOnTimerUpdateDates();
    void SlotShowControlsToggled(bool on);
    void SlotOnMouseClick(QPoint p);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

public slots:
    void reject() override;

private:
    void ConnectSignals();
    void PlaceWindow();
    void SetMode(int state);
    void ApplyModeAnswer(int mode);
    // The archive current time, for the dates and the caption.
    void MoveArchivePlace(double time);
    void ApplyTransform();
    void PlaceTelePanel();
    void HandleClosing();
    bool IsMaximisedOrFullScreen() const;
    // Kept while the window is neither minimised, maximised nor full screen.
    void RememberNormalGeometry();
    // The window manager iconified this window or its panel, with the main
    // window's whole group or alone, whichever of them the operator minimised.
    void OnIconifiedByWindowManager();
    // The operator minimised this window alone: withdrawn, and the main
    // window back when the window manager took it along.
    void MinimiseAlone();
    // Height the control rows add when shown, from their size hints.
    int ControlsExtraHeight() const;
    // Height of everything under the picture as the window is now.
    int HeightBelowVideo() const;
    // Wheel resize: the video size asked for, the window left as it is when
    // false.
    bool WheelVideoSize(int delta, double aspect, int& newWidth, int& newHeight) const;

    std::unique_ptr<Ui::DialogCameraView> ui_;
    CameraWindowSettings settings_;
    IDialogCameraViewManager* const manager_;
    std::shared_ptr<DialogCameraTele> tele_;
    std::shared_ptr<IconifyRequests> iconifyRequests_;
    QPoint lastMouseScreen_;
    QPoint mousePress_;
    double archiveFrom_ = 0.0;
    double archiveTo_ = 0.0;
    double archiveCurrent_ = 0.0;
    double liveCurrent_ = 0.0;
    const int camera_;
    // Read on any thread the manager is called on.
    std::atomic<int> mode_;
    bool sliderPressed_ = false;
    int lastWheelWidth_ = 0;
    int lastWheelHeight_ = 0;
    double lastWheelAspect_ = 0.0;
    // Read on any thread the manager is called on.
    std::atomic<bool> serverInfoReceived_ {false};
    bool dragging_ = false;
    const int defaultWidth_;
    const int defaultHeight_;
    const bool archiveControlsEnabled_;
    int lastSliderPos_;
    bool lastSeekForward_ = false;
    QTimer* datesTimer_ = nullptr;
    bool minimised_ = false;
    // The frame's position and the inner size it returns to from maximised
    // or full screen, and whether the controls were shown in that height.
    QRect normalGeometry_;
    bool normalWithControls_ = false;
};

Q_DECLARE_METATYPE(CameraWindowSettings)
