/*
 * Lists the map files straight from the disk, keeping nothing but the path, so each call sees
 * files added or removed since the last. MapFiles creates the folder if need be, and both
 * CollectServers and ToolbarEntries take their files and order from it.
 */
#include "app/maps_folder.h"

#include "foundation/map_data.h"
#include "foundation/settings_manager.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace {

constexpr char kMapSuffix[] = ".xml";
constexpr char kMapPattern[] = "*.xml";

} // namespace

MapsFolder::MapsFolder(QString path) : path_(std::move(path))
{
}

bool MapsFolder::Prepare() const
{
    QDir folder(path_);
    if (!folder.exists())
        QDir().mkdir(path_);
    // Asked again instead of trusting mkdir, which also returns false when the folder has appeared
    // in the meantime.
    return folder.exists();
}

QFileInfoList MapsFolder::MapFiles() const
{
    if (!Prepare())
        return {};
    return QDir(path_).entryInfoList({QLatin1String(kMapPattern)}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

std::vector<ServerEntry> MapsFolder::CollectServers() const
{
    std::vector<ServerEntry> servers;
    for (const QFileInfo& file : MapFiles()) {
        MapData map;
        if (SettingsManager::ReadMap(&map, file.absoluteFilePath()))
            servers.insert(servers.end(), map.Servers.begin(), map.Servers.end());
    }
    return servers;
}

std::vector<std::pair<QString, QString>> MapsFolder::ToolbarEntries() const
{
    std::vector<std::pair<QString, QString>> entries;
    for (const QFileInfo& file : MapFiles())
        entries.emplace_back(file.completeBaseName(), file.absoluteFilePath());
    return entries;
}

QString MapsFolder::MapPath(const QString& name) const
{
    return path_ + name + QLatin1String(kMapSuffix);
}

bool MapsFolder::IsWritable() const
{
    const QFileInfo folder(path_);
    // A plain file at this path could be writable too, hence isDir.
    return folder.isDir() && folder.isWritable();
}
