/*
 * Edits one map record on a working copy, mapData_, and tells the caller through the result code
 * whether to save, delete or do nothing. Most controls are read only on Save: the name is checked
 * first, then StoreControls prepares the picture and fills the copy, and only then is the caller's
 * record replaced. The picture takes two steps, as the caller finishes it with CommitPicture after
 * the dialog has closed. The list of known servers is not part of the copy: it belongs to the
 * shared settings and is changed there directly.
 */
#include "app/dialog_map_edit.h"

#include "app/dialog_app_settings.h"
#include "app/map_name_rule.h"
#include "app/same_file.h"
#include "app/tcp_port.h"
#include "foundation/local_codepage.h"

#include "foundation/trace.h"
#include "ui_dialog_map_edit.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

namespace {

// The servers a map can hold; entries of the settings past these are listed
// but cannot be checked into a map.
constexpr int kMapServersMax = 256;
// Significant digits, not decimals: 55.751244 is shown as 55.7512. StoreControls reads the edits
// back, so an untouched edit is stored as shown.
constexpr int kCoordinateDigits = 6;
const char* const kSvgSuffix = "svg";
// With its dot, since it is appended to a name; kSvgSuffix has none because it is compared with
// QFileInfo::suffix(), which leaves the dot out.
const char* const kMapFileSuffix = ".xml";

} // namespace

// mapFile_ is the file the map already has, which IsNameTaken lets it keep. Without a path from
// the caller, an existing map gets one from its name: folder "maps/" and name "yard" give
// "maps/yard.xml". The folder must end with a separator, as names are appended to it directly.
DialogMapEdit::DialogMapEdit(MapData* map, GeneralSettings* settings, const QString& mapsFolder, bool isNewMap,
                             QWidget* parent, const QString& mapFile)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::DialogMapEdit>())
    , settings_(settings)
    , map_(map)
    , mapData_(*map)
    , mapsFolder_(mapsFolder)
    , mapFile_(isNewMap || !mapFile.isEmpty()
                   ? mapFile
                   : mapsFolder + local_codepage::ToQString(map->Name) + QLatin1String(kMapFileSuffix))
    , isNewMap_(isNewMap)
{
    ui_->setupUi(this);
    setFixedSize(size().expandedTo(minimumSizeHint()));
    ShowMapData();
    ConnectSlots();
    if (isNewMap_) {
        ui_->buttonDeleteMap->setEnabled(false);
        ui_->buttonDeleteMap->hide();
    }
}

DialogMapEdit::~DialogMapEdit() = default;

// The second step for the picture that StoreControls prepared. It needs this object's picture_, so
// the dialog must outlive exec until the caller has written the map's file and called this.
SaveResult DialogMapEdit::CommitPicture()
{
    return picture_.Commit();
}

// Empty when the user cancels.
QString DialogMapEdit::AskImageFile()
{
    return QFileDialog::getOpenFileName(this, QStringLiteral("Open image..."), mapsFolder_,
                                        QStringLiteral("Images (*.png *.bmp *.jpg);;SVG files (*.svg)"));
}

// Enter answers yes through the default button. Escape or closing the box counts as Cancel, so the
// result is then false.
bool DialogMapEdit::AskYes(const QString& question)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), question, QMessageBox::Yes | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// open returns at once, so the caller runs on while the box is showing. The box therefore lives on
// the heap and deletes itself when closed; a local one would vanish at the end of this method.
void DialogMapEdit::ShowMessage(const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// true selects the servers-only mode. On Save that dialog writes into settings itself, before this
// returns.
int DialogMapEdit::RunServerSettings(GeneralSettings* settings)
{
    DialogAppSettings dialog(settings, true, this);
    return dialog.exec();
}

// After ShowMapData, so the first values reach no slot.
void DialogMapEdit::ConnectSlots()
{
    connect(ui_->buttonChooseFile, &QPushButton::clicked, this, &DialogMapEdit::SlotChooseMapFileClicked);
    connect(ui_->buttonSaveData, &QPushButton::clicked, this, &DialogMapEdit::SlotSaveDataClicked);
    connect(ui_->buttonCancel, &QPushButton::clicked, this, &DialogMapEdit::SlotCancelClicked);
    // The one control here that writes straight into the working copy; the radio buttons only
    // switch which edits are enabled.
    connect(ui_->checkBoxShowAlarmsDM, &QCheckBox::toggled, this, &DialogMapEdit::SlotCheckShowAlarmsDMToggled);
    connect(ui_->pushButtonAppSettings, &QPushButton::clicked, this, &DialogMapEdit::SlotAppSettingsClicked);
    connect(ui_->radioHR5, &QRadioButton::clicked, this, &DialogMapEdit::SlotRadioHR5Clicked);
    connect(ui_->radioFile, &QRadioButton::clicked, this, &DialogMapEdit::SlotRadioFileSelectClicked);
    connect(ui_->buttonDeleteMap, &QPushButton::clicked, this, &DialogMapEdit::SlotButtonDeleteMapClicked);
}

void DialogMapEdit::ShowMapData()
{
    // A record without a source counts as a file map, so the file button is preselected. For a
    // value outside these four neither button is checked here, and the source controls stay as the
    // form has them.
    const bool fileSource = mapData_.Source == MapData::kSourceNone || mapData_.Source == MapData::kSourceSvgFile
                            || mapData_.Source == MapData::kSourceImageFile;
    const bool mapServerSource = mapData_.Source == MapData::kSourceMapServer;
    if (fileSource)
        ui_->radioFile->setChecked(true);
    else if (mapServerSource)
        ui_->radioHR5->setChecked(true);
    ui_->editMapName->setText(local_codepage::ToQString(mapData_.Name));
    if (fileSource || mapServerSource)
        ShowSourceControls(mapServerSource);

    // The present picture counts as the chosen one, so saving without a new choice still has a
    // source to copy. Renaming "yard" to "gate" then prepares maps/yard.png as maps/gate.png.
    chosenFileName_ = local_codepage::ToQString(mapData_.FilePath);
    chosenFilePath_ = mapsFolder_ + chosenFileName_;
    ui_->editFilePath->setText(chosenFileName_);

    ui_->editHR5Server->setText(local_codepage::ToQString(mapData_.MapServerHost));
    ui_->editHR5Port->setText(QString::number(mapData_.MapServerPort));
    ui_->editLat1->setText(QString::number(mapData_.Lat1, 'g', kCoordinateDigits));
    ui_->editLat2->setText(QString::number(mapData_.Lat2, 'g', kCoordinateDigits));
    ui_->editLon1->setText(QString::number(mapData_.Lon1, 'g', kCoordinateDigits));
    ui_->editLon2->setText(QString::number(mapData_.Lon2, 'g', kCoordinateDigits));
    ui_->checkBoxShowAlarmsDM->setChecked(mapData_.ShowAlarmsDM != 0);
    FillServerList();
}

// Disabled edits keep their text and StoreControls reads them whatever the source, so switching to
// a file and back loses no server address or coordinates.
void DialogMapEdit::ShowSourceControls(bool mapServer)
{
    const QList<QWidget*> mapServerControls
        = {ui_->editHR5Server, ui_->editHR5Port,         ui_->editLat1, ui_->editLat2, ui_->editLon1,
           ui_->editLon2,      ui_->buttonHR5Coodrinates};
    for (QWidget* widget : mapServerControls)
        widget->setEnabled(mapServer);
    ui_->buttonChooseFile->setEnabled(!mapServer);
    ui_->editFilePath->setEnabled(!mapServer);
}

// Row i stands for settings_->Servers[i], and CollectCheckedServers relies on that, so the rows
// must not be sorted or filtered. A server of the map that the settings lack gets no row, and the
// next collection leaves it out.
void DialogMapEdit::FillServerList()
{
    ui_->listWidgetQuvServers->clear();
    const std::vector<ServerEntry>& known = settings_->Servers;
    for (std::size_t i = 0; i < known.size(); ++i) {
        const ServerEntry& server = known[i];
        auto* item = new QListWidgetItem(local_codepage::ToQString(server.Address) + QLatin1Char(':')
                                             + QString::number(server.Port),
                                         ui_->listWidgetQuvServers);
        // Rows 0 to 255 can be checked; with 257 known servers the last one, row 256, is greyed
        // out and unchecked.
        const bool checkable = i < static_cast<std::size_t>(kMapServersMax);
        const bool onMap
            = checkable
              && std::any_of(mapData_.Servers.begin(), mapData_.Servers.end(), [&server](const ServerEntry& entry) {
                     return entry.Address == server.Address && entry.Port == server.Port;
                 });
        // A check past the map's limit would be dropped on Save.
        if (checkable)
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        else
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable & ~Qt::ItemIsEnabled);
        item->setCheckState(onMap ? Qt::Checked : Qt::Unchecked);
    }
}

// Rebuilds the map's servers from the checked rows. The entries are copied from the settings, so a
// password changed there reaches the map.
void DialogMapEdit::CollectCheckedServers()
{
    const std::vector<ServerEntry>& known = settings_->Servers;
    // The smallest count keeps both lookups by i in range and applies the map's limit: 300 rows
    // over 300 servers are read up to row 255.
    const int count = std::min({ui_->listWidgetQuvServers->count(), static_cast<int>(known.size()), kMapServersMax});
    mapData_.Servers.clear();
    for (int i = 0; i < count; ++i) {
        if (ui_->listWidgetQuvServers->item(i)->checkState() == Qt::Checked)
            mapData_.Servers.push_back(known[static_cast<std::size_t>(i)]);
    }
}

void DialogMapEdit::SlotChooseMapFileClicked()
{
    // Only the choice is remembered here; no file is copied before Save. Cancelling keeps the
    // earlier choice.
    const QString path = AskImageFile();
    if (path.isEmpty())
        return;
    const QFileInfo chosen(path);
    chosenFileName_ = chosen.fileName();
    chosenFilePath_ = chosen.absoluteFilePath();
    ui_->editFilePath->setText(chosenFileName_);
}

// Each refusal returns with the dialog still open and the caller's record untouched.
void DialogMapEdit::SlotSaveDataClicked()
{
    qCDebug(quvmapTrace) << "SaveDataClicked";
    const QString name = ui_->editMapName->text();
    if (name.isEmpty())
        return;
    // The name becomes a file name in the maps folder.
    const QString problem = MapNameProblem(name);
    if (!problem.isEmpty()) {
        ShowMessage(tr("Название карты \"%1\" не может быть именем файла: %2.").arg(name, problem));
        return;
    }
    // Settled before the picture is copied under it.
    if (IsNameTaken(name)) {
        ShowMessage(tr("Карта с именем \"%1\" уже существует.").arg(name));
        return;
    }
    if (!StoreControls()) {
        ShowMessage(tr("Не удалось скопировать изображение карты в каталог 'maps'."));
        return;
    }
    *map_ = mapData_;
    // Ends exec, so the caller's record has to be filled by now.
    done(kResultSaved);
}

// Drops the working copy only; servers saved through the settings button remain in the shared
// settings.
void DialogMapEdit::SlotCancelClicked()
{
    qCDebug(quvmapTrace) << "CancelClicked";
    done(kResultCancelled);
}

void DialogMapEdit::SlotCheckShowAlarmsDMToggled(bool on)
{
    mapData_.ShowAlarmsDM = on ? 1 : 0;
}

void DialogMapEdit::SlotAppSettingsClicked()
{
    // The checks are taken down while the rows still match the settings. With A and B checked and
    // A then deleted in the dialog, B moves from row 1 to row 0, and FillServerList finds it again
    // by address and port.
    CollectCheckedServers();
    if (RunServerSettings(settings_) == QDialog::Accepted)
        FillServerList();
}

void DialogMapEdit::SlotRadioHR5Clicked()
{
    qCDebug(quvmapTrace) << "RadioHR5Clicked";
    ShowSourceControls(true);
}

void DialogMapEdit::SlotRadioFileSelectClicked()
{
    qCDebug(quvmapTrace) << "RadioFileSelectClicked";
    ShowSourceControls(false);
}

void DialogMapEdit::SlotButtonDeleteMapClicked()
{
    if (!AskYes(tr("Удалить эту карту?")))
        return;
    // Cancel here keeps the picture but does not call off the deletion. The dialog removes no file
    // itself; the result code leaves that to the caller.
    const bool withPicture = AskYes(tr("Удалить изображение карты из каталога 'maps'?"));
    done(withPicture ? kResultDeleteWithPicture : kResultDeleteKeepPicture);
}

// A map saved under its old name finds its own file, which must not count as a clash; hence the
// comparison with mapFile_.
bool DialogMapEdit::IsNameTaken(const QString& name) const
{
    const QString file = mapsFolder_ + name + QLatin1String(kMapFileSuffix);
    return QFileInfo::exists(file) && !SameFile(file, mapFile_);
}

// False when the picture could not be copied; the working copy is then as it
// was.
bool DialogMapEdit::StoreControls()
{
    const QString name = ui_->editMapName->text();
    const QString imageName = MakeImageFileName(name);
    const QString host = ui_->editHR5Server->text();
    const int port = ui_->editHR5Port->text().toInt();

    // With neither button checked the map is stored without a source or coordinate type.
    int source = MapData::kSourceNone;
    int coordType = MapData::kCoordNone;
    if (ui_->radioFile->isChecked()) {
        coordType = MapData::kCoordPixels;
        source = QFileInfo(chosenFileName_).suffix() == QLatin1String(kSvgSuffix) ? MapData::kSourceSvgFile
                                                                                  : MapData::kSourceImageFile;
        // The one step that can fail comes before the first write to mapData_, so a failure leaves
        // nothing to undo.
        if (!picture_.Prepare(chosenFilePath_, mapsFolder_ + imageName))
            return false;
    } else if (ui_->radioHR5->isChecked()) {
        source = MapData::kSourceMapServer;
        coordType = MapData::kCoordGeo;
    }

    mapData_.Name = local_codepage::FromQString(name);
    mapData_.FilePath = local_codepage::FromQString(imageName);
    mapData_.MapServerHost = local_codepage::FromQString(host);
    // Text that is no valid port is stored as 0, without a message.
    mapData_.MapServerPort = tcp_port::IsPort(port) ? port : 0;
    mapData_.Source = source;
    mapData_.CoordType = coordType;
    mapData_.Lat1 = ui_->editLat1->text().toDouble();
    mapData_.Lat2 = ui_->editLat2->text().toDouble();
    mapData_.Lon1 = ui_->editLon1->text().toDouble();
    mapData_.Lon2 = ui_->editLon2->text().toDouble();
    CollectCheckedServers();
    return true;
}

// Names the copy after the map and keeps the chosen file's last suffix: map "gate" with
// "plan.v2.png" gives "gate.png".
QString DialogMapEdit::MakeImageFileName(const QString& name) const
{
    return name + QLatin1Char('.') + QFileInfo(chosenFilePath_).suffix();
}
