/*
 * Runs the settings dialog on a working copy, settings_, taken from the caller's record in the
 * constructor. Radio buttons and check boxes write into that copy as soon as they are used, while
 * the window size is read from its edits, and the servers from the table model, only on Save.
 * Adding and deleting servers therefore touches nothing but the model until then. Save replaces
 * the caller's whole record in one assignment; Cancel leaves it as it was.
 */
#include "app/dialog_app_settings.h"

#include "app/quv_table_delegate.h"
#include "app/tcp_port.h"
#include "foundation/local_codepage.h"

#include "foundation/trace.h"
#include "ui_dialog_app_settings.h"

#include <QDebug>
#include <QHeaderView>
#include <QIntValidator>
#include <QMessageBox>

#include <algorithm>

namespace {

constexpr int kWindowSideMax = 9999;
// The edit takes five digits; tcp_port decides what is a port.
constexpr int kPortEditMax = 99999;

// The numbers go into CameraStateIndicationType as they are, so changing one would change what an
// already filled record means.
enum Indication
{
    kIndicationCircle = 0,
    kIndicationColor = 1,
    kIndicationNone = 2
};

// The settings keep their switches as ints. ShowSettings takes non-zero as on, so a stored 2 shows
// as checked and stays 2 until the box is toggled; from then on it is 0 or 1.
int Flag(bool on)
{
    return on ? 1 : 0;
}

} // namespace

// settings is read at once and must not be null. settings_ is declared before model_, so the copy
// is complete when the model is built from its server list.
DialogAppSettings::DialogAppSettings(GeneralSettings* settings, bool serversOnly, QWidget* parent)
    : QDialog(parent)
    , serversOnly_(serversOnly)
    , settings_(*settings)
    , target_(settings)
    , ui_(std::make_unique<Ui::DialogAppSettings>())
    , model_(settings_.Servers)
{
    ui_->setupUi(this);
    SetupControls();
    ShowSettings();
    ConnectSlots();
}

// Defined here, where Ui::DialogAppSettings is a complete type; unique_ptr could not delete the
// type the header only declares.
DialogAppSettings::~DialogAppSettings() = default;

void DialogAppSettings::SetupControls()
{
    // The larger value is taken for width and height separately: a 400x300 form with a 420x280
    // hint is fixed at 420x300.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    // A line edit does not own its validator, nor a view its delegate; the dialog as parent
    // deletes them.
    ui_->lineEditVideoWidth->setValidator(new QIntValidator(0, kWindowSideMax, this));
    ui_->lineEditVideoHeight->setValidator(new QIntValidator(0, kWindowSideMax, this));
    ui_->lineEditQUVPort->setValidator(new QIntValidator(0, kPortEditMax, this));
    ui_->lineEditQUVPort->setText(QString::number(ServerEntry::kDefaultPort));
    // The view does not own the model. model_ goes before the child widgets do, and a Qt view lets
    // go of a destroyed model by itself.
    ui_->tableViewQUVServers->setModel(&model_);
    ui_->tableViewQUVServers->setItemDelegate(new QuvTableDelegate(this));
    ui_->tableViewQUVServers->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Disabled but not blanked: Save reads the width and height in this mode too, so a 640 shown
    // here must still be there to go back as 640.
    if (serversOnly_) {
        const QList<QWidget*> settingsControls = {ui_->groupBoxCamStateIndication,
                                                  ui_->checkBoxRemoveVideoOnMapChange,
                                                  ui_->lineEditVideoWidth,
                                                  ui_->lineEditVideoHeight,
                                                  ui_->checkBoxEnableArchiveControls,
                                                  ui_->labelDefaultImageWidthHeight,
                                                  ui_->labelDefaultImageWidthHeightCross};
        for (QWidget* widget : settingsControls)
            widget->setEnabled(false);
    }
}

void DialogAppSettings::ShowSettings()
{
    switch (settings_.CameraStateIndicationType) {
    case kIndicationCircle:
        ui_->radioButtonCSCircle->setChecked(true);
        break;
    case kIndicationColor:
        ui_->radioButtonCSColor->setChecked(true);
        break;
    case kIndicationNone:
        ui_->radioButtonCSNone->setChecked(true);
        break;
    // A value outside the enumeration checks no button here. It stays in the working copy, and
    // Save hands it back unchanged unless a button is clicked.
    default:
        break;
    }
    ui_->checkBoxRemoveVideoOnMapChange->setChecked(settings_.RemoveOnMapChange != 0);
    ui_->checkBoxLoadLatestMap->setChecked(settings_.LoadLatestMap != 0);
    ui_->lineEditVideoWidth->setText(QString::number(settings_.DefaultWindowWidth));
    ui_->lineEditVideoHeight->setText(QString::number(settings_.DefaultWindowHeight));
    ui_->checkBoxEnableArchiveControls->setChecked(settings_.EnableArchiveControls != 0);
}

// After ShowSettings, so the first values reach no slot.
void DialogAppSettings::ConnectSlots()
{
    // The radio buttons use clicked, which setChecked does not emit; toggled would also fire for
    // the button that loses its check.
    connect(ui_->radioButtonCSCircle, &QRadioButton::clicked, this, &DialogAppSettings::RadioButtonCSCircleClicked);
    connect(ui_->radioButtonCSColor, &QRadioButton::clicked, this, &DialogAppSettings::RadioButtonCSColorClicked);
    connect(ui_->radioButtonCSNone, &QRadioButton::clicked, this, &DialogAppSettings::RadioButtonCSNoneClicked);
    connect(ui_->checkBoxRemoveVideoOnMapChange, &QCheckBox::toggled, this,
            &DialogAppSettings::CheckboxRemoveVideoToggled);
    connect(ui_->checkBoxLoadLatestMap, &QCheckBox::toggled, this, &DialogAppSettings::CheckboxLoadLatestMapToggled);
    connect(ui_->checkBoxEnableArchiveControls, &QCheckBox::toggled, this,
            &DialogAppSettings::CheckboxEnableArchiveControls);
    connect(ui_->pushButtonQUVAddServer, &QPushButton::clicked, this, &DialogAppSettings::AddServerClicked);
    connect(ui_->pushButtonQUVDelServersSelected, &QPushButton::clicked, this, &DialogAppSettings::DelServerClicked);
    connect(ui_->pushButtonSave, &QPushButton::clicked, this, &DialogAppSettings::SaveDataClicked);
    connect(ui_->pushButtonCancel, &QPushButton::clicked, this, &DialogAppSettings::CancelClicked);
}

void DialogAppSettings::RadioButtonCSCircleClicked()
{
    settings_.CameraStateIndicationType = kIndicationCircle;
}

void DialogAppSettings::RadioButtonCSColorClicked()
{
    settings_.CameraStateIndicationType = kIndicationColor;
}

void DialogAppSettings::RadioButtonCSNoneClicked()
{
    settings_.CameraStateIndicationType = kIndicationNone;
}

void DialogAppSettings::CheckboxRemoveVideoToggled(bool on)
{
    settings_.RemoveOnMapChange = Flag(on);
}

void DialogAppSettings::CheckboxLoadLatestMapToggled(bool on)
{
    settings_.LoadLatestMap = Flag(on);
}

void DialogAppSettings::CheckboxEnableArchiveControls(bool on)
{
    settings_.EnableArchiveControls = Flag(on);
}

void DialogAppSettings::AddServerClicked()
{
    AddServerRow();
}

void DialogAppSettings::DelServerClicked()
{
    DeleteSelectedRows();
}

void DialogAppSettings::ShowMessage(const QString& message)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    box.exec();
}

// Blanks around an address would escape the duplicate check and never resolve.
void DialogAppSettings::AddServerRow()
{
    // Only the address is trimmed; blanks in the password count as part of it.
    const QString address = ui_->lineEditQUVAddress->text().trimmed();
    // Empty text gives 0, so the port check below settles that case as well.
    const int port = ui_->lineEditQUVPort->text().toInt();
    const QString password = ui_->lineEditQUVPassword->text();
    if (address.isEmpty()) {
        ShowMessage(tr("Введите адрес сервера."));
        return;
    }
    if (!tcp_port::IsPort(port)) {
        ShowMessage(tr("Порт должен быть числом от %1 до %2.").arg(tcp_port::kMin).arg(tcp_port::kMax));
        return;
    }
    if (password.isEmpty()) {
        ShowMessage(tr("Введите пароль сервера."));
        return;
    }

    ServerEntry server;
    server.Address = local_codepage::FromQString(address);
    server.Username = local_codepage::FromQString(password);
    server.Port = port;
    // Address and port identify a server, the password does not: with srv:9000 listed, srv:9001
    // can be added, but srv:9000 with another password is refused.
    const std::vector<ServerEntry> servers = model_.GetServers();
    const bool listed = std::any_of(servers.begin(), servers.end(), [&server](const ServerEntry& row) {
        return row.Address == server.Address && row.Port == server.Port;
    });
    if (listed) {
        ShowMessage(tr("Сервер %1:%2 уже есть в списке.").arg(address).arg(port));
        return;
    }
    // The edits keep their text, so a second click on Add ends at the duplicate check.
    model_.AppendServer(server);
}

void DialogAppSettings::DeleteSelectedRows()
{
    // The selection comes in no set order, so it is sorted and then removed from the bottom up.
    // With rows 1 and 3 selected, removing 1 first would move row 3 to 2, and the second removal
    // would hit the wrong server.
    QModelIndexList rows = ui_->tableViewQUVServers->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        model_.removeRows(it->row(), 1);
        // The index still gives its row after the removal, as it holds a plain number.
        qCDebug(quvmapTrace).nospace() << "row = " << it->row();
    }
}

void DialogAppSettings::SaveDataClicked()
{
    // The validators keep typed sizes within 0 to 9999; an edit left empty is stored as 0.
    settings_.DefaultWindowWidth = ui_->lineEditVideoWidth->text().toInt();
    settings_.DefaultWindowHeight = ui_->lineEditVideoHeight->text().toInt();
    settings_.Servers = model_.GetServers();
    *target_ = settings_;
    // The caller may read its record as soon as exec returns, so the record is filled before this.
    done(QDialog::Accepted);
}

void DialogAppSettings::CancelClicked()
{
    done(QDialog::Rejected);
}
