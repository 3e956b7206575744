#pragma once

#include <QDialog>

#include <memory>

class IDialogCameraViewManager;

namespace Ui {
class DialogCameraTele;
}

// The pan/tilt panel of one camera: the direction buttons move the camera
// while held down, the sliders set its horizontal and vertical speed. All of
// it goes through the manager. GUI thread only.
class DialogCameraTele : public QDialog
{
    Q_OBJECT

public:
    DialogCameraTele(IDialogCameraViewManager* manager, int camera, QWidget* parent);
    ~DialogCameraTele() override;

private slots:
    void ClickedUp();
    void ClickedDown();
    void ClickedLeft();
    void ClickedRight();
    void ClickReleased();
    void ChangedSliderH(int val);
    void ChangedSliderV(int val);

private:
    std::unique_ptr<Ui::DialogCameraTele> ui_;
    const int camera_;
    IDialogCameraViewManager* const manager_;
    int speedH_ = 0;
    int speedV_ = 0;
};
