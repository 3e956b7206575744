#pragma once

#include "app/quv_table_model.h"
#include "foundation/general_settings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class DialogAppSettings;
}

// The program's settings and the list of video servers, edited on a copy that
// reaches the caller's record only on "Сохранить" (result 1; 0 otherwise).
// In the servers-only mode, which the map dialog uses, only the server list
// and the latest-map choice can be changed. GUI thread only.
class DialogAppSettings : public QDialog
{
    Q_OBJECT

public:
    // settings must outlive the dialog.
    DialogAppSettings(GeneralSettings* settings, bool serversOnly, QWidget* parent);
    ~DialogAppSettings() override;

protected:
    // Says why a server was not added; tests answer it without a nested loop.
    virtual void ShowMessage(const QString& message);

private slots:
    void RadioButtonCSCircleClicked();
    void RadioButtonCSColorClicked();
    void RadioButtonCSNoneClicked();
    void CheckboxRemoveVideoToggled(bool on);
    void CheckboxLoadLatestMapToggled(bool on);
    void CheckboxEnableArchiveControls(bool on);
    void AddServerClicked();
    void DelServerClicked();
    void SaveDataClicked();
    void CancelClicked();

private:
    void SetupControls();
    void ShowSettings();
    void ConnectSlots();
    void AddServerRow();
    void DeleteSelectedRows();

    const bool serversOnly_;
    GeneralSettings settings_;
    GeneralSettings* const target_;
    std::unique_ptr<Ui::DialogAppSettings> ui_;
    QuvTableModel model_;
};
