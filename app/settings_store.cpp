/*
 * Loads and saves one settings file and turns each failure into a message for the caller, where an
 * empty string means nothing to report. Read comes before Write: it finds out whether an
 * unreadable file could be backed up, and the flag it sets otherwise makes Write refuse.
 */
#include "app/settings_store.h"

#include "app/file_write_problem.h"
#include "foundation/settings_manager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <utility>

SettingsStore::SettingsStore(QString path) : path_(std::move(path))
{
}

QString SettingsStore::Read(GeneralSettings& settings)
{
    // A missing file counts as success and leaves the settings as the caller passed them.
    if (!QFile::exists(path_) || SettingsManager::ReadSettings(settings, path_))
        return {};
    const QString backup = path_ + QLatin1String(kBackupSuffix);
    // QFile::copy does not overwrite, so an earlier backup would make the copy fail.
    QFile::remove(backup);
    const QString shown = QDir::toNativeSeparators(path_);
    QString text;
    if (QFile::copy(path_, backup))
        text = QStringLiteral("Файл %1 не читается; он сохранён как %2, действуют настройки по умолчанию")
                   .arg(shown, QDir::toNativeSeparators(backup));
    else {
        // Nothing resets this, so every later Write of this object is refused.
        unreadableKept_ = true;
        text = QStringLiteral("Файл %1 не читается, и его копию %2 сделать не удалось; он не будет перезаписан")
                   .arg(shown, QDir::toNativeSeparators(backup));
    }
    qWarning().noquote() << text;
    return text;
}

QString SettingsStore::Write(const GeneralSettings& settings) const
{
    if (unreadableKept_)
        return QStringLiteral("Не сохранён файл %1: он не читался при запуске, и его копию сделать не удалось")
            .arg(QDir::toNativeSeparators(path_));
    const SaveResult result = SettingsManager::WriteSettings(settings, path_);
    if (result)
        return {};
    const QString text = FailedSaveText(path_, result);
    qWarning().noquote() << text;
    return text;
}
