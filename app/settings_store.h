#pragma once

#include "foundation/general_settings.h"

#include <QString>

// settings.xml in the program's folder. GUI thread.
class SettingsStore
{
public:
    static constexpr char kBackupSuffix[] = ".bak";

    explicit SettingsStore(QString path);

    const QString& Path() const { return path_; }
    // Reads over settings. A file that is there but does not read would be
    // replaced by the defaults at exit, so it is first copied to
    // "settings.xml.bak" and the answer says so; empty otherwise.
    QString Read(GeneralSettings& settings);
    // Empty when the file was committed; otherwise which file and why. An
    // unreadable file that could not be copied is left as it is.
    QString Write(const GeneralSettings& settings) const;

private:
    QString path_;
    bool unreadableKept_ = false;
};
