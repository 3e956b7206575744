/*
 * Checks the four places for one desktop and window size, then the way back from a frame position
 * to its place, including frames pushed in by the desktop's edge and frames that match no place.
 */
#include "camera_windows/window_placement.h"

#include <QMargins>
#include <gtest/gtest.h>

namespace {

// A 1600 x 1200 desktop, windows of 480 x 360 inside a frame of one pixel
// borders and a 20 pixel title bar, as openbox draws it.
const QRect kDesktop(0, 0, 1600, 1200);
const QSize kSize(480, 360);
const QMargins kFrame(1, 20, 1, 1);

TEST(WindowPlacementTest, PlacesAreTheFramesCornersMeasuredFromTheInnerSize)
{
    const WindowPlacement placement(kDesktop);
    // The right-hand x is 1600 - 480 = 1120 and the lower y is 1200 - 360 - 100 = 740.
    const QPoint expected[] = {{160, 0}, {160, 740}, {1120, 0}, {1120, 740}};
    for (int place = 0; place < WindowPlacement::kPlaceCount; ++place)
        EXPECT_EQ(placement.Place(place, kSize), expected[place]) << place;
}

TEST(WindowPlacementTest, AWindowTakesThePlaceItsFrameWasPutAtOrKeptOnTheDesktopFrom)
{
    struct Case
    {
        const char* name;
        QPoint frame;
        int place;
    };
    const Case cases[] = {
        {"top left", {160, 0}, 0},
        {"bottom left", {160, 740}, 1},
        {"top right, the frame past the desktop's edge", {1120, 0}, 2},
        {"top right, the frame kept on the desktop", {1118, 0}, 2},
        {"bottom right, the frame kept on the desktop", {1118, 740}, 3},
        {"moved by the operator", {1000, 300}, WindowPlacement::kNoPlace},
        {"a pixel short of the kept place", {1117, 0}, WindowPlacement::kNoPlace},
    };
    const WindowPlacement placement(kDesktop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame is 482 x 381, so a right-hand one is kept at 1600 - 482 = 1118, while y stays
        // 740 because 740 + 381 fits into 1200.
        const QRect frame(c.frame, kSize.grownBy(kFrame));
        EXPECT_EQ(placement.PlaceOf(frame, kSize), c.place);
    }
}

} // namespace
