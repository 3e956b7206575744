/*
 * Checks that an override answers both geometry queries and that lifting it brings back the empty
 * answers.
 */
#include "foundation/platform/desktop_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopGeometryTest, AnOverrideStandsForTheScreensUntilLifted)
{
    // These tests run without a screen.
    EXPECT_TRUE(platform::AvailableDesktopGeometry().isEmpty());
    EXPECT_TRUE(platform::AvailableScreenGeometries().empty());
    // Two different areas, so the primary query has to pick the first one.
    const std::vector<QRect> screens {QRect(0, 40, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    platform::OverrideAvailableScreenGeometries(screens);
    EXPECT_EQ(platform::AvailableDesktopGeometry(), screens.front());
    EXPECT_EQ(platform::AvailableScreenGeometries(), screens);
    // The override is process-wide and would otherwise reach later tests.
    platform::OverrideAvailableScreenGeometries(std::nullopt);
    EXPECT_TRUE(platform::AvailableDesktopGeometry().isEmpty());
    EXPECT_TRUE(platform::AvailableScreenGeometries().empty());
}

} // namespace
