#pragma once

#include "foundation/map_data.h"
#include "foundation/save_result.h"
#include "map_scene/i_graphics_item_provider.h"

#include <QString>
#include <memory>

// One loaded map: its file's path, its record and the background provider
// built from the record. Lives on the GUI thread.
class MapDocument
{
public:
    MapDocument();
    ~MapDocument();
    MapDocument(const MapDocument&) = delete;
    MapDocument& operator=(const MapDocument&) = delete;

    // Reads over the record as it stands; the result is kept for IsLoaded.
    bool Load(QString path);
    // The stored path does not change.
    SaveResult SaveAs(QString path);
    SaveResult Save();

    // The record itself, changed in place by its users.
    MapData* GetSettings();
    QString GetPath() const;
    bool IsLoaded() const;

    // A new provider in place of the old one, or null when the source kind has
    // none or the background lies outside the map's folder. An item the old
    // provider handed out stays with its scene.
    scene_provider::IGraphicsItemProvider* CreateProvider();
    // Why the last provider shows no picture, for the status bar; empty when
    // the background was read or there is none.
    QString GetBackgroundProblem() const;

private:
    std::unique_ptr<scene_provider::IGraphicsItemProvider> BuildProvider();

    bool loaded_ = false;
    QString path_;
    MapData map_;
    std::unique_ptr<scene_provider::IGraphicsItemProvider> provider_;
    QString backgroundProblem_;
};
