/*
 * Shows the main window and keeps its menu, tool bars, title and status line in step. What the
 * user does leaves as signals, and the state to show comes in through the setters.
 * SetCamerasEditMode, SetTopToolbarVisible and SetCurrentMap each store a flag and call
 * UpdateToolbarState, which applies all three flags to the menu and the main tool bar. A menu
 * entry and a tool bar button for the same command share one slot, so both send the same signal.
 */
#include "app/quv_map_qt.h"

#include "app/elided_label.h"
#include "app/normal_window_size.h"
#include "foundation/platform/desktop_geometry.h"
#include "map_scene/scene_view.h"
#include "ui_quv_map_qt.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPixmap>
#include <QToolBar>

namespace {

constexpr char kIconPrefix[] = ":/QuvMapQt/icons/";
constexpr char kTitleSeparator[] = " - ";
constexpr int kStatusTextStretch = 1;
// A map's name may be as long as a file name; its label is kept to about
// this many characters so the maps bar leaves the plan its room.
constexpr int kMapLabelChars = 32;

// The label of a map's entry: long names lose their middle, and "&" stays
// itself instead of marking a keyboard mnemonic.
QString MapLabel(const QFontMetrics& metrics, const QString& name)
{
    // Shortened before the doubling, so the cut cannot split a pair: "A&B" becomes "A&&B".
    QString label = metrics.elidedText(name, Qt::ElideMiddle, metrics.averageCharWidth() * kMapLabelChars);
    return label.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

const char* const QuvMapQt::kTitle = "QuvMap v.1.2.7";

QuvMapQt::QuvMapQt(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), ui_(std::make_unique<Ui::QuvMapQtClass>())
{
    // Must come first: it creates the widgets used below and gives the window the form's size,
    // which size() then returns.
    ui_->setupUi(this);
    // The program starts maximised; taken out of that, the window keeps this
    // size, which the form's may not fit on a small desktop: the status line
    // and the plan's bottom were below the screen.
    resize(NormalWindowSize(size(), platform::AvailableDesktopGeometry()));
    // Otherwise a right click opens Qt's menu for hiding tool bars, and the bar could differ from
    // topToolbarVisible_.
    ui_->mainToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ui_->mapsToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    statusText_ = new ElidedLabel(ui_->statusBar);
    statusText_->setObjectName(QStringLiteral("statusText"));
    // Temporary status bar messages do not cover a permanent widget. The stretch gives the label
    // the free width, since its own minimum width is zero.
    ui_->statusBar->addPermanentWidget(statusText_, kStatusTextStretch);

    // Checkable entries use toggled, which also fires when UpdateToolbarState changes the check;
    // triggered does not.
    connect(ui_->actionAppTopToolbar, &QAction::toggled, this, &QuvMapQt::SlotAppTopToolbar);
    connect(ui_->actionAppSettings, &QAction::triggered, this, &QuvMapQt::SlotAppSettings);
    connect(ui_->actionAppExit, &QAction::triggered, this, &QuvMapQt::SlotAppExit);
    connect(ui_->actionMapAdd, &QAction::triggered, this, &QuvMapQt::SlotMapAdd);
    connect(ui_->actionMapEdit, &QAction::triggered, this, &QuvMapQt::SlotMapEdit);
    connect(ui_->actionCamsEdit, &QAction::toggled, this, &QuvMapQt::SlotMapToggleCamerasEditMode);
    // Connected to the bar, not to single entries, so SetMapsList can replace them without
    // connecting anew.
    connect(ui_->mapsToolBar, &QToolBar::actionTriggered, this, &QuvMapQt::SlotMapsToolbarMapChange);

    setWindowTitle(QString::fromLatin1(kTitle));
}

QuvMapQt::~QuvMapQt() = default;

SceneView* QuvMapQt::GetSceneView()
{
    return ui_->graphicsView;
}

void QuvMapQt::SetCamerasEditMode(bool on)
{
    camerasEditMode_ = on;
    UpdateToolbarState();
}

void QuvMapQt::SetTopToolbarVisible(bool visible)
{
    topToolbarVisible_ = visible;
    UpdateToolbarState();
}

void QuvMapQt::SetMapsList(const std::vector<std::pair<QString, QString>>& maps)
{
    // clear() only takes the actions off the bar, so the list is saved first and its actions are
    // deleted afterwards.
    const auto old = ui_->mapsToolBar->actions();
    ui_->mapsToolBar->clear();
    qDeleteAll(old);
    for (const auto& [name, path] : maps) {
        auto* action = new QAction(name, ui_->mapsToolBar);
        // The button draws this short label, while text() keeps the whole name for
        // SlotMapsToolbarMapChange to send.
        action->setIconText(MapLabel(ui_->mapsToolBar->fontMetrics(), name));
        // Without it Qt would derive the tip from text() and drop any "&".
        action->setToolTip(name);
        action->setData(path);
        // New entries start unchecked, so SetCurrentMap has to follow to mark the shown map again.
        action->setCheckable(true);
        ui_->mapsToolBar->addAction(action);
    }
}

void QuvMapQt::SetCurrentMap(const QString& path)
{
    // A click toggles a checkable entry by itself, and setting them all undoes that. The paths are
    // compared as strings, so path must be spelled as it was given to SetMapsList.
    for (QAction* action : ui_->mapsToolBar->actions())
        action->setChecked(action->data().toString() == path);
    // An empty path means no map: the title stands alone and the map commands are disabled.
    // "/maps/Plan.v2.xml" puts "Plan.v2 - " before the title.
    mapShown_ = !path.isEmpty();
    const QString title = QString::fromLatin1(kTitle);
    setWindowTitle(mapShown_ ? QFileInfo(path).completeBaseName() + QLatin1String(kTitleSeparator) + title : title);
    UpdateToolbarState();
}

void QuvMapQt::SetStatusText(const QString& text)
{
    statusText_->SetFullText(text);
}

QString QuvMapQt::StatusText() const
{
    // The label's text() may be cut with an ellipsis; this is the whole text.
    return statusText_->FullText();
}

void QuvMapQt::SlotCloseWindows()
{
    emit SignalCloseAllCameraWindows();
}

void QuvMapQt::SlotHideShowWindows()
{
    emit SignalHideShowAllCameraWindows();
}

void QuvMapQt::SlotRefreshZoom()
{
    emit SignalResetZoom();
}

void QuvMapQt::SlotMapAdd()
{
    emit SignalAddMap();
}

void QuvMapQt::SlotMapEdit()
{
    emit SignalEditLoadedMap();
}

void QuvMapQt::SlotMapToggleCamerasEditMode(bool checked)
{
    emit SignalEnableCameraEditMode(checked);
}

void QuvMapQt::SlotMapsToolbarMapChange(QAction* src)
{
    emit SignalLoadMap(src->text(), src->data().toString());
}

void QuvMapQt::SlotAppTopToolbar(bool checked)
{
    emit SignalEnableTopToolbar(checked);
}

void QuvMapQt::SlotAppSettings()
{
    emit SignalShowAppSettings();
}

void QuvMapQt::SlotAppExit()
{
    emit SignalAppExit();
    // Directly connected receivers have finished when emit returns, so their work is done before
    // the loop is told to end.
    QCoreApplication::quit();
}

void QuvMapQt::UpdateToolbarState()
{
    // The first action created stands for the whole set, so the buttons are made and connected
    // only once.
    if (actionToolMapAdd_ == nullptr)
        CreateToolbarActions();

    ui_->mainToolBar->setVisible(topToolbarVisible_);
    ui_->actionAppTopToolbar->setChecked(topToolbarVisible_);

    // These commands need a shown map. Adding a map, the settings and the exit stay available
    // without one.
    for (QAction* action : {ui_->actionMapEdit, ui_->actionCamsEdit, actionToolMapEdit_, actionToolCamsEdit_,
                            actionToolZoom_, actionToolHideShow_, actionToolClose_})
        action->setEnabled(mapShown_);

    // A changed check emits toggled, so this can send SignalEnableCameraEditMode even when the
    // change came from code. A receiver that answers with SetCamerasEditMode and the same value
    // ends the echo, because setting an unchanged check emits nothing.
    ui_->actionCamsEdit->setChecked(camerasEditMode_);
    actionToolCamsEdit_->setChecked(camerasEditMode_);
}

void QuvMapQt::CreateToolbarActions()
{
    // The order of these calls is the order of the buttons on the bar.
    actionToolMapAdd_ = AddToolbarAction("map-add-icon.png", QStringLiteral("Добавить карту"));
    actionToolMapEdit_ = AddToolbarAction("map-edit-icon.png", QStringLiteral("Настройка карты"));
    actionToolCamsEdit_ = AddToolbarAction("cctv-camera-icon.png", QStringLiteral("Настройка камер"));
    actionToolCamsEdit_->setCheckable(true);
    ui_->mainToolBar->addSeparator();
    actionToolZoom_ = AddToolbarAction("magnifying_glass.png", QStringLiteral("Сбросить зум"));
    ui_->mainToolBar->addSeparator();
    actionToolHideShow_ = AddToolbarAction("preferences_system_windows.png", QStringLiteral("Показать/скрыть окна"));
    actionToolClose_ = AddToolbarAction("preferences_system_windows_close.png", QStringLiteral("Закрыть окна"));

    connect(actionToolMapAdd_, &QAction::triggered, this, &QuvMapQt::SlotMapAdd);
    connect(actionToolMapEdit_, &QAction::triggered, this, &QuvMapQt::SlotMapEdit);
    connect(actionToolCamsEdit_, &QAction::toggled, this, &QuvMapQt::SlotMapToggleCamerasEditMode);
    connect(actionToolZoom_, &QAction::triggered, this, &QuvMapQt::SlotRefreshZoom);
    connect(actionToolHideShow_, &QAction::triggered, this, &QuvMapQt::SlotHideShowWindows);
    connect(actionToolClose_, &QAction::triggered, this, &QuvMapQt::SlotCloseWindows);
}

QAction* QuvMapQt::AddToolbarAction(const char* icon, const QString& text)
{
    auto* action
        = new QAction(QIcon(QPixmap(QLatin1String(kIconPrefix) + QLatin1String(icon))), text, ui_->mainToolBar);
    // addAction does not take ownership; the action is deleted with the tool bar because that is
    // its parent.
    ui_->mainToolBar->addAction(action);
    return action;
}
