#pragma once

#include <QImage>
#include <QString>

namespace scene_provider::detail {

// A JPEG file as an RGB picture: through our decoder, or beyond its size cap
// through Qt's reader within its allocation limit. A null picture when the
// file cannot be read, with whyNot set to one of the texts of
// unreadable_background.h.
QImage ReadJpegBackground(const QString& file, QString& whyNot);

} // namespace scene_provider::detail
