#include "foundation/frame_bridge.h"

#include <QMetaObject>
#include <QObject>

#include <cstring>
#include <utility>

namespace {

constexpr int kBgr24BytesPerPixel = 3;

// Packed B,G,R in, R,G,B out: QImage's RGB888 paints red and blue the right way round.
void CopySwappingRedBlue(const std::uint8_t* source, std::uint8_t* target, int width)
{
    for (int x = 0; x < width; ++x, source += kBgr24BytesPerPixel, target += kBgr24BytesPerPixel) {
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
    }
}

} // namespace

FrameBridge::FrameBridge(QObject* receiver, std::function<void()> onPicture)
    : receiver_(receiver), onPicture_(std::move(onPicture))
{
}

bool FrameBridge::DeliverBgr24(const std::uint8_t* data, std::int64_t size, int width, int height, double time)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return false;
    const std::int64_t sourceRowBytes = std::int64_t {width} * kBgr24BytesPerPixel;
    if (size < sourceRowBytes * height)
        return false;

    std::lock_guard<std::mutex> lock(mutex_); // leaf, after the frame-pacing lock
    if (detached_ || !PrepareBuffer(width, height, QImage::Format_RGB888))
        return false;
    std::uint8_t* target = pending_.bits();
    const auto targetRowBytes = pending_.bytesPerLine();
    for (int y = 0; y < height; ++y, data += sourceRowBytes, target += targetRowBytes)
        CopySwappingRedBlue(data, target, width);
    Publish(time);
    return true;
}

bool FrameBridge::Deliver(const QImage& image, double time)
{
    std::lock_guard<std::mutex> lock(mutex_); // leaf, after the frame-pacing lock
    if (detached_)
        return false;
    if (image.isNull()) {
        pending_ = QImage();
    } else if (image.colorCount() != 0 || !PrepareBuffer(image.width(), image.height(), image.format())) {
        pending_ = image.copy();
    } else {
        // The caller's rows may be packed tighter than ours: copy only the pixels.
        const auto rowBytes = static_cast<std::size_t>((image.width() * image.depth() + 7) / 8);
        std::uint8_t* target = pending_.bits();
        for (int y = 0; y < image.height(); ++y, target += pending_.bytesPerLine())
            std::memcpy(target, image.constScanLine(y), rowBytes);
    }
    Publish(time);
    return true;
}

bool FrameBridge::Take(Picture& picture)
{
    std::lock_guard<std::mutex> lock(mutex_); // leaf
    if (!hasPicture_)
        return false;
    std::swap(picture.Image, pending_);
    picture.Time = pendingTime_;
    hasPicture_ = false;
    return true;
}

void FrameBridge::Detach()
{
    std::lock_guard<std::mutex> lock(mutex_); // leaf
    detached_ = true;
    hasPicture_ = false;
    pending_ = QImage();
}

bool FrameBridge::PrepareBuffer(int width, int height, QImage::Format format)
{
    if (pending_.isDetached() && pending_.width() == width && pending_.height() == height
        && pending_.format() == format)
        return true;
    QImage fresh(width, height, format);
    if (fresh.isNull())
        return false;
    pending_ = std::move(fresh);
    return true;
}

void FrameBridge::Publish(double time)
{
    pendingTime_ = time;
    hasPicture_ = true;
    if (wakePending_)
        return;
    wakePending_ = true;
    // Posted while not detached, so the receiver is alive now; Qt drops the
    // call if it is gone before the call runs.
    std::weak_ptr<FrameBridge> weak = weak_from_this();
    QMetaObject::invokeMethod(
        receiver_,
        [weak] {
            if (const auto bridge = weak.lock())
                bridge->Wake();
        },
        Qt::QueuedConnection);
}

void FrameBridge::Wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex_); // leaf
        wakePending_ = false;
        if (detached_)
            return;
    }
    onPicture_();
}
