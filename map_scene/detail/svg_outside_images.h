#pragma once

#include <QByteArray>
#include <optional>

namespace scene_provider::detail {

// The drawing without its images that come from other files: Qt's SVG
// renderer reads any file an <image> names, which would let a map's drawing
// show any picture on the disk. Pictures carried in the drawing itself (data:
// addresses) stay, drawings carried so do not. Nothing when the drawing is
// not well-formed.
std::optional<QByteArray> WithoutOutsideImages(const QByteArray& drawing, int& dropped);

} // namespace scene_provider::detail
