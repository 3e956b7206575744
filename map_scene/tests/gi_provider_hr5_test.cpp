/*
 * Checks that this provider returns no graphics item for empty connection settings, ordinary ones,
 * and a port of 70000, which is above the 16-bit limit of 65535.
 */
#include "map_scene/gi_provider_hr5.h"

#include <gtest/gtest.h>

TEST(GIProviderHR5Test, NeverDrawsAnItem)
{
    const struct
    {
        const char* host;
        const char* key;
        int port;
    } kCases[] = {
        {"", "", 0},
        {"maps.example", "Hq3Vd9Ksyme2Fr1", 5588},
        {"127.0.0.1", "x", 70000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.host);
        scene_provider::GIProviderHR5 provider(c.host, c.key, c.port, 37.5, 55.7, 37.7, 55.8);
        EXPECT_EQ(provider.GetGraphicsItem(), nullptr);
    }
}
