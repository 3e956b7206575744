#include "camera_windows/dialog_camera_tele.h"

#include "camera_windows/i_dialog_camera_view_manager.h"

#include "ui_dialog_camera_tele.h"

DialogCameraTele::DialogCameraTele(IDialogCameraViewManager* manager, int camera, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DialogCameraTele>()), camera_(camera), manager_(manager)
{
    ui_->setupUi(this);
    // Frameless, it shows its title only in window lists, where it names the
    // button that opens it and its camera, as the main window's names its map.
    setWindowTitle(QStringLiteral("Телеметрия - Камера %1").arg(camera));
    // The window places the panel by its size before showing it.
    resize(size().expandedTo(minimumSizeHint()));

    connect(ui_->buttonUp, &QPushButton::pressed, this, &DialogCameraTele::ClickedUp);
    connect(ui_->buttonDown, &QPushButton::pressed, this, &DialogCameraTele::ClickedDown);
    connect(ui_->buttonLeft, &QPushButton::pressed, this, &DialogCameraTele::ClickedLeft);
    connect(ui_->buttonRight, &QPushButton::pressed, this, &DialogCameraTele::ClickedRight);
    for (QPushButton* button : {ui_->buttonUp, ui_->buttonDown, ui_->buttonLeft, ui_->buttonRight})
        connect(button, &QPushButton::released, this, &DialogCameraTele::ClickReleased);
    connect(ui_->sliderHSpeed, &QSlider::valueChanged, this, &DialogCameraTele::ChangedSliderH);
    connect(ui_->sliderVSpeed, &QSlider::valueChanged, this, &DialogCameraTele::ChangedSliderV);

    manager_->GetTeleSpeed(camera_, IDialogCameraViewManager::kAxisHorizontal, &speedH_);
    manager_->GetTeleSpeed(camera_, IDialogCameraViewManager::kAxisVertical, &speedV_);
    // The sliders keep a speed from outside their range inside it, and send
    // what they show back to the manager.
    ui_->sliderHSpeed->setValue(speedH_);
    ui_->sliderVSpeed->setValue(speedV_);
}

DialogCameraTele::~DialogCameraTele() = default;

void DialogCameraTele::ClickedUp()
{
    manager_->TeleCommand(camera_, IDialogCameraViewManager::kTeleUp);
}

void DialogCameraTele::ClickedDown()
{
    manager_->TeleCommand(camera_, IDialogCameraViewManager::kTeleDown);
}

void DialogCameraTele::ClickedLeft()
{
    manager_->TeleCommand(camera_, IDialogCameraViewManager::kTeleLeft);
}

void DialogCameraTele::ClickedRight()
{
    manager_->TeleCommand(camera_, IDialogCameraViewManager::kTeleRight);
}

void DialogCameraTele::ClickReleased()
{
    manager_->TeleCommand(camera_, IDialogCameraViewManager::kTeleStop);
}

void DialogCameraTele::ChangedSliderH(int val)
{
    manager_->SetTeleSpeed(camera_, IDialogCameraViewManager::kAxisHorizontal, val);
}

void DialogCameraTele::ChangedSliderV(int val)
{
    manager_->SetTeleSpeed(camera_, IDialogCameraViewManager::kAxisVertical, val);
}
