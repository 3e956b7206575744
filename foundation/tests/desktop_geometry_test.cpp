#include "foundation/platform/desktop_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopGeometryTest, AnOverrideStandsForTheScreenUntilLifted)
{
    // These tests run without a screen.
    EXPECT_TRUE(platform::AvailableDesktopGeometry().isEmpty());
    const QRect desktop(0, 40, 1920, 1040);
    platform::OverrideAvailableDesktopGeometry(desktop);
    EXPECT_EQ(platform::AvailableDesktopGeometry(), desktop);
    platform::OverrideAvailableDesktopGeometry(std::nullopt);
    EXPECT_TRUE(platform::AvailableDesktopGeometry().isEmpty());
}

} // namespace
