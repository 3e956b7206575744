#include "app/tests/screen/window_manager.h"

#include "app/tests/screen/wait_while_running.h"
#include "app/tests/screen/x_display.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 20s;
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

// The values of an xprop answer such as "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 1".
QStringList Values(const QByteArray& answer)
{
    const int equals = answer.indexOf('=');
    if (equals < 0)
        return {};
    return QString::fromLatin1(answer.mid(equals + 1)).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

QStringList WindowManager::MissingTools()
{
    QStringList missing;
    for (const char* tool : {"openbox", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            missing.append(QLatin1String(tool));
    }
    return missing;
}

WindowManager::WindowManager(const XDisplay& display)
    : display_(display), output_(folder_.File(QStringLiteral("openbox.log")))
{
    const QString config = folder_.Write(QStringLiteral("rc.xml"), QByteArray(kConfig));
    openbox_.setProcessEnvironment(display_.Environment());
    openbox_.setProcessChannelMode(QProcess::MergedChannels);
    openbox_.setStandardOutputFile(output_);
    openbox_.start(QStringLiteral("openbox"),
                   {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config});
    if (!openbox_.waitForStarted(kStopMs)) {
        problem_ = "openbox could not be started: " + openbox_.errorString().toStdString();
        return;
    }
    const testing::AssertionResult managing = WaitWhileRunning(
        openbox_, output_, [this] { return Announced(); }, kStartTimeout);
    if (!managing)
        problem_ = managing.message();
}

WindowManager::~WindowManager()
{
    openbox_.terminate();
    if (!openbox_.waitForFinished(kStopMs))
        openbox_.kill();
    openbox_.waitForFinished(kStopMs);
}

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
    const QStringList states = Values(Property(id, "_NET_WM_STATE"));
    return std::any_of(states.begin(), states.end(),
                       [&](const QString& value) { return value.trimmed() == QLatin1String(state); });
}

QMargins WindowManager::FrameExtents(const QString& id) const
{
    const QStringList values = Values(Property(id, "_NET_FRAME_EXTENTS"));
    if (values.size() != 4)
        return {};
    // left, right, top, bottom
    return QMargins(values[0].trimmed().toInt(), values[2].trimmed().toInt(), values[1].trimmed().toInt(),
                    values[3].trimmed().toInt());
}

QByteArray WindowManager::Property(const QString& id, const char* name) const
{
    return display_.Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QLatin1String(name)});
}
