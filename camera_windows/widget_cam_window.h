#pragma once

#include "foundation/frame_bridge.h"

#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>

class QImage;
class QPainter;

// The picture of one camera window. Frame threads hand pictures over through
// the frame bridge; the GUI thread draws the newest one turned and mirrored as
// the window asks, fitted with its aspect kept, under a caption band (camera,
// mode and frame time) and, for a while, a text band at the bottom.
//
// Lock: mutex_ guards the camera and mode handed over with a picture, so a
// paint shows each picture with its own. Taken before the bridge's mutex.
// Everything else is touched on the GUI thread only.
class WidgetCamWindow : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetCamWindow(QWidget* parent = nullptr);
    ~WidgetCamWindow() override;

    // Frame threads. A raw picture wraps packed B,G,R frame memory (format
    // BGR888, width * 3 bytes a line) valid only for the call; any other
    // picture is a decoded one. Both are copied; the caller's stay its own.
    void SetImage(QImage* image, int camera, int mode, double time, bool raw);

    // rotation in quarter turns clockwise; outside 0..3 it counts as 0.
    void SetTransform(int rotation, int mirrorH, int mirrorV);
    // Shown from now on for durationMs, frames or not.
    void SetBottomText(const QString& text, unsigned int durationMs);
    // Width over height of the picture as last drawn, turned; 0 before that.
    double GetAspect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void TakeNewPicture();
    double ComputeAspect() const;
    void DrawBands(QPainter& painter, const QRect& target) const;
    void RepaintWhenBottomTextEnds();

    std::mutex mutex_; // guards handedCamera_, handedMode_; before the bridge's mutex
    int handedCamera_ = 0;
    int handedMode_ = 0;

    std::shared_ptr<FrameBridge> bridge_;

    FrameBridge::Picture shown_;
    int shownCamera_ = 0;
    int shownMode_ = 0;

    long double bottomTextEnd_ = 0.0L;
    QString bottomText_;
    QTimer bottomTextTimer_;

    QFont captionFont_;
    int rotation_ = 0;
    int mirrorH_ = 0;
    int mirrorV_ = 0;
    double aspect_ = 0.0;
};
