#pragma once

#include "foundation/frame_bridge.h"

#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class QImage;
class QPainter;

// The picture of one camera window. Frame threads hand pictures over through
// the surface's frame bridge, each with its camera, kind and time; the GUI
// thread takes the newest one as soon as it is woken and draws it turned and
// mirrored as the window asks, fitted with its aspect kept, under a caption
// band (camera, the window's mode and the frame time) and, for a while, a text
// band at the bottom. The surface takes no lock of its own; everything but the
// bridge is touched on the GUI thread only.
class WidgetCamWindow : public QWidget
{
    Q_OBJECT

public:
    // Kinds of pictures: a live window shows no archive picture and an archive
    // window no live one; a picture of no kind is shown in any mode.
    static constexpr int kAnyPicture = 0;
    static constexpr int kLivePicture = 1;
    static constexpr int kArchivePicture = 2;

    explicit WidgetCamWindow(QWidget* parent = nullptr);
    ~WidgetCamWindow() override;

    // Where the frame callbacks deliver; it lives as long as a frame
    // subscription may hold it.
    const std::shared_ptr<FrameBridge>& Bridge() const { return bridge_; }

    // Any thread. A raw picture wraps packed B,G,R frame memory (format
    // BGR888, width * 3 bytes a line) valid only for the call; any other
    // picture is a decoded one. Both are copied; the caller's stay its own.
    static void DeliverTo(FrameBridge& bridge, const QImage& image, int camera, int kind, double time, bool raw);
    // DeliverTo this surface's bridge.
    void SetImage(QImage* image, int camera, int kind, double time, bool raw);

    // The window's mode, shown in the caption from the next paint on.
    void SetMode(int mode);
    // OLE date the archive play-back stands at (0: not known), captioned in an
    // archive mode while the picture is still a live one.
    void SetArchivePlace(double place);

    // rotation in quarter turns clockwise; outside 0..3 it counts as 0.
    void SetTransform(int rotation, int mirrorH, int mirrorV);
    // Shown from now on for durationMs, frames or not.
    void SetBottomText(const QString& text, unsigned int durationMs);
    // Width over height of the picture as last drawn, turned; 0 before that.
    double GetAspect() const;

signals:
    // A new picture is shown (GUI thread, direct): its kind and frame time.
    void SignalPictureTaken(int kind, double time);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void TakeNewPicture();
    bool Accepts(int kind) const;
    // The time after the mode text; 0 for none.
    double CaptionTime() const;
    double ComputeAspect() const;
    void DrawBands(QPainter& painter, const QRect& target) const;
    void RepaintWhenBottomTextEnds();

    std::shared_ptr<FrameBridge> bridge_;

    FrameBridge::Picture shown_;
    FrameBridge::Picture taken_;
    int mode_ = 0;
    double archivePlace_ = 0.0;

    long double bottomTextEnd_ = 0.0L;
    QString bottomText_;
    QTimer bottomTextTimer_;

    QFont captionFont_;
    int rotation_ = 0;
    int mirrorH_ = 0;
    int mirrorV_ = 0;
    double aspect_ = 0.0;
};
