#pragma once

#include <QRgb>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>

namespace icon_pictures {

// Everything one camera icon's picture depends on. Icons that look the same
// share a picture whatever their camera and place: pictures are drawn for the
// device transform's linear part and copied to whole device pixels.
struct IconLook
{
    // QPixmap::cacheKey of the icon before scaling; 0 for none.
    qint64 icon = 0;
    double scale = 0.0;
    int angle = 0;
    QRgb tint = 0;
    // 0: not drawn.
    QRgb ring = 0;
    QRgb highlight = 0;
    // Empty: no caption.
    QString caption;
    // m11, m12, m21, m22 in steps too small to see, so that a zoom that
    // leaves an icon its size on screen finds the pictures drawn before it.
    std::array<qint64, 4> linear {};
    int hints = 0;

    bool operator==(const IconLook& other) const;
    bool operator!=(const IconLook& other) const { return !(*this == other); }
};

struct IconLookHash
{
    std::size_t operator()(const IconLook& look) const;
};

} // namespace icon_pictures
