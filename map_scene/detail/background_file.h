#pragma once

#include <QByteArray>
#include <QString>

namespace scene_provider::detail {

// A plan file's bytes, from a regular file only (a name may lead to a device
// or a pipe, which never end) and within the readers' limit. Empty when read,
// else one of the texts of unreadable_background.h.
QString ReadBackgroundFile(const QString& file, QByteArray& bytes);

} // namespace scene_provider::detail
