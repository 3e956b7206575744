/*
 * Starts one of three window managers on a test's display, configured from a temporary folder, and
 * answers questions about its windows by parsing what xprop, xwininfo and xdotool print.
 * Construction goes in order: environment, a session bus for xfwm4, configuration, process, then a
 * wait for the announcement on the root window. A failure on the way leaves its reason in problem_
 * and does not throw, so a caller looks there before asking anything. The queries cache nothing:
 * each runs its tools afresh.
 */
#include "app/tests/screen/window_manager.h"

#include "app/tests/screen/wait_while_running.h"
#include "app/tests/screen/x_display.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 20s;
// Also bounds the waits for a process to start and for the bus to print its address.
constexpr int kStopMs = 5000;

// Raise on a click into a window or onto its title bar, focus and raise on a
// press on the iconify button, maximise or restore on a double click on the
// title bar, as openbox's own configuration does; the iconify button first
// in the title bar, then the title.
constexpr char kConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <theme><name>Clearlooks</name><titleLayout>IL</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="DoubleClick"><action name="ToggleMaximize"/></mousebind>
    </context>
    <context name="Iconify">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Click"><action name="Iconify"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

// icewm's iconify button first in the title bar, its own task bar off; it
// focuses and raises a window on a click into it. Over what its theme says.
constexpr char kIcewmPreferences[] = R"(TitleButtonsLeft="i"
TitleButtonsRight="x"
ShowTaskBar=0
ClickToFocus=1
RaiseOnClickClient=1
)";

// xfwm4's settings as xfconf keeps them: the iconify button first, no
// compositor.
constexpr char kXfwm4Settings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="button_layout" type="string" value="H|C"/>
    <property name="use_compositing" type="bool" value="false"/>
    <property name="click_to_focus" type="bool" value="true"/>
    <property name="raise_on_click" type="bool" value="true"/>
  </property>
</channel>
)";

// The values of an xprop answer such as "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 1".
QStringList Values(const QByteArray& answer)
{
    const int equals = answer.indexOf('=');
    // xprop reports a property that is not set without an equals sign, which gives an empty list
    // here. The values keep the blank after each comma, so callers trim them.
    if (equals < 0)
        return {};
    return QString::fromLatin1(answer.mid(equals + 1)).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

// The name doubles as the executable MissingTools looks for on PATH, so it has to stay the
// program's exact name.
const char* WindowManager::Name(Kind kind)
{
    switch (kind) {
    case Kind::kIcewm:
        return "icewm";
    case Kind::kXfwm4:
        return "xfwm4";
    case Kind::kOpenbox:
        break;
    }
    return "openbox";
}

QStringList WindowManager::MissingTools(Kind kind)
{
    QStringList tools {QLatin1String(Name(kind)), QStringLiteral("xprop"), QStringLiteral("xwininfo")};
    if (kind == Kind::kXfwm4)
        tools.append(QStringLiteral("dbus-daemon"));
    QStringList missing;
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing.append(tool);
    }
    return missing;
}

// output_ is built from folder_, which the class declares earlier. The processes are declared
// after both and so are destroyed before the folder.
WindowManager::WindowManager(const XDisplay& display, Kind kind)
    : display_(display), output_(folder_.File(QStringLiteral("window-manager.log")))
{
    QProcessEnvironment environment = display_.Environment();
    if (kind == Kind::kXfwm4) {
        // Its settings are read by the settings service the bus starts; no
        // accessibility bus.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.Path());
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        // The bus gets a copy of the environment as it stands here, so the settings folder has to
        // be in it before this call.
        const QString bus = StartSessionBus(environment);
        // StartSessionBus has set problem_ by now; the manager is never started, and the
        // destructor passes over it.
        if (bus.isEmpty())
            return;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    }
    if (kind == Kind::kIcewm)
        environment.insert(QStringLiteral("ICEWM_PRIVCFG"), folder_.Path());
    // Writes the configuration file as well, so it comes before the start.
    const QStringList command = Command(kind);
    manager_.setProcessEnvironment(environment);
    manager_.setProcessChannelMode(QProcess::MergedChannels);
    manager_.setStandardOutputFile(output_);
    manager_.start(command.front(), command.mid(1));
    if (!manager_.waitForStarted(kStopMs)) {
        problem_ = std::string(Name(kind)) + " could not be started: " + manager_.errorString().toStdString();
        return;
    }
    // Announced in time, problem_ stays empty. If the manager ends first, the message tells how
    // and quotes its log; if it does neither, the message is "not so within 20000 ms".
    const testing::AssertionResult managing = WaitWhileRunning(
        manager_, output_, [this] { return Announced(); }, kStartTimeout);
    if (!managing)
        problem_ = managing.message();
}

QStringList WindowManager::Command(Kind kind)
{
    switch (kind) {
    case Kind::kIcewm:
        folder_.Write(QStringLiteral("prefoverride"), QByteArray(kIcewmPreferences));
        return {QStringLiteral("icewm")};
    case Kind::kXfwm4: {
        // xfconf looks for this path under XDG_CONFIG_HOME, which the constructor points at the
        // same folder; the file is named after the channel it holds.
        const QString settings = folder_.File(QStringLiteral("xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml"));
        // QFile creates the file but not the folders leading to it.
        QDir().mkpath(QFileInfo(settings).path());
        QFile file(settings);
        if (file.open(QIODevice::WriteOnly))
            file.write(kXfwm4Settings);
        // Leaving this scope closes the file, so the settings are on disk before the constructor
        // starts xfwm4.
        return {QStringLiteral("xfwm4"), QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")};
    }
    case Kind::kOpenbox:
        break;
    }
    return {QStringLiteral("openbox"), QStringLiteral("--sm-disable"), QStringLiteral("--config-file"),
            folder_.Write(QStringLiteral("rc.xml"), QByteArray(kConfig))};
}

QString WindowManager::StartSessionBus(const QProcessEnvironment& environment)
{
    const QString address = QStringLiteral("unix:path=") + folder_.File(QStringLiteral("bus"));
    sessionBus_.setProcessEnvironment(environment);
    sessionBus_.setStandardErrorFile(folder_.File(QStringLiteral("session-bus.log")));
    // With --nofork the daemon stays this object's child, which the destructor can end; the
    // address goes to standard output, where the loop below waits for it.
    sessionBus_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=") + address});
    // It prints its address once it listens there.
    while (sessionBus_.waitForStarted(kStopMs) && !sessionBus_.canReadLine() && sessionBus_.waitForReadyRead(kStopMs)) {
    }
    // The loop goes round again on a partial line. It ends without a full one when the daemon has
    // ended or stays silent for kStopMs.
    if (!sessionBus_.canReadLine()) {
        problem_ = "dbus-daemon did not start: " + sessionBus_.errorString().toStdString();
        return {};
    }
    // The printed line only signals readiness; the address returned is the one asked for.
    return address;
}

WindowManager::~WindowManager()
{
    // The manager goes before the bus it may be using. Each gets up to 5 s to end when asked and,
    // once killed, up to 5 s more.
    for (ChildProcess* process : {&manager_, &sessionBus_}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(kStopMs))
            process->kill();
        // Returns at once if the process has already ended; after a kill it waits for the end.
        process->waitForFinished(kStopMs);
    }
}

// A window manager following EWMH sets this property to a window of its own; until then xprop's
// answer has no window id.
bool WindowManager::Announced() const
{
    return display_.Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains("window id");
}

std::vector<WindowManager::Managed> WindowManager::Stacking() const
{
    const QByteArray answer = display_.Tool(QStringLiteral("xprop"),
                                            {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    std::vector<Managed> windows;
    const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    auto match = id.globalMatch(QString::fromLatin1(answer));
    // The ids come in the property's order, bottom to top, and the result keeps it. Each title
    // takes an xdotool run of its own, after the list was read.
    while (match.hasNext()) {
        const QString window = match.next().captured();
        windows.push_back(
            {window,
             QString::fromUtf8(
                 display_.Tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}).trimmed())});
    }
    return windows;
}

QString WindowManager::ActiveTitle() const
{
    const QByteArray answer
        = display_.Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    const QRegularExpressionMatch id
        = QRegularExpression(QStringLiteral("0x[0-9a-f]+")).match(QString::fromLatin1(answer));
    if (!id.hasMatch())
        return {};
    return QString::fromUtf8(
        display_.Tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id.captured()}).trimmed());
}

bool WindowManager::IsIconified(const QString& id) const
{
    return Property(id, "WM_STATE").contains("Iconic");
}

bool WindowManager::HasState(const QString& id, const char* state) const
{
    // Whole names are compared, so a state whose name merely begins with the one asked for does
    // not count.
    const QStringList states = Values(Property(id, "_NET_WM_STATE"));
    return std::any_of(states.begin(), states.end(),
                       [&](const QString& value) { return value.trimmed() == QLatin1String(state); });
}

QMargins WindowManager::FrameExtents(const QString& id) const
{
    const QStringList values = Values(Property(id, "_NET_FRAME_EXTENTS"));
    // A missing property gives zero margins, which read as no frame. With "1, 1, 20, 1" the top is
    // the third value, 20, while QMargins takes it second, hence the swapped indices below.
    if (values.size() != 4)
        return {};
    // left, right, top, bottom
    return QMargins(values[0].trimmed().toInt(), values[2].trimmed().toInt(), values[1].trimmed().toInt(),
                    values[3].trimmed().toInt());
}

QRect WindowManager::ClientArea(const QString& id) const
{
    const QByteArray answer = display_.Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    // The sign is optional because a window can start left of or above the screen. A label not
    // found counts as 0, so an answer without any of them gives an empty rectangle. Case matters:
    // "Width" does not match xwininfo's "Border width".
    const auto value = [&](const char* name) {
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)))
                  .match(QString::fromLatin1(answer));
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

QByteArray WindowManager::Property(const QString& id, const char* name) const
{
    return display_.Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QLatin1String(name)});
}
