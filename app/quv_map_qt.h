#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class ElidedLabel;
class QAction;
class SceneView;
namespace Ui {
class QuvMapQtClass;
}

// The main window: menus, the two tool bars, the status bar and the map view.
// It holds no application logic; every command goes out as a signal, and the
// controller drives it through the setters. GUI thread only.
class QuvMapQt : public QMainWindow
{
    Q_OBJECT

public:
    static const char* const kTitle;

    explicit QuvMapQt(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~QuvMapQt() override;

    SceneView* GetSceneView();
    void SetCamerasEditMode(bool on);
    void SetTopToolbarVisible(bool visible);
    // (name, path) pairs in tool-bar order; the check mark waits for the next
    // SetCurrentMap. A long name is shortened on its button and shown whole
    // in its tool tip.
    void SetMapsList(const std::vector<std::pair<QString, QString>>& maps);
    void SetCurrentMap(const QString& path);
    // Stays until the next call, in a label of its own: the status tips of
    // menus and tool-bar buttons, empty ones too, replace only the bar's
    // passing messages. An empty text clears it. However long, it never
    // widens the window: the bar shows its start, its tool tip the whole.
    void SetStatusText(const QString& text);
    QString StatusText() const;

signals:
    void SignalAppExit();
    void SignalShowAppSettings();
    void SignalEnableTopToolbar(bool enable);
    void SignalCloseAllCameraWindows();
    void SignalHideShowAllCameraWindows();
    void SignalResetZoom();
    void SignalEnableCameraEditMode(bool enable);
    void SignalLoadMap(QString name, QString path);
    void SignalAddMap();
    void SignalEditLoadedMap();

public slots:
    void SlotCloseWindows();
    void SlotHideShowWindows();
    void SlotRefreshZoom();
    void SlotMapAdd();
    void SlotMapEdit();
    void SlotMapToggleCamerasEditMode(bool checked);
    void SlotMapsToolbarMapChange(QAction* src);
    void SlotAppTopToolbar(bool checked);
    void SlotAppSettings();
    void SlotAppExit();

private:
    void UpdateToolbarState();
    void CreateToolbarActions();
    QAction* AddToolbarAction(const char* icon, const QString& text);

    std::unique_ptr<Ui::QuvMapQtClass> ui_;
    QAction* actionToolMapAdd_ = nullptr;
    QAction* actionToolMapEdit_ = nullptr;
    QAction* actionToolCamsEdit_ = nullptr;
    QAction* actionToolZoom_ = nullptr;
    QAction* actionToolHideShow_ = nullptr;
    QAction* actionToolClose_ = nullptr;
    bool topToolbarVisible_ = false;
    bool camerasEditMode_ = false;
    bool mapShown_ = false;
    ElidedLabel* statusText_ = nullptr; // owned by the status bar
};
