#pragma once

#include <QImageReader>

namespace scene_provider::detail {

// Whether Qt's readers take the picture for a drawing, by its name or its
// content: their SVG reader reads every file the drawing's images name, the
// picture itself too, over and over.
inline bool IsDrawing(QImageReader& reader)
{
    const QByteArray format = reader.format();
    return format == "svg" || format == "svgz";
}

} // namespace scene_provider::detail
