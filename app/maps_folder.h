#pragma once

#include "foundation/server_entry.h"

#include <QFileInfoList>
#include <QString>
#include <utility>
#include <vector>

// The folder of the map files: one "<name>.xml" per map. GUI thread.
class MapsFolder
{
public:
    // path ends with a slash.
    explicit MapsFolder(QString path);

    const QString& Path() const { return path_; }
    // Creates the folder (one level) when it is missing; false when it still is.
    bool Prepare() const;
    // Its "*.xml" files, by name ignoring case; empty when the folder cannot be made.
    QFileInfoList MapFiles() const;
    // The servers of every map file that reads, in file order; a file that
    // does not read is skipped.
    std::vector<ServerEntry> CollectServers() const;
    // (name, absolute path) of every map file, the name without the last suffix.
    std::vector<std::pair<QString, QString>> ToolbarEntries() const;
    QString MapPath(const QString& name) const;
    // Whether new files can be written into the folder.
    bool IsWritable() const;

private:
    QString path_;
};
