#pragma once

#include "app/pending_picture_copy.h"
#include "foundation/general_settings.h"
#include "foundation/map_data.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class DialogMapEdit;
}

// A new or existing map: its name, its picture or map server, its alarm
// choice and its video servers. Save copies the picture beside its place in
// the maps folder, under the map's name, and changes the caller's record; the
// caller puts the picture in place (CommitPicture) once the map's file is
// written, else it is dropped with the dialog. The deletion is only asked
// here and carried out by the caller. GUI thread only.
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
    // mapFile is the edited map's own file, which its name may keep although
    // the file exists; by default the record's name in mapsFolder.
    DialogMapEdit(MapData* map, GeneralSettings* settings, const QString& mapsFolder, bool isNewMap, QWidget* parent,
                  const QString& mapFile = QString());
    ~DialogMapEdit() override;

    // After a Save: committed when the picture is in place or needed no copy.
    SaveResult CommitPicture();
    // Where the picture goes.
    const QString& PictureFile() const { return picture_.Destination(); }

protected:
    // What the operator is asked; tests answer these without a nested loop.
    // The chosen picture's path, empty when the choice was cancelled.
    virtual QString AskImageFile();
    virtual bool AskYes(const QString& question);
    // Shown over the dialog without waiting: what follows it changes nothing.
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
    // Another map's file has this name, whatever its record says.
    bool IsNameTaken(const QString& name) const;
    bool StoreControls();
    QString MakeImageFileName(const QString& name) const;

    std::unique_ptr<Ui::DialogMapEdit> ui_;
    GeneralSettings* const settings_;
    MapData* const map_;
    MapData mapData_;
    const QString mapsFolder_;
    const QString mapFile_;
    QString chosenFileName_;
    QString chosenFilePath_;
    const bool isNewMap_;
    PendingPictureCopy picture_;
};
