#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// An opaque shape on a transparent background: at least this share of it.
constexpr int kOpaqueShareAtLeast = 8; // one pixel in eight

int OpaquePixels(const QImage& image)
{
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += image.pixelColor(x, y).alpha() == 255 ? 1 : 0;
    return opaque;
}

} // namespace

// The icons reach every program that links the map scene, with no call to
// register them.
TEST(IconResourcesTest, EveryIconLoadsWithAnAlphaChannel)
{
    const struct
    {
        const char* name;
        int minSide;
    } kIcons[] = {
        {"cam_p.png", 96},
        {"cam_pc.png", 96},
        {"map-add-icon.png", 32},
        {"map-edit-icon.png", 32},
        {"cctv-camera-icon.png", 32},
        {"magnifying_glass.png", 32},
        {"preferences_system_windows.png", 32},
        {"preferences_system_windows_close.png", 32},
    };
    for (const auto& icon : kIcons) {
        SCOPED_TRACE(icon.name);
        const QImage image(QStringLiteral(":/QuvMapQt/icons/") + QLatin1String(icon.name));
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_GE(std::min(image.width(), image.height()), icon.minSide);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_GE(OpaquePixels(image) * kOpaqueShareAtLeast, image.width() * image.height());
    }
}
