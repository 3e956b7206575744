#include "camera_windows/remembered_place.h"

#include <gtest/gtest.h>

namespace {

// The frame may sit a little above a monitor's top or left of its edge, as
// window managers allow; the window belongs to the monitor holding most of it.
TEST(RememberedPlaceTest, TheScreenHoldingMostOfAWindowKeepsIt)
{
    const QRect primary(0, 0, 1920, 1050);
    const QRect right(1920, 0, 1920, 1080);
    const QRect primaryUnderPanel(0, 28, 1920, 1022);
    const QRect rightUnderPanel(1920, 28, 1920, 1052);
    const QRect left(-1920, 0, 1920, 1080);
    struct Case
    {
        const char* name;
        std::vector<QRect> screens;
        QPoint stored;
        QPoint place;
    };
    const Case cases[] = {
        {"above the second monitor's top", {primary, right}, {2500, -3}, {2500, 0}},
        {"under a top panel on the second monitor", {primaryUnderPanel, rightUnderPanel}, {2500, 10}, {2500, 28}},
        {"left of a monitor left of the primary", {primary, left}, {-1925, 300}, {-1920, 300}},
        {"mostly on the primary, above its top", {primary, right}, {1700, -3}, {1700, 0}},
        {"on no monitor: onto the primary", {primary, right}, {4000, 300}, {1820, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RememberedPlace(QRect(c.stored, QSize(320, 240)), c.screens), QRect(c.place, QSize(320, 240)));
    }
}

} // namespace
