/*
 * Joins reason and file name into one message, traces it without quotes and returns the same text.
 */
#include "map_scene/detail/unreadable_background.h"

#include <QDebug>

namespace scene_provider::detail {

QString ReportUnreadableBackground(const QString& file, const QString& reason)
{
    const QString text = QStringLiteral("Фон карты не показан, %1: %2").arg(reason, file);
    qDebug().noquote() << text;
    return text;
}

} // namespace scene_provider::detail
