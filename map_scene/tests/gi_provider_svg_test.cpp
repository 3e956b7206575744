#include "map_scene/gi_provider_svg.h"
#include "map_scene/tests/scene_test_pictures.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

const char kDrawing[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
<rect x="0" y="0" width="20" height="20" fill="#ff0000"/>
<rect x="20" y="0" width="20" height="20" fill="#0000ff"/>
</svg>)";

} // namespace

TEST(GIProviderSVGTest, DrawsTheDrawing)
{
    test_support::TempFolder folder;
    scene_provider::GIProviderSVG provider(folder.Write("plan.svg", kDrawing));
    const std::unique_ptr<QGraphicsItem> item(provider.GetGraphicsItem());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(provider.GetGraphicsItem(), item.get());
    EXPECT_EQ(item->parentItem(), nullptr);
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, 40, 20));
    const QImage image = scene_test::PaintItem(*item, QSize(40, 20));
    EXPECT_TRUE(scene_test::Near(image.pixelColor(5, 10), Qt::red));
    EXPECT_TRUE(scene_test::Near(image.pixelColor(35, 10), Qt::blue));
    EXPECT_TRUE(provider.Problem().isEmpty());
}

TEST(GIProviderSVGTest, UnreadableDrawingGivesAnEmptyItem)
{
    const struct
    {
        const char* name;
        const char* content;
    } kCases[] = {
        {"absent.svg", nullptr},
        {"broken.svg", "<svg xmlns="},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        const QString file = c.content ? folder.Write(c.name, c.content) : folder.File(c.name);
        scene_provider::GIProviderSVG provider(file);
        const std::unique_ptr<QGraphicsItem> item(provider.GetGraphicsItem());
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->boundingRect().isEmpty());
        EXPECT_TRUE(provider.Problem().contains(file));
    }
}
