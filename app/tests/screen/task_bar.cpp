/*
 * Shows an xmessage window and marks it as a dock that reserves a strip at the bottom of the
 * screen. The constructor blocks while it waits for the window, then sets its properties, and
 * records the strip only once the dock type reads back. Reserved needs that record as well as the
 * window manager's answer, which it asks for anew on each call, so it can be polled.
 */
#include "app/tests/screen/task_bar.h"

#include "app/tests/screen/x_display.h"
#include "tests/support/wait_until.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto kShowTimeout = 20s;
constexpr int kStopMs = 5000;
constexpr char kTitle[] = "Task bar";

} // namespace

TaskBar::TaskBar(const XDisplay& display, const QRect& strip) : display_(display)
{
    client_.setProcessEnvironment(display_.Environment());
    client_.start(QStringLiteral("xmessage"),
                  {QStringLiteral("-title"), QLatin1String(kTitle), QStringLiteral("-buttons"), QString(),
                   QStringLiteral("-geometry"),
                   QStringLiteral("%1x%2+%3+%4").arg(strip.width()).arg(strip.height()).arg(strip.x()).arg(strip.y()),
                   QStringLiteral(" ")});
    const QStringList search {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^%1$").arg(QLatin1String(kTitle))};
    QString id;
    const auto shown = [&] {
        id = QString::fromLatin1(display_.Tool(QStringLiteral("xdotool"), search).split('\n').value(0).trimmed());
        return !id.isEmpty();
    };
    // Without a window there is no id to set properties on; area_ stays unset.
    if (!WaitUntil(shown, kShowTimeout))
        return;
    // left, right, top, bottom; then each side's start and end along it.
    const QString strut = QStringLiteral("0, 0, 0, %1").arg(strip.height());
    // The strut counts from the screen's bottom edge, so the strip must lie along it. A strip 1600
    // x 40 at x 0 gives 0, 0, 0, 40, six zeros, then 0, 1599: the end is inclusive, as right() is.
    const QString partial = strut + QStringLiteral(", 0, 0, 0, 0, 0, 0, %1, %2").arg(strip.left()).arg(strip.right());
    const QStringList properties[] = {
        {QStringLiteral("-f"), QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("32a"), QStringLiteral("-set"),
         QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")},
        {QStringLiteral("-f"), QStringLiteral("_NET_WM_STRUT"), QStringLiteral("32c"), QStringLiteral("-set"),
         QStringLiteral("_NET_WM_STRUT"), strut},
        {QStringLiteral("-f"), QStringLiteral("_NET_WM_STRUT_PARTIAL"), QStringLiteral("32c"), QStringLiteral("-set"),
         QStringLiteral("_NET_WM_STRUT_PARTIAL"), partial},
    };
    for (const QStringList& property : properties)
        display_.Tool(QStringLiteral("xprop"), QStringList {QStringLiteral("-id"), id} + property);
    if (display_.Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
            .contains("_NET_WM_WINDOW_TYPE_DOCK"))
        area_ = strip;
}

TaskBar::~TaskBar()
{
    client_.terminate();
    if (!client_.waitForFinished(kStopMs))
        client_.kill();
    // Collects the client after a kill; returns at once if it has already ended.
    client_.waitForFinished(kStopMs);
}

bool TaskBar::Reserved() const
{
    // x, y, width, height of each desktop's work area.
    const QByteArray answer
        = display_.Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QStringList values = QString::fromLatin1(answer.mid(answer.indexOf('=') + 1)).split(QLatin1Char(','));
    // Only the first desktop is checked. With the strip's top at 1160, a work area of 0, 0, 1600,
    // 1160 passes and one 1200 high does not.
    return !area_.isEmpty() && values.size() >= 4
           && values[1].trimmed().toInt() + values[3].trimmed().toInt() <= area_.top();
}
