#pragma once

#include <QByteArray>
#include <optional>

namespace scene_provider::detail {

// The drawing without what Qt's SVG renderer would take from other files or
// decode beyond the readers' limit: images that name files (which would let a
// map's drawing show any picture on the disk), drawings carried as images
// (read without this filter), carried pictures whose headers do not tell a
// size within the limit, and processing instructions (a style sheet names a
// file, which may be a device that never ends), also those inside the
// document type, which goes once its entities are resolved. Pictures carried
// in the drawing within the limit stay, and so do its own <style> rules.
// Nothing when the drawing is not well-formed.
std::optional<QByteArray> FilterDrawing(const QByteArray& drawing, int& dropped);

} // namespace scene_provider::detail
