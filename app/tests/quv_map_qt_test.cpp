/*
 * Tests the main window through the widgets it builds. The helpers find tool bars and actions by
 * object name; the tests then trigger actions, send hover events and read back texts, states and
 * emitted signals. The first tests cover menus, tool bars, the current map and the signal behind
 * each command. The later ones cover sizes, the status line and its tool tip, where the window has
 * to be exposed and its layouts settled before a width means anything. Tests with a
 * ConnectWarningGuard also require that it has seen nothing by their end.
 */
#include "app/quv_map_qt.h"
#include "app/server_status_text.h"
#include "app/tests/connect_warning_guard.h"
#include "foundation/platform/desktop_geometry.h"
#include "map_scene/scene_view.h"
#include "tests/support/form_text_fit.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The title with no map open; with one, the map's name and " - " come before it.
const QString kTitle = QStringLiteral("QuvMap v.1.2.7");

QToolBar* MainToolBar(QuvMapQt& window)
{
    return window.findChild<QToolBar*>(QStringLiteral("mainToolBar"));
}

QToolBar* MapsToolBar(QuvMapQt& window)
{
    return window.findChild<QToolBar*>(QStringLiteral("mapsToolBar"));
}

// Finds menu commands by object name, at any depth below the window; null when there is none. The
// name has to be plain Latin-1 text.
QAction* Action(QuvMapQt& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

// Separators are actions of the bar too. Leaving them out makes an index mean the same button in
// each test: 0 adds a map, 2 is the camera edit mode, 5 closes the camera windows.
QList<QAction*> ToolButtons(QuvMapQt& window)
{
    QList<QAction*> buttons;
    for (QAction* action : MainToolBar(window)->actions())
        if (!action->isSeparator())
            buttons.append(action);
    return buttons;
}

TEST(QuvMapQtTest, FormTextsAndTitle)
{
    // Made before the window so that it is already in place while the constructor makes its
    // connections.
    ConnectWarningGuard guard;
    QuvMapQt window;
    EXPECT_EQ(window.windowTitle(), kTitle);
    EXPECT_EQ(window.objectName(), QStringLiteral("QuvMapQtClass"));
    EXPECT_NE(window.GetSceneView(), nullptr);
    EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("centralWidget"));

    // The two commands that work on a loaded map start disabled, as no map is open yet. The texts
    // are UTF-8 bytes in narrow strings, hence fromUtf8 when they are compared.
    const struct
    {
        const char* name;
        const char* text;
        bool enabled;
        bool checkable;
    } actions[] = {
        {"actionAppExit", "Выход", true, false},
        {"actionAppSettings", "Настройки программы", true, false},
        {"actionMapAdd", "Добавить карту", true, false},
        {"actionMapEdit", "Настройка карты", false, false},
        {"actionCamsEdit", "Настройка камер", false, true},
        {"actionAppTopToolbar", "Панель инструментов", true, true},
    };
    for (const auto& row : actions) {
        SCOPED_TRACE(row.name);
        QAction* action = Action(window, row.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(action->isEnabled(), row.enabled);
        EXPECT_EQ(action->isCheckable(), row.checkable);
    }

    auto* menuApp = window.findChild<QMenu*>(QStringLiteral("menuApp"));
    auto* menuMap = window.findChild<QMenu*>(QStringLiteral("menuMap"));
    ASSERT_NE(menuApp, nullptr);
    ASSERT_NE(menuMap, nullptr);
    EXPECT_EQ(menuApp->title(), QStringLiteral("Программа"));
    EXPECT_EQ(menuMap->title(), QStringLiteral("Карта"));
    const QList<QAction*> appItems = menuApp->actions();
    // A separator counts as an entry: three commands and one separator make 4.
    ASSERT_EQ(appItems.size(), 4);
    EXPECT_EQ(appItems[0], Action(window, "actionAppTopToolbar"));
    EXPECT_EQ(appItems[1], Action(window, "actionAppSettings"));
    EXPECT_TRUE(appItems[2]->isSeparator());
    EXPECT_EQ(appItems[3], Action(window, "actionAppExit"));
    const QList<QAction*> mapItems = menuMap->actions();
    ASSERT_EQ(mapItems.size(), 4);
    EXPECT_EQ(mapItems[0], Action(window, "actionMapAdd"));
    EXPECT_TRUE(mapItems[1]->isSeparator());
    EXPECT_EQ(mapItems[2], Action(window, "actionMapEdit"));
    EXPECT_EQ(mapItems[3], Action(window, "actionCamsEdit"));

    // QMainWindow offers a context menu that can hide its tool bars. PreventContextMenu keeps a
    // right click on a bar from reaching it, so a bar cannot vanish that way.
    EXPECT_EQ(MainToolBar(window)->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(MapsToolBar(window)->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_FALSE(MainToolBar(window)->isMovable());
    EXPECT_EQ(window.toolBarArea(MapsToolBar(window)), Qt::LeftToolBarArea);
    EXPECT_TRUE(guard.Seen().isEmpty()) << guard.Seen().join('\n').toStdString();
}

TEST(QuvMapQtTest, ToolBarActionsAreMadeOnceInOrder)
{
    ConnectWarningGuard guard;
    QuvMapQt window;
    // The main bar is empty after construction; its buttons come with the setters below.
    EXPECT_TRUE(MainToolBar(window)->actions().isEmpty());

    // Several setters run before the count, so a set of buttons made a second time would show: 16
    // entries in place of 8.
    window.SetTopToolbarVisible(true);
    window.SetCamerasEditMode(false);
    window.SetCurrentMap(QString());
    window.SetTopToolbarVisible(false);

    const QList<QAction*> all = MainToolBar(window)->actions();
    ASSERT_EQ(all.size(), 8);
    // Separators at 3 and 5 split the buttons into groups of three, one and two, which leaves six
    // for the list of texts.
    EXPECT_TRUE(all[3]->isSeparator());
    EXPECT_TRUE(all[5]->isSeparator());
    const QStringList texts {QStringLiteral("Добавить карту"),       QStringLiteral("Настройка карты"),
                             QStringLiteral("Настройка камер"),      QStringLiteral("Сбросить зум"),
                             QStringLiteral("Показать/скрыть окна"), QStringLiteral("Закрыть окна")};
    const QList<QAction*> buttons = ToolButtons(window);
    ASSERT_EQ(buttons.size(), texts.size());
    for (int i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->text(), texts[i]);
        EXPECT_FALSE(buttons[i]->icon().isNull());
        // Only the third button, the camera edit mode, is a toggle; the others are plain commands.
        EXPECT_EQ(buttons[i]->isCheckable(), i == 2);
    }
    EXPECT_TRUE(guard.Seen().isEmpty()) << guard.Seen().join('\n').toStdString();
}

TEST(QuvMapQtTest, MapActionsFollowTheCurrentMap)
{
    QuvMapQt window;
    // A child widget counts as visible only while its window is shown, so without this the
    // isVisible() check below would fail.
    window.show();
    window.SetTopToolbarVisible(true);
    EXPECT_TRUE(MainToolBar(window)->isVisible());
    EXPECT_TRUE(Action(window, "actionAppTopToolbar")->isChecked());

    // Menu entries and tool buttons have to change together. Adding a map is possible at any time,
    // so button 0 is checked apart and the loop starts at 1.
    const auto expectMapActions = [&](bool enabled) {
        EXPECT_EQ(Action(window, "actionMapEdit")->isEnabled(), enabled);
        EXPECT_EQ(Action(window, "actionCamsEdit")->isEnabled(), enabled);
        EXPECT_TRUE(Action(window, "actionMapAdd")->isEnabled());
        const QList<QAction*> buttons = ToolButtons(window);
        EXPECT_TRUE(buttons[0]->isEnabled());
        for (int i = 1; i < buttons.size(); ++i)
            EXPECT_EQ(buttons[i]->isEnabled(), enabled) << i;
    };
    expectMapActions(false);
    window.SetCurrentMap(QStringLiteral("/maps/Этаж.xml"));
    expectMapActions(true);
    // An empty path means no map; going back to it has to disable the commands again, not just
    // leave them as they were.
    window.SetCurrentMap(QString());
    expectMapActions(false);

    window.SetTopToolbarVisible(false);
    EXPECT_FALSE(MainToolBar(window)->isVisible());
    EXPECT_FALSE(Action(window, "actionAppTopToolbar")->isChecked());
}

TEST(QuvMapQtTest, CurrentMapSetsMarksAndTitle)
{
    QuvMapQt window;
    window.SetMapsList({{QStringLiteral("a"), QStringLiteral("/m/a.xml")},
                        {QStringLiteral("b.plan"), QStringLiteral("/m/b.plan.xml")}});
    // These pointers are used through the whole loop below, so changing the current map has to
    // keep the entries and only move the mark.
    const QList<QAction*> entries = MapsToolBar(window)->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0]->isCheckable());
    EXPECT_EQ(entries[1]->text(), QStringLiteral("b.plan"));
    EXPECT_EQ(entries[1]->data().toString(), QStringLiteral("/m/b.plan.xml"));

    // The title takes the file name less its last extension, so b.plan.xml gives "b.plan". Entries
    // are matched by their exact path: /m/A.xml is not /m/a.xml, so it sets the title but marks
    // nothing. The empty path takes away both the name and the mark.
    const struct
    {
        const char* path;
        const char* title;
        int checked; // -1: none
    } cases[] = {
        {"/m/a.xml", "a - QuvMap v.1.2.7", 0},
        {"/m/b.plan.xml", "b.plan - QuvMap v.1.2.7", 1},
        {"/m/A.xml", "A - QuvMap v.1.2.7", -1},
        {"", "QuvMap v.1.2.7", -1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        window.SetCurrentMap(QString::fromUtf8(row.path));
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(row.title));
        for (int i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i]->isChecked(), i == row.checked) << i;
    }

    // A new list replaces the old entries, so they are asked for afresh; the old pointers are not
    // used from here on.
    window.SetMapsList({{QStringLiteral("c"), QStringLiteral("/m/c.xml")}});
    ASSERT_EQ(MapsToolBar(window)->actions().size(), 1);
    EXPECT_FALSE(MapsToolBar(window)->actions()[0]->isChecked());
}

// A name as long as a file name allows once widened the maps bar until the
// plan had no room, and "&" marked a mnemonic and vanished from the label.
TEST(QuvMapQtTest, MapLabelsAreShortAndShowAmpersands)
{
    constexpr int kNameLength = 251;
    const QString longName
        = QStringLiteral("Этаж") + QString(kNameLength - 8, QLatin1Char('x')) + QStringLiteral("конец");
    const QString ampersand = QStringLiteral("Склад & гараж");
    QuvMapQt window;
    window.resize(1000, 700);
    window.SetMapsList({{longName, QStringLiteral("/m/long.xml")}, {ampersand, QStringLiteral("/m/amp.xml")}});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QToolBar* bar = MapsToolBar(window);
    // A window cannot be narrower than its contents need, so a label of full length would push it
    // past the 1000 it was given.
    EXPECT_EQ(window.width(), 1000);
    EXPECT_LT(bar->width(), window.width() / 3);
    EXPECT_GT(window.GetSceneView()->width(), window.width() / 2);

    const QList<QAction*> entries = bar->actions();
    ASSERT_EQ(entries.size(), 2);
    // The bar makes one button for each action. The checks read the button, since its text is what
    // gets drawn.
    const auto* longButton = qobject_cast<QToolButton*>(bar->widgetForAction(entries[0]));
    const auto* ampersandButton = qobject_cast<QToolButton*>(bar->widgetForAction(entries[1]));
    ASSERT_NE(longButton, nullptr);
    ASSERT_NE(ampersandButton, nullptr);
    // Both ends stay readable; the whole name is in the tool tip.
    EXPECT_TRUE(longButton->text().startsWith(QStringLiteral("Этаж"))) << longButton->text().toStdString();
    EXPECT_TRUE(longButton->text().endsWith(QStringLiteral("конец"))) << longButton->text().toStdString();
    // The ellipsis character stands in the middle, where the name was cut.
    EXPECT_TRUE(longButton->text().contains(QChar(0x2026)));
    EXPECT_EQ(longButton->toolTip(), longName);
    // A doubled "&" draws one and makes no mnemonic.
    EXPECT_EQ(ampersandButton->text(), QStringLiteral("Склад && гараж"));
    EXPECT_EQ(ampersandButton->toolTip(), ampersand);

    QSignalSpy spy(&window, &QuvMapQt::SignalLoadMap);
    // Shortening and doubling are for the label only: the signal has to carry the name as it was
    // given, with a single "&".
    entries[1]->trigger();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), ampersand);
}

TEST(QuvMapQtTest, MapsEntryClickAsksForItsMapEvenWhenLoaded)
{
    QuvMapQt window;
    window.SetMapsList({{QStringLiteral("a"), QStringLiteral("/m/a.xml")}});
    // The entry is already marked when it is triggered. Triggering a checkable action flips its
    // mark, but the request has to go out all the same, so that a loaded map can be loaded again.
    window.SetCurrentMap(QStringLiteral("/m/a.xml"));
    QSignalSpy spy(&window, &QuvMapQt::SignalLoadMap);
    MapsToolBar(window)->actions()[0]->trigger();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("a"));
    EXPECT_EQ(spy[0][1].toString(), QStringLiteral("/m/a.xml"));
}

TEST(QuvMapQtTest, EveryCommandBecomesItsSignal)
{
    ConnectWarningGuard guard;
    QuvMapQt window;
    // The buttons exist only after a setter has filled the bar, so this comes before
    // ToolButtons(). The map set next enables the commands that need one.
    window.SetTopToolbarVisible(true);
    window.SetCurrentMap(QStringLiteral("/m/a.xml"));
    const QList<QAction*> buttons = ToolButtons(window);

    // Signals are given as SIGNAL() strings because those with and without a bool argument could
    // not share one column as member pointers.
    const struct
    {
        const char* name;
        QAction* action;
        const char* signal;
    } cases[] = {
        {"menu settings", Action(window, "actionAppSettings"), SIGNAL(SignalShowAppSettings())},
        {"menu add", Action(window, "actionMapAdd"), SIGNAL(SignalAddMap())},
        {"menu edit", Action(window, "actionMapEdit"), SIGNAL(SignalEditLoadedMap())},
        {"menu cameras", Action(window, "actionCamsEdit"), SIGNAL(SignalEnableCameraEditMode(bool))},
        {"menu top toolbar", Action(window, "actionAppTopToolbar"), SIGNAL(SignalEnableTopToolbar(bool))},
        {"tool add", buttons[0], SIGNAL(SignalAddMap())},
        {"tool edit", buttons[1], SIGNAL(SignalEditLoadedMap())},
        {"tool cameras", buttons[2], SIGNAL(SignalEnableCameraEditMode(bool))},
        {"tool zoom", buttons[3], SIGNAL(SignalResetZoom())},
        {"tool hide/show", buttons[4], SIGNAL(SignalHideShowAllCameraWindows())},
        {"tool close", buttons[5], SIGNAL(SignalCloseAllCameraWindows())},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QSignalSpy spy(&window, row.signal);
        // String signals are looked up at run time: a misspelt one compiles and shows up only
        // here, as a spy that is not valid.
        ASSERT_TRUE(spy.isValid());
        // The spy is made anew for each row, so a count of 1 also rules out a command that sends
        // its signal twice.
        row.action->trigger();
        ASSERT_EQ(spy.count(), 1);
        if (row.action->isCheckable()) {
            // trigger() flips a checkable action before it reports, so the state read afterwards
            // is the one the signal should have carried.
            EXPECT_EQ(spy[0][0].toBool(), row.action->isChecked());
        }
    }
    EXPECT_TRUE(guard.Seen().isEmpty()) << guard.Seen().join('\n').toStdString();
}

TEST(QuvMapQtTest, ExitSignalsThenEndsTheLoopWithZero)
{
    QuvMapQt window;
    QSignalSpy spy(&window, &QuvMapQt::SignalAppExit);
    // The timer fires only once exec() is running. Triggered before that, the request to quit
    // would find no loop to end and exec() would not return.
    QTimer::singleShot(0, Action(window, "actionAppExit"), &QAction::trigger);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(spy.count(), 1);
}

// Hovering a menu entry or a tool-bar button sends its status tip, empty for
// ours, which the bar shows as a passing message: the status text stays.
TEST(QuvMapQtTest, StatusTextStaysUntilReplaced)
{
    QuvMapQt window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString text = QStringLiteral("Сервер 1: подключен");
    window.SetStatusText(text);
    auto* shown = window.statusBar()->findChild<QLabel*>(QStringLiteral("statusText"));
    ASSERT_NE(shown, nullptr);
    // An empty tip is what a command without a status tip sends on hover.
    QStatusTipEvent hovered {QString()};
    QApplication::sendEvent(Action(window, "actionAppSettings"), &hovered);
    // The window gets the event directly as well, since it is QMainWindow that turns a status tip
    // into a message on the bar. Such a message hides the bar's ordinary widgets, hence the
    // visibility check below.
    QApplication::sendEvent(&window, &hovered);
    EXPECT_EQ(window.StatusText(), text);
    EXPECT_EQ(shown->text(), text);
    EXPECT_TRUE(shown->isVisible());

    // An empty text clears the label; it is a new text like any other, not a call to be passed
    // over.
    window.SetStatusText(QString());
    EXPECT_TRUE(shown->text().isEmpty());
}

// A site with as many servers as the program takes, by their addresses, every
// eighth without a host, and the notes of a folder that cannot be written
// before them.
QString LongStatusLine()
{
    constexpr int kSiteServers = 31;
    constexpr int kConnected = 3;
    constexpr int kNoHost = 5;
    constexpr int kNoHostEvery = 8;
    constexpr int kFirstPort = 5001;
    std::vector<ServerInfo> servers(kSiteServers);
    for (int i = 0; i < kSiteServers; ++i) {
        servers[i].Host = "10.20.30." + std::to_string(i + 1);
        servers[i].Port = kFirstPort + i;
        // Counting from one, servers 8, 16 and 24 get the state without a host; the other 28 are
        // connected.
        servers[i].State = (i + 1) % kNoHostEvery == 0 ? kNoHost : kConnected;
    }
    // Each note ends in "; ", so the servers' text can follow without a separator of its own.
    return QStringLiteral("Настройки не будут сохранены: папка /opt/quvmap недоступна для записи; "
                          "Карты не будут сохранены: папка /opt/quvmap/maps недоступна для записи; ")
           + ServerStatusText(servers);
}

// A layout request climbs one level per round of posted events: the label,
// the status bar, the window.
void SettleLayouts()
{
    // One round handles the request of one level and posts that of the next. With fewer rounds
    // than levels a width could be read before the window has taken the change in.
    constexpr int kLevels = 3;
    for (int level = 0; level < kLevels; ++level)
        QApplication::processEvents();
}

// Qt shows a tool tip in a top-level widget of its private class QTipLabel, which has no public
// header to cast to, so it is known by its class name. Gives null when no tip is on the screen.
QWidget* ShownToolTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    return nullptr;
}

// Reads a text as rich text would be drawn: tags go, entities become characters and forced breaks
// become line feeds. Plain text passes too, but its own line feeds turn into blanks, as in HTML.
QString PlainText(const QString& richOrPlain)
{
    QTextDocument document;
    document.setHtml(richOrPlain);
    return document.toPlainText();
}

// The servers' line once gave the bar a minimum width of the whole line: a
// maximised window grew past its screen, the plan and the title-bar buttons
// with it.
TEST(QuvMapQtTest, ALongStatusLineNeverWidensTheWindowAndStaysReadable)
{
    const QString line = LongStatusLine();
    // Both ways to get a width are covered: one given by the screen and one by resize(). The row
    // itself shows the window.
    const struct
    {
        const char* name;
        std::function<void(QuvMapQt&)> place;
    } cases[] = {
        {"maximised", [](QuvMapQt& window) { window.showMaximized(); }},
        {"sized by hand",
         [](QuvMapQt& window) {
             window.resize(700, 500);
             window.show();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuvMapQt window;
        // A short text first, so that the width taken below is the window's own, before the long
        // line could act on it.
        window.SetStatusText(QStringLiteral("Сервер 1: подключен"));
        c.place(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        SettleLayouts();
        const QRect screen = window.screen()->availableGeometry();
        const int width = window.width();
        // A precondition: if the window were wider than the screen already, the checks after the
        // long text would say nothing about that text.
        ASSERT_LE(window.frameGeometry().width(), screen.width());

        window.SetStatusText(line);
        SettleLayouts();

        EXPECT_EQ(window.width(), width);
        EXPECT_LE(window.frameGeometry().width(), screen.width());
        // The width alone is not enough: a larger minimum could still widen the window at a later
        // layout.
        EXPECT_LE(window.minimumSizeHint().width(), width);
        EXPECT_EQ(window.StatusText(), line);
        // The bar shows the line's start in the room it has.
        auto* shown = window.statusBar()->findChild<QLabel*>(QStringLiteral("statusText"));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        // Maps the label's right edge into the window, to show that it is not cut off there.
        EXPECT_LE(shown->mapTo(&window, QPoint(shown->width(), 0)).x(), window.width());
        const QString drawn = shown->text();
        EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
        // Less the ellipsis, the drawn text has to be an exact beginning of the line: cut at its
        // end only, with nothing changed before the cut.
        EXPECT_TRUE(line.startsWith(drawn.left(drawn.size() - 1))) << drawn.toStdString();
        EXPECT_TRUE(drawn.startsWith(QStringLiteral("Настройки не будут сохранены"))) << drawn.toStdString();
        // Measured with the label's own font: a cut that is too generous would be clipped without
        // the ellipsis showing.
        EXPECT_LE(shown->fontMetrics().horizontalAdvance(drawn), shown->contentsRect().width());

        // Hovering it shows the whole line, on the screen.
        QHelpEvent hover(QEvent::ToolTip, shown->rect().center(), shown->mapToGlobal(shown->rect().center()));
        // sendEvent() returns after the event is handled, so the tip can be looked for at once.
        QApplication::sendEvent(shown, &hover);
        QWidget* tip = ShownToolTip();
        ASSERT_NE(tip, nullptr);
        // simplified() makes a line break and a blank equal, so this compares the words and leaves
        // the place of the breaks open.
        EXPECT_EQ(PlainText(shown->toolTip()).simplified().toStdString(), line.simplified().toStdString());
        const QRect tipPlace = tip->frameGeometry();
        EXPECT_TRUE(screen.contains(tipPlace))
            << tipPlace.x() << "," << tipPlace.y() << " " << tipPlace.width() << " x " << tipPlace.height();
        const auto* tipLabel = qobject_cast<QLabel*>(tip);
        ASSERT_NE(tipLabel, nullptr);
        EXPECT_EQ(PlainText(tipLabel->text()).simplified().toStdString(), line.simplified().toStdString());
        // ShownToolTip() takes the first visible tip it meets; one left open could be mistaken for
        // the next case's.
        tip->hide();
    }
}

// The tool tip of a site's servers wraps between servers only: each
// "address - state" is whole on one line, and one wider than the screen has
// lines of its own. The tip as shown has the lines of its text: Qt once chose
// its width and broke an entry after its hyphen, its state on the next line.
TEST(QuvMapQtTest, TheStatusLinesTipBreaksBetweenServersOnly)
{
    constexpr int kSiteServers = 31;
    constexpr int kFirstPort = 5001;
    // Every state word, those of several words too.
    const int states[] = {3, 1, 5, 6, 4, 0};
    std::vector<ServerInfo> site(kSiteServers);
    for (int i = 0; i < kSiteServers; ++i) {
        site[i].Host = "server-" + std::to_string(i + 1) + ".site.local";
        site[i].Port = kFirstPort + i;
        // The six states repeat in turn, so 31 servers show each state at least five times.
        site[i].State = states[i % std::size(states)];
    }
    // The index of the server whose name is made too wide for one line: "archive" and 40 parts
    // from ".building-0" to ".building-39". It has neighbours on both sides, so text shared with
    // either would be seen.
    constexpr int kWide = 7;
    constexpr int kWideNameParts = 40;
    site[kWide].Host = "archive";
    for (int part = 0; part < kWideNameParts; ++part)
        site[kWide].Host += ".building-" + std::to_string(part);
    const struct
    {
        const char* name;
        std::vector<ServerInfo> servers;
        // The index of the wide entry in servers; -1 matches none, so every entry then has to be
        // whole on one line.
        int wide;
    } cases[] = {
        {"one server", {site[0]}, -1},
        {"a site", site, kWide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuvMapQt window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.SetStatusText(ServerStatusText(c.servers));
        auto* shown = window.statusBar()->findChild<QLabel*>(QStringLiteral("statusText"));
        ASSERT_NE(shown, nullptr);
        // The lines as the tip's own text breaks them, before Qt shows it; the height check below
        // compares the tip on the screen with their number.
        const QStringList lines = PlainText(shown->toolTip()).split(QLatin1Char('\n'));
        const QString text = lines.join(QLatin1Char('\n'));
        for (int i = 0; i < static_cast<int>(c.servers.size()); ++i) {
            // The entry as a person reads it.
            const QString entry = PlainText(ServerStatusText({c.servers[i]}));
            SCOPED_TRACE(entry.toStdString());
            if (i == c.wide) {
                // The wide entry is found by its text up to the first dot, since no single line
                // holds all of it.
                const QString start = entry.left(entry.indexOf(QLatin1Char('.')));
                auto line = std::find_if(lines.begin(), lines.end(),
                                         [&](const QString& each) { return each.startsWith(start); });
                QString pieces;
                // Joins lines until they are as long as the entry. The sum has to be the entry and
                // the " |" that parts it from the next server: a character lost at a break, or
                // text of a neighbour on these lines, makes it differ.
                while (line != lines.end() && pieces.size() < entry.size())
                    pieces += *line++;
                EXPECT_EQ(pieces, entry + QStringLiteral(" |"))
                    << "the wide entry shares its lines: " << text.toStdString();
                continue;
            }
            const int holding = static_cast<int>(
                std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(entry); }));
            // 0 would mean that a break runs through the entry, 2 that the server is listed twice.
            EXPECT_EQ(holding, 1) << "the entry is cut: " << text.toStdString();
        }

        QHelpEvent hover(QEvent::ToolTip, shown->rect().center(), shown->mapToGlobal(shown->rect().center()));
        QApplication::sendEvent(shown, &hover);
        QWidget* tip = ShownToolTip();
        ASSERT_NE(tip, nullptr);
        // A line of the tip is as high as its font.
        const int lineHeight = QFontMetrics(tip->font()).height();
        // One line more than the text has would reach this limit, while the tip's margins stay
        // below it: for one server the tip has to be lower than two lines.
        EXPECT_LT(tip->height(), (lines.size() + 1) * lineHeight)
            << "the tip of " << lines.size() << " lines, " << tip->width() << " x " << tip->height()
            << ", breaks them: " << text.toStdString();
        // A site's tip may be higher than a small screen, never wider.
        const QRect screen = window.screen()->availableGeometry();
        const QRect tipPlace = tip->frameGeometry();
        EXPECT_TRUE(tipPlace.left() >= screen.left() && tipPlace.right() <= screen.right())
            << tipPlace.x() << " to " << tipPlace.right() << " on a screen to " << screen.right();
        tip->hide();
    }
}

// Out of its maximised start (a double click on its title bar) the window
// takes its normal size. It once kept the form's 949 x 864 on any desktop:
// on 1024 x 768 the status line and the plan's bottom were below the screen.
TEST(QuvMapQtTest, TheWindowOutOfItsMaximisedStartFitsTheDesktopWithItsFrame)
{
    // A window manager's title bar and borders (openbox's: 20 and 5 pixels
    // high, 1 wide).
    const QMargins frame(4, 32, 4, 8);
    // The size the form asks for. With the frame above, 4 + 4 wide and 32 + 8 high, it takes 957 x
    // 904 of a desktop.
    const QSize form(949, 864);
    // The height decides formFits: 904 is more than 768 and 738 but less than 984, while 957 is
    // within each of the widths. With no screen known there is nothing to fit into, so the form's
    // size stays.
    const struct
    {
        const char* name;
        QRect desktop;
        bool formFits;
    } cases[] = {
        {"1024 x 768", QRect(0, 0, 1024, 768), false},
        {"1366 x 768 with a task bar", QRect(0, 0, 1366, 738), false},
        {"1280 x 1024 with a task bar", QRect(0, 40, 1280, 984), true},
        {"no screen known", QRect(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list stands for a desktop without screens, which is not the same as a list
        // holding one empty rectangle.
        platform::OverrideAvailableScreenGeometries(c.desktop.isEmpty() ? std::vector<QRect>()
                                                                        : std::vector<QRect> {c.desktop});
        // The screens are global state. The guard takes the override back at the end of each
        // round, also when an ASSERT leaves the test early; being declared before the window, it
        // runs after the window is gone.
        const auto realScreens = qScopeGuard([] { platform::OverrideAvailableScreenGeometries(std::nullopt); });
        QuvMapQt window;
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The normal size is taken only now; while the window is maximised its size says nothing
        // about it.
        window.showNormal();
        SettleLayouts();
        EXPECT_FALSE(window.isMaximized());
        const QSize normal = window.size();
        // The exact size is fixed only where the form fits. On smaller desktops just the limits
        // below hold, and how much is cut is left open.
        if (c.formFits) {
            EXPECT_EQ(normal, form);
        }
        if (!c.desktop.isEmpty()) {
            // size() is without the frame, so the margins are added by hand; the test platform may
            // draw no frame at all.
            EXPECT_LE(normal.width() + frame.left() + frame.right(), c.desktop.width());
            EXPECT_LE(normal.height() + frame.top() + frame.bottom(), c.desktop.height());
        }
    }
}

} // namespace

TEST(QuvMapQtTest, EveryTextShowsWholeAndTheWindowFitsASmallScreen)
{
    // The window is built anew for each font size, with a map entry and a status text so that
    // those two have something to show.
    form_text_fit::ForEachFontSize([](double scale) {
        QuvMapQt window;
        window.SetMapsList({{QStringLiteral("Первый этаж"), QStringLiteral("/maps/1.xml")}});
        window.SetStatusText(QStringLiteral("Сервер 10.0.0.1:5001: подключен"));
        form_text_fit::ExpectTextsWhole(&window, scale);
        // The smallest size the layouts allow, not the present one: it tells whether the window
        // can be made to fit a small screen with this font.
        const QSize smallest = window.minimumSizeHint();
        EXPECT_TRUE(form_text_fit::FitsSmallScreen(smallest)) << smallest.width() << " x " << smallest.height();
    });
}
