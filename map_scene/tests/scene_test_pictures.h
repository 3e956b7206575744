#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cstdint>
#include <vector>

// Pictures for the map scene tests, and items painted onto transparent images.
namespace scene_test {

constexpr int kColorTolerance = 3;

inline QImage PaintItem(QGraphicsItem& item, QSize size, QPointF origin = {})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(origin);
    const QStyleOptionGraphicsItem option;
    item.paint(&painter, &option, nullptr);
    return image;
}

inline bool Near(const QColor& actual, const QColor& expected)
{
    return std::abs(actual.red() - expected.red()) <= kColorTolerance
           && std::abs(actual.green() - expected.green()) <= kColorTolerance
           && std::abs(actual.blue() - expected.blue()) <= kColorTolerance
           && std::abs(actual.alpha() - expected.alpha()) <= kColorTolerance;
}

// Opaque where paint says so, transparent elsewhere.
template <typename Opaque>
QPixmap MaskPixmap(int width, int height, Opaque opaque)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, opaque(x, y) ? QColor(Qt::white) : QColor(Qt::transparent));
    return QPixmap::fromImage(image);
}

inline QByteArray PngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline std::uint32_t Crc32(const QByteArray& bytes)
{
    constexpr std::uint32_t kPolynomial = 0xEDB88320u;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? kPolynomial : 0u);
    }
    return ~crc;
}

inline void PutBigEndian(QByteArray& bytes, int at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * (3 - i)));
}

// A small PNG whose header claims another size, its checksum mended so that
// the reader believes it.
inline QByteArray PngClaiming(int width, int height)
{
    constexpr int kIhdrType = 12;
    constexpr int kIhdrWidth = 16;
    constexpr int kIhdrHeight = 20;
    constexpr int kIhdrCrc = 29;
    constexpr int kIhdrTypeAndData = 17;
    QByteArray png = PngBytes(QImage(16, 16, QImage::Format_RGB32));
    PutBigEndian(png, kIhdrWidth, static_cast<std::uint32_t>(width));
    PutBigEndian(png, kIhdrHeight, static_cast<std::uint32_t>(height));
    PutBigEndian(png, kIhdrCrc, Crc32(png.mid(kIhdrType, kIhdrTypeAndData)));
    return png;
}

// A real picture of one bit a pixel: small to keep, beyond the readers'
// limit as they count it from a side of 8192 on.
inline QByteArray MonoPng(int side)
{
    QImage image(side, side, QImage::Format_Mono);
    image.fill(0);
    return PngBytes(image);
}

inline void PutLittleEndian16(QByteArray& bytes, int at, int value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A red pixel on a logical screen of the given size: Qt's reader tells the
// pixel's size and decodes onto the screen.
inline QByteArray GifOnScreen(int width, int height)
{
    constexpr int kScreenWidth = 6;
    constexpr int kScreenHeight = 8;
    // Two colours, red first; one pixel of the first at 0,0, two-bit codes.
    const char kGif[] = "GIF89a\0\0\0\0\x80\0\0\xFF\0\0\0\xFF\0"
                        ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;";
    QByteArray gif(kGif, sizeof(kGif) - 1);
    PutLittleEndian16(gif, kScreenWidth, width);
    PutLittleEndian16(gif, kScreenHeight, height);
    return gif;
}

// An icon whose directory claims 16 x 16 for the picture it holds.
inline QByteArray IconHolding(const QByteArray& picture)
{
    constexpr int kSide = 16;
    constexpr int kBitsPerPixel = 32;
    constexpr int kDirectoryEnd = 22;
    QByteArray icon(kDirectoryEnd, '\0');
    PutLittleEndian16(icon, 2, 1); // an icon
    PutLittleEndian16(icon, 4, 1); // of one picture
    icon[6] = static_cast<char>(kSide);
    icon[7] = static_cast<char>(kSide);
    PutLittleEndian16(icon, 10, 1); // planes
    PutLittleEndian16(icon, 12, kBitsPerPixel);
    PutLittleEndian16(icon, 14, picture.size() & 0xFFFF);
    PutLittleEndian16(icon, 16, picture.size() >> 16);
    PutLittleEndian16(icon, 18, kDirectoryEnd);
    return icon + picture;
}

inline QByteArray AsBytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

} // namespace scene_test
