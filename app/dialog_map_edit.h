#pragma once

#include "foundation/general_settings.h"
#include "foundation/map_data.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class DialogMapEdit;
}

// A new or existing map: its name, its picture or map server, its alarm
// choice and its video servers. The picture is copied into the maps folder
// under the map's name on Save; the caller's record changes only then. The
// deletion is only asked here and carried out by the caller. GUI thread only.
class DialogMapEdit : public QDialog
{
    Q_OBJECT

public:
    enum Result
    {
        kResultCancelled = 0,
        kResultSaved = 1,
        kResultDeleteKeepPicture = 2,
        kResultDeleteWithPicture = 3
    };

    // map and settings must outlive the dialog; mapsFolder ends in "/".
    DialogMapEdit(MapData* map, GeneralSettings* settings, const QString& mapsFolder, bool isNewMap, QWidget* parent);
    ~DialogMapEdit() override;

protected:
    // What the operator is asked; tests answer these without a nested loop.
    // The chosen picture's path, empty when the choice was cancelled.
    virtual QString AskImageFile();
    virtual bool AskYes(const QString& question);
    virtual void ShowMessage(const QString& message);
    // The settings dialog in its servers-only mode; its exec result.
    virtual int RunServerSettings(GeneralSettings* settings);

private slots:
    void SlotChooseMapFileClicked();
    void SlotSaveDataClicked();
    void SlotCancelClicked();
    void SlotCheckShowAlarmsDMToggled(bool on);
    void SlotAppSettingsClicked();
    void SlotRadioHR5Clicked();
    void SlotRadioFileSelectClicked();
    void SlotButtonDeleteMapClicked();

private:
    void ConnectSlots();
    void ShowMapData();
    void ShowSourceControls(bool mapServer);
    void FillServerList();
    void CollectCheckedServers();
    bool StoreControls();
    QString MakeImageFileName(const QString& name) const;
    static bool CopyImageFile(const QString& source, const QString& destination);

    std::unique_ptr<Ui::DialogMapEdit> ui_;
    GeneralSettings* const settings_;
    MapData* const map_;
    MapData mapData_;
    const QString mapsFolder_;
    QString chosenFileName_;
    QString chosenFilePath_;
    const bool isNewMap_;
};
