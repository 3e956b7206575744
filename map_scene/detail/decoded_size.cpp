#include "map_scene/detail/decoded_size.h"

#include <cstdint>

namespace scene_provider::detail {

namespace {

// "GIF89a", then the logical screen's width and height.
constexpr int kGifScreenWidthAt = 6;
constexpr int kGifScreenHeightAt = 8;
constexpr int kGifScreenEnd = 10;

int LittleEndian16(const QByteArray& bytes, int at)
{
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

} // namespace

QSize DecodedSize(QImageReader& reader, const QByteArray& bytes)
{
    const QByteArray format = reader.format();
    // Qt 5's icon reader tells the size the icon's directory claims, but
    // decodes the picture inside at whatever size that one claims.
    if (format == "ico" || format == "cur")
        return {};
    const QSize size = reader.size();
    // Qt 5's GIF reader tells the first frame's size, but decodes onto the
    // logical screen, which the header claims apart: 1 GB from a few bytes.
    if (format == "gif" && size.isValid() && bytes.size() >= kGifScreenEnd)
        return size.expandedTo(
            QSize(LittleEndian16(bytes, kGifScreenWidthAt), LittleEndian16(bytes, kGifScreenHeightAt)));
    return size;
}

} // namespace scene_provider::detail
