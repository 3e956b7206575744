#pragma once

#include "foundation/frame_bridge.h"
#include "foundation/frame_format.h"

#include <QFont>
#include <QGraphicsItem>
#include <QObject>
#include <QString>

// The panel beside a hovered camera: a small live picture and four lines of
// text. Pictures are made on the frame-delivery thread and reach the GUI
// thread through the frame bridge; everything else is GUI thread only.
//
// Its lifetime is guarded by the map view's preview mutex: SetFrame runs and
// the preview is deleted only with that mutex held. Lock order: the view's
// preview mutex, then the bridge's leaf mutex.
class CameraPreview : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    enum
    {
        Type = UserType + 2
    };

    CameraPreview(int camera, QString name, QString info, QString serverText, QGraphicsItem* parent = nullptr);
    ~CameraPreview() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Frame-delivery thread, data valid only for the call. A frame of another
    // camera, or of a format that makes no picture, leaves the preview blank.
    void SetFrame(int camera, double time, int width, int height, int size, FrameFormat format,
                  const unsigned char* data);
    // GUI thread, just before the preview goes: no picture is shown or taken any more.
    void Reset();
    int GetCamera() const;

signals:
    void SignalNewCameraName(int camera, QString name);
    void SignalNewServerInfo(int camera, QString serverInfo);
    void SignalNewImage();

public slots:
    void SlotOnNewImage();
    void SlotOnNewCameraName(int camera, QString name);
    void SlotOnNewServerInfo(int camera, QString serverInfo);

private:
    const int camera_;
    const QString caption_;
    QString serverInfo_;
    const QString info_;
    QString cameraName_;
    QFont captionFont_;
    QFont nameFont_;
    QFont serverFont_;
    QFont infoFont_;
    FrameBridge::Picture image_;
    FrameBridge bridge_;
};
