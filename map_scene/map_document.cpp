#include "map_scene/map_document.h"

#include "foundation/local_codepage.h"
#include "foundation/settings_manager.h"
#include "map_scene/detail/unreadable_background.h"
#include "map_scene/gi_provider_hr5.h"
#include "map_scene/gi_provider_raster.h"
#include "map_scene/gi_provider_svg.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The map file names its background relative to its own folder. A name that
// climbs out of it ("..") would let a map file show any picture on the disk.
// Links in the folder are followed: whoever may place one there may as well
// place the picture itself, and an installation may keep its plans elsewhere
// behind them. What a link leads to is read only if it is a regular file.
bool InsideFolder(const QString& folder, const QString& file)
{
    const QString root = QDir::cleanPath(folder);
    const QString cleaned = QDir::cleanPath(file);
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return cleaned == root || cleaned.startsWith(prefix);
}

} // namespace

MapDocument::MapDocument() = default;

MapDocument::~MapDocument() = default;

bool MapDocument::Load(QString path)
{
    path_ = std::move(path);
    loaded_ = SettingsManager::ReadMap(&map_, path_);
    return loaded_;
}

SaveResult MapDocument::SaveAs(QString path)
{
    return SettingsManager::WriteMap(&map_, path);
}

SaveResult MapDocument::Save()
{
    return SaveAs(path_);
}

MapData* MapDocument::GetSettings()
{
    return &map_;
}

QString MapDocument::GetPath() const
{
    return path_;
}

bool MapDocument::IsLoaded() const
{
    return loaded_;
}

scene_provider::IGraphicsItemProvider* MapDocument::CreateProvider()
{
    backgroundProblem_.clear();
    // Assignment stores the new provider before it deletes the old one.
    provider_ = BuildProvider();
    return provider_.get();
}

QString MapDocument::GetBackgroundProblem() const
{
    return backgroundProblem_;
}

std::unique_ptr<scene_provider::IGraphicsItemProvider> MapDocument::BuildProvider()
{
    using namespace scene_provider;
    if (map_.Source == MapData::kSourceMapServer) {
        return std::make_unique<GIProviderHR5>(local_codepage::ToQString(map_.MapServerHost),
                                               local_codepage::ToQString(map_.MapServerKey), map_.MapServerPort,
                                               map_.Lon1, map_.Lat1, map_.Lon2, map_.Lat2);
    }
    if (map_.Source != MapData::kSourceSvgFile && map_.Source != MapData::kSourceImageFile)
        return nullptr;

    const QString folder = QFileInfo(path_).absolutePath();
    const QString file = folder + QLatin1Char('/') + local_codepage::ToQString(map_.FilePath);
    if (!InsideFolder(folder, file)) {
        backgroundProblem_ = detail::ReportUnreadableBackground(file, detail::kBackgroundOutsideFolder);
        return nullptr;
    }
    if (map_.Source == MapData::kSourceSvgFile) {
        auto svg = std::make_unique<GIProviderSVG>(file);
        backgroundProblem_ = svg->Problem();
        return svg;
    }
    auto raster = std::make_unique<GIProviderRaster>(file);
    backgroundProblem_ = raster->Problem();
    return raster;
}
