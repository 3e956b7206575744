#include "map_scene/detail/jpeg_background.h"

#include "map_scene/detail/reader_allocation_limit.h"
#include "map_scene/detail/unreadable_background.h"
#include "video/jpeg_codes.h"
#include "video/jpeg_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <cstdint>
#include <vector>

namespace scene_provider::detail {

namespace {

constexpr int kBytesPerPixel = 3;

bool OverDecoderCap(const QSize& size)
{
    return size.width() > processing::kJpegMaxSide || size.height() > processing::kJpegMaxSide
           || static_cast<std::int64_t>(size.width()) * size.height() > processing::kJpegMaxPixels;
}

// Site plans can be larger than any camera picture.
QImage ReadOverDecoderCap(QByteArray& bytes, QString& whyNot)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    const QSize size = reader.size();
    if (!OverDecoderCap(size)) {
        whyNot = kBackgroundNotDecoded;
        return {};
    }
    if (!WithinReaderAllocationLimit(size)) {
        whyNot = kBackgroundTooLarge;
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        whyNot = kBackgroundNotDecoded;
    return image;
}

} // namespace

QImage ReadJpegBackground(const QString& file, QString& whyNot)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        whyNot = kBackgroundNotOpened;
        return {};
    }
    QByteArray bytes = input.readAll();
    const auto* jpeg = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    processing::JpegDecoder decoder;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool packed = false;
    if (decoder.ReadHeader(jpeg, size, width, height, packed) != processing::kJpegOk)
        return ReadOverDecoderCap(bytes, whyNot);

    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kBytesPerPixel);
    if (decoder.DecodeToBgrDirect(jpeg, size, bgr.data(), bgr.size()) != processing::kJpegOk) {
        whyNot = kBackgroundNotDecoded;
        return {};
    }
    // Rows are width x 3 bytes, not padded to 4. rgbSwapped of this const
    // image makes a new one that owns its pixels: bgr goes on return.
    const QImage wrapped(bgr.data(), width, height, width * kBytesPerPixel, QImage::Format_RGB888);
    return wrapped.rgbSwapped();
}

} // namespace scene_provider::detail
