#pragma once

#include "foundation/map_camera.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <memory>

namespace Ui {
class DialogCameraEdit;
}

// A camera's number, information, icon type, angle, colour, opacity, size and
// its two window-opening flags, with the icon previewed as it will look. Every
// change goes into the caller's record at once, so callers hand it a copy and
// use that only when the dialog was accepted. Save accepts only a positive
// number; whether another camera has it is for the caller to check. A new
// camera starts from the settings of the last save. GUI thread only.
class DialogCameraEdit : public QDialog
{
    Q_OBJECT

public:
    // A camera of a map file may be numbered 0 and must keep its own look.
    enum class Purpose
    {
        kNewCamera,
        kExistingCamera
    };

    // record must outlive the dialog.
    DialogCameraEdit(MapCamera* record, Purpose purpose, QWidget* parent = nullptr);
    ~DialogCameraEdit() override;

private slots:
    void ChangedSliderAngle(int val);
    void ChangedSliderAlpha(int val);
    void ChangedSliderSize(int val);
    void ChangedColor(QColor color);
    void ToggledRadioCameraIcon(bool toggled);
    void CheckBoxShowOnAlarmToggled(bool on);
    void CheckBoxShowOnNewAutoPlateToggled(bool on);
    void SaveDataClicked();
    void CancelClicked();

private:
    void LoadData();
    void ConnectSlots();
    void UpdatePreview();
    void StoreData();

    std::unique_ptr<Ui::DialogCameraEdit> ui_;
    MapCamera* const record_;
    const QImage cameraImage_;
    const QImage cameraCircleImage_;
};
