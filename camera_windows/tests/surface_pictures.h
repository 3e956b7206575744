#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

// Pictures for the drawing-surface tests and what to look for in a grab.
namespace surface_pictures {

inline QImage Solid(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// Red top left, green top right, blue bottom left, white bottom right.
inline QImage Quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white);
    return image;
}

// The smallest rectangle holding every pixel of that colour; empty if none.
inline QRect BoundsOf(const QImage& image, const QColor& color)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace surface_pictures
