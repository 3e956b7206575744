#include "app/tests/screen/floor_runs_box.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// scripts/demo-folder's plan: a 1200x800 floor, walls 8 wide 20 in from its
// edges and across it, shown at the scale of a maximised main window.
constexpr QRgb kFloor = qRgb(0xf2, 0xeb, 0xd9);
constexpr QRgb kWall = qRgb(0x5a, 0x50, 0x46);
constexpr QRgb kIcon = qRgb(0x60, 0x20, 0x80);
constexpr double kScale = 1.325;
const QRect kPlan(0, 169, 1590, 1060);
constexpr QSize kScreen(1600, 1240);
constexpr QSize kCameraWindow(480, 360);

QImage Screen(const std::optional<QRect>& window, QPoint floorPixel)
{
    QImage shot(kScreen, QImage::Format_RGB32);
    shot.fill(Qt::black);
    QPainter painter(&shot);
    painter.translate(kPlan.topLeft());
    painter.scale(kScale, kScale);
    painter.fillRect(QRect(0, 0, 1200, 800), QColor(kFloor));
    painter.setPen(QPen(QColor(kWall), 8));
    painter.drawRect(20, 20, 1160, 760);
    painter.drawLine(20, 400, 520, 400);
    painter.drawLine(400, 20, 400, 330);
    painter.fillRect(QRect(150, 150, 51, 51), QColor(kIcon));
    painter.resetTransform();
    if (window) {
        // A camera's test picture: every colour changes from pixel to pixel.
        for (int y = window->top(); y <= window->bottom(); ++y)
            for (int x = window->left(); x <= window->right(); ++x)
                shot.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        shot.setPixel(floorPixel, kFloor);
    }
    return shot;
}

std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + ","
           + std::to_string(r.y());
}

struct WindowCase
{
    const char* Name;
    std::optional<QRect> Window;
    QPoint FloorPixel;
};

TEST(FloorRunsBoxTest, IsWhereThePlanIsWhateverWindowsShowAPixelOfFloor)
{
    const WindowCase cases[] = {
        {"the plan alone", std::nullopt, {}},
        // An alarm window opened over the plan's top before it was measured.
        {"a picture over the plan's top edge", QRect(QPoint(560, 20), kCameraWindow), {700, 90}},
        {"a picture over the plan's top-left corner", QRect(QPoint(0, 100), kCameraWindow), {5, 120}},
        {"a picture over its bottom-right corner", QRect(QPoint(1120, 880), kCameraWindow), {1595, 1235}},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Text(FloorRunsBox(Screen(c.Window, c.FloorPixel), [](QRgb p) { return p == kFloor; })), Text(kPlan));
    }
}

} // namespace
