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

inline QByteArray AsBytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

} // namespace scene_test
