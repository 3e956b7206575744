/*
 * Draws a translucent panel with a small live picture and four lines of text, and keeps it
 * current. SetFrame turns a frame into a 120 by 90 picture and hands it to the frame bridge, from
 * which paint takes it into image_. New names and server texts arrive through queued signals, are
 * dropped when meant for another camera, and otherwise end in a repaint request.
 */
#include "map_scene/camera_preview.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <cstdint>
#include <utility>

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 100;
// With the origin below, the picture ends at x 125 and y 95, five units short of the text column
// and of the panel's bottom edge.
const QSize kPictureSize(120, 90);
const QPoint kPictureOrigin(5, 5);
constexpr int kBgr24BytesPerPixel = 3;
// A JPEG header may claim any size; a camera picture is far below this.
constexpr std::int64_t kMaxJpegPixels = std::int64_t {8192} * 8192;

const QColor kPanelColor(255, 255, 0, 100);
constexpr double kCornerRadius = 3.0;

const char* const kFontFamily = "Verdana";
constexpr int kCaptionPoints = 12;
constexpr int kNamePoints = 10;
constexpr int kServerPoints = 10;
constexpr int kInfoPoints = 8;

const QRectF kCaptionRect(130, 5, 165, 18);
const QRectF kNameRect(130, 23, 165, 18);
const QRectF kServerRect(130, 41, 165, 18);
// Reaches below the panel on purpose: a long text is not cut at its edge.
const QRectF kInfoRect(130, 59, 165, 54);

QImage Squeezed(const QImage& image)
{
    // The proportions are not kept: a 1920 by 1080 frame is squeezed to 4:3.
    return image.scaled(kPictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage DecodeJpeg(const unsigned char* data, int size)
{
    // Wraps the caller's memory without a copy, which is enough because the reader is done with it
    // before this function returns.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), size);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "JPG");
    // Comes from the header, so an oversized claim is refused before its pixels are decoded: 10000
    // by 7000 is 70,000,000, over the limit of 67,108,864.
    const QSize claimed = reader.size();
    if (!claimed.isValid() || std::int64_t {claimed.width()} * claimed.height() > kMaxJpegPixels)
        return {};
    return Squeezed(reader.read());
}

} // namespace

CameraPreview::CameraPreview(int camera, QString name, QString info, QString serverText, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , camera_(camera)
    , caption_(QStringLiteral("Камера %1").arg(camera))
    , serverInfo_(std::move(serverText))
    , info_(std::move(info))
    , cameraName_(std::move(name))
    , captionFont_(kFontFamily, kCaptionPoints)
    , nameFont_(kFontFamily, kNamePoints)
    , serverFont_(kFontFamily, kServerPoints)
    , infoFont_(kFontFamily, kInfoPoints)
    , bridge_(this, [this] { update(); })
{
    // Queued, so a signal emitted on another thread runs its slot on the thread this object lives
    // in, where the texts change without a lock.
    connect(this, &CameraPreview::SignalNewCameraName, this, &CameraPreview::SlotOnNewCameraName, Qt::QueuedConnection);
    connect(this, &CameraPreview::SignalNewServerInfo, this, &CameraPreview::SlotOnNewServerInfo, Qt::QueuedConnection);
    connect(this, &CameraPreview::SignalNewImage, this, &CameraPreview::SlotOnNewImage, Qt::QueuedConnection);
}

CameraPreview::~CameraPreview()
{
    disconnect(this, nullptr, this, nullptr);
}

QRectF CameraPreview::boundingRect() const
{
    return QRectF(0, 0, kWidth, kHeight);
}

void CameraPreview::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setBrush(kPanelColor);
    painter->setPen(QPen(Qt::red, 1));
    painter->drawRoundedRect(boundingRect(), kCornerRadius, kCornerRadius);

    bridge_.Take(image_);
    if (!image_.Image.isNull())
        painter->drawImage(kPictureOrigin, image_.Image);

    const struct
    {
        const QString& text;
        const QFont& font;
        Qt::GlobalColor color;
        const QRectF& rect;
        int flags;
    } lines[] = {
        {caption_, captionFont_, Qt::red, kCaptionRect, 0},
        {cameraName_, nameFont_, Qt::black, kNameRect, 0},
        {serverInfo_, serverFont_, Qt::black, kServerRect, 0},
        {info_, infoFont_, Qt::black, kInfoRect, Qt::TextWordWrap},
    };
    for (const auto& line : lines) {
        painter->setFont(line.font);
        painter->setPen(QPen(line.color, 1));
        painter->drawText(line.rect, Qt::AlignLeft | Qt::AlignTop | line.flags, line.text);
    }
}

void CameraPreview::SetFrame(int camera, double time, int width, int height, int size, FrameFormat format,
                             const unsigned char* data)
{
    if (size <= 0 || data == nullptr || width <= 0 || height <= 0)
        return;
    QImage picture;
    if (format == FrameFormat::Bgr24) {
        // The size comes from the server: a short frame would be read past its end.
        if (std::int64_t {width} * height * kBgr24BytesPerPixel > size)
            return;
        // The row length is passed because QImage would otherwise expect rows padded to four
        // bytes: 101 pixels take 303 bytes here, not 304.
        const QImage frame(data, width, height, width * kBgr24BytesPerPixel, QImage::Format_BGR888);
        picture = Squeezed(frame);
    } else if (format == FrameFormat::Jpeg) {
        picture = DecodeJpeg(data, size);
    }
    // A null picture, from another camera's frame, an unknown format or a failed JPEG, is still
    // delivered; the malformed frames above return early and leave the bridge as it was.
    if (camera != camera_)
        picture = QImage();
    bridge_.Deliver(picture, time);
}

void CameraPreview::Reset()
{
    bridge_.Detach();
    image_ = FrameBridge::Picture();
}

int CameraPreview::GetCamera() const
{
    return camera_;
}

void CameraPreview::SlotOnNewImage()
{
    update();
}

void CameraPreview::SlotOnNewCameraName(int camera, QString name)
{
    if (camera != camera_)
        return;
    cameraName_ = std::move(name);
    // Goes through the queued signal, so the repaint is requested in a later turn of the event
    // loop.
    emit SignalNewImage();
}

void CameraPreview::SlotOnNewServerInfo(int camera, QString serverInfo)
{
    if (camera != camera_)
        return;
    serverInfo_ = std::move(serverInfo);
    emit SignalNewImage();
}
