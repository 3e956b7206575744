#pragma once

#include <QByteArray>
#include <QImageReader>
#include <QSize>

namespace scene_provider::detail {

// The size Qt's reader decodes the picture to, from its header before
// anything is decoded; invalid when the header does not tell it. The reader
// reads the picture's bytes.
QSize DecodedSize(QImageReader& reader, const QByteArray& bytes);

} // namespace scene_provider::detail
