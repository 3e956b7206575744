#pragma once

#include <QString>

namespace scene_provider::detail {

// Why a map shows no picture, in the operator's words, for the status bar.
inline const QString kBackgroundNotOpened = QStringLiteral("файл не открывается");
inline const QString kBackgroundNotDecoded = QStringLiteral("рисунок не читается");
inline const QString kBackgroundTooLarge = QStringLiteral("рисунок слишком велик");
inline const QString kBackgroundOutsideFolder = QStringLiteral("файл лежит вне папки карты");

// Traces the problem and returns the text the shell shows.
QString ReportUnreadableBackground(const QString& file, const QString& reason);

} // namespace scene_provider::detail
