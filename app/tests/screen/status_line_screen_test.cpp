#include "app/application_setup.h"
#include "app/tests/screen/window_manager_fixture.h"

#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using namespace screen_test;

// The small desktops an operator's station may have, under openbox.
struct Desktop
{
    int Width;
    int Height;
};

void PrintTo(const Desktop& desktop, std::ostream* out)
{
    *out << desktop.Width << "x" << desktop.Height;
}

class StatusLineScreenTest : public ScreenWindowManagerTest, public testing::WithParamInterface<Desktop>
{
protected:
    QSize ScreenSize() const override { return {GetParam().Width, GetParam().Height}; }

    // The place of the shown tool tip: the program's visible window of that
    // type, which has no title to be found by.
    std::optional<QRect> ShownToolTip() const
    {
        const QByteArray ids = display_->Tool(
            QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--class"), QLatin1String(application_setup::kApplicationName)});
        for (const QByteArray& id : ids.split('\n')) {
            const QString window = QString::fromLatin1(id.trimmed());
            if (window.isEmpty())
                continue;
            const QByteArray type = display_->Tool(
                QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")});
            const QRect place = display_->WindowGeometry(window);
            if (type.contains("_NET_WM_WINDOW_TYPE_TOOLTIP") && !place.isEmpty())
                return place;
        }
        return std::nullopt;
    }

    // The rows of text in the area: runs of pixel rows that hold dark ink,
    // with a row free of it above and below, so that a window not painted
    // yet, all black, holds none.
    static int TextRows(const QImage& shot, const QRect& area)
    {
        int rows = 0;
        bool blankAbove = false;
        bool inRun = false;
        bool runAfterBlank = false;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const bool ink
                = CountIn(shot, QRect(area.left(), y, area.width(), 1), [](QRgb p) { return qGray(p) < kInkLevel; })
                  > 0;
            if (ink && !inRun)
                runAfterBlank = blankAbove;
            if (!ink) {
                rows += inRun && runAfterBlank ? 1 : 0;
                blankAbove = true;
            }
            inRun = ink;
        }
        return rows;
    }

    static constexpr int kInkLevel = 100;
    // The status line's text, along the main window's bottom edge, within
    // the status bar (22 pixels high).
    static constexpr int kStatusLineHeight = 20;
    static constexpr int kStatusLineInset = 1;
    static constexpr int kStatusTextWidth = 150;
    // The tip's frame.
    static constexpr int kTipFrame = 2;
};

std::string DesktopName(const testing::TestParamInfo<Desktop>& info)
{
    return testing::PrintToString(info.param);
}

// Hovering the status line shows the servers' line in a tool tip, each
// "address - state" whole on one line. The tip of the demo's one server once
// showed "127.0.0.1:5421 -" on one line and "Подключен" on the next, in a
// window 117 x 38 that Qt sized to its own liking.
TEST_P(StatusLineScreenTest, TheStatusLinesTipShowsEachServerOnOneLine)
{
    // The plan is not waited for: on 800 x 600 it fits the view's height,
    // not its width.
    const QString title = QRegularExpression::escape(QLatin1String(QuvMapQt::kTitle));
    QRect statusText;
    // A tip comes only for a line that has a text, in the active window.
    ASSERT_TRUE(WaitFor(
        [&] {
            const QRect client = ClientArea(title);
            statusText = QRect(client.left() + kStatusLineInset, client.bottom() - kStatusLineInset - kStatusLineHeight,
                               kStatusTextWidth, kStatusLineHeight);
            return !client.isEmpty() && IsActive(title) && TextRows(Grab("status-line"), statusText) == 1;
        },
        kShowTimeout))
        << "the status line shows no server";

    display_->MoveTo(statusText.center());
    std::optional<QRect> tip;
    QImage shot;
    ASSERT_TRUE(WaitFor(
        [&] {
            return (tip = ShownToolTip())
                   && TextRows(shot = Grab("tip"), tip->adjusted(kTipFrame, kTipFrame, -kTipFrame, -kTipFrame)) > 0;
        },
        kShowTimeout))
        << "no tool tip over the status line";
    const QRect inside = tip->adjusted(kTipFrame, kTipFrame, -kTipFrame, -kTipFrame);
    EXPECT_EQ(TextRows(shot, inside), 1) << "the tip of one server, " << tip->width() << " x " << tip->height()
                                         << ", breaks its entry";
    EXPECT_TRUE(QRect(QPoint(0, 0), ScreenSize()).contains(*tip))
        << "the tip leaves the screen: " << tip->x() << ", " << tip->y();
}

INSTANTIATE_TEST_SUITE_P(SmallDesktops, StatusLineScreenTest, testing::Values(Desktop {1024, 768}, Desktop {800, 600}),
                         DesktopName);

} // namespace
