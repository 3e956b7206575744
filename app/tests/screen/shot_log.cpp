/*
 * Keeps grabs in memory as a numbered queue bounded by their total bytes, and touches the disk
 * only in SaveTo, which leaves the queue as it was.
 */
#include "app/tests/screen/shot_log.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int kNumberWidth = 3;

} // namespace

ShotLog::ShotLog(std::int64_t budgetBytes) : budget_(budgetBytes)
{
}

void ShotLog::Keep(const QString& name, const QByteArray& png)
{
    shots_.push_back({++taken_, name, png});
    // With a budget of 8, a third grab of 4 bytes makes 12, so number 1 goes; numbers are not
    // reused.
    kept_ += png.size();
    // The grab just taken stays, whatever its size.
    while (kept_ > budget_ && shots_.size() > 1) {
        kept_ -= shots_.front().Png.size();
        shots_.pop_front();
    }
}

QStringList ShotLog::SaveTo(const QString& folder) const
{
    QDir().mkpath(folder);
    QStringList names;
    for (const Shot& shot : shots_) {
        const QString name
            = QStringLiteral("%1-%2.png").arg(shot.Number, kNumberWidth, 10, QLatin1Char('0')).arg(shot.Name);
        QFile file(QDir(folder).filePath(name));
        // A file that cannot be opened or is written short is left out of the result.
        if (file.open(QIODevice::WriteOnly) && file.write(shot.Png) == shot.Png.size())
            names.append(name);
    }
    return names;
}
