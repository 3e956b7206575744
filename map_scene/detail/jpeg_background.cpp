/*
 * Loads a JPEG plan into memory and decodes it with the project's decoder straight into a BGR
 * picture or through a packed buffer. When that decoder refuses the header, Qt's reader gets the
 * same bytes, but only for pictures over the decoder's cap. Failures return a null picture with
 * whyNot set; on success whyNot stays empty.
 */
#include "map_scene/detail/jpeg_background.h"

#include "map_scene/detail/background_file.h"
#include "map_scene/detail/reader_allocation_limit.h"
#include "map_scene/detail/unreadable_background.h"
#include "video/jpeg_codes.h"
#include "video/jpeg_decoder.h"

#include <QBuffer>
#include <QImageReader>
#include <cstdint>
#include <cstring>
#include <vector>

namespace scene_provider::detail {

namespace {

constexpr int kBytesPerPixel = 3;

// Either side or the pixel count alone can exceed the cap; the product is taken in 64 bits so that
// large sides do not overflow it.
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
    // The header may have been refused for another reason than size. An unreadable size is -1 by
    // -1, which is not over the cap either, so it ends here too.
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
    QByteArray bytes;
    whyNot = ReadBackgroundFile(file, bytes);
    if (!whyNot.isEmpty())
        return {};
    const auto* jpeg = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    processing::JpegDecoder decoder;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool packed = false;
    if (decoder.ReadHeader(jpeg, size, width, height, packed) != processing::kJpegOk)
        return ReadOverDecoderCap(bytes, whyNot);

    QImage picture(width, height, QImage::Format_BGR888);
    if (picture.isNull()) {
        whyNot = kBackgroundNotDecoded;
        return {};
    }
    // The decoder writes rows of width x 3 bytes; ours are padded to 4, so a
    // width that needs padding goes through a packed buffer first.
    const auto packedRow = static_cast<std::size_t>(width) * kBytesPerPixel;
    const auto packedSize = packedRow * static_cast<std::size_t>(height);
    // A width of 101 gives 303 bytes against a padded 304 and needs the buffer; a width of 100
    // gives 300 for both and decodes in place.
    const bool unpadded = static_cast<std::size_t>(picture.bytesPerLine()) == packedRow;
    std::vector<std::uint8_t> rows(unpadded ? 0 : packedSize);
    std::uint8_t* target = unpadded ? picture.bits() : rows.data();
    if (decoder.DecodeToBgrDirect(jpeg, size, target, packedSize) != processing::kJpegOk) {
        whyNot = kBackgroundNotDecoded;
        return {};
    }
    // Copies row by row, since source rows start every packedRow bytes and the picture's rows
    // start at padded offsets.
    for (int y = 0; !unpadded && y < height; ++y)
        std::memcpy(picture.scanLine(y), rows.data() + packedRow * static_cast<std::size_t>(y), packedRow);
    return picture;
}

} // namespace scene_provider::detail
