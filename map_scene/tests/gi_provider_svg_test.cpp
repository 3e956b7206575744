#include "map_scene/gi_provider_svg.h"
#include "map_scene/tests/scene_test_pictures.h"
#include "tests/support/captured_messages.h"
#include "tests/support/temp_folder.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Its document type declares the colour of its right half and leaves the
// space in its title to the outside definition it names.
const char kDrawing[] = R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN"
"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [ <!ENTITY right "#0000ff"> ]>
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
<title>Plan&nbsp;1</title>
<rect x="0" y="0" width="20" height="20" fill="#ff0000"/>
<rect x="20" y="0" width="20" height="20" fill="&right;"/>
</svg>)";

// Blue everywhere, then images over the left and the right half.
QByteArray DrawingWithImages(const QString& left, const QString& right)
{
    return QStringLiteral(
               R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="20">
<rect x="0" y="0" width="40" height="20" fill="#0000ff"/>
<image x="0" y="0" width="20" height="20" xlink:href="%1"/>
<image x="20" y="0" width="20" height="20" xlink:href="%2"/>
</svg>)")
        .arg(left, right)
        .toUtf8();
}

// Qt's renderer reads a name it takes for a file from the current folder.
class CurrentFolder
{
public:
    explicit CurrentFolder(const QString& path) : before_(QDir::currentPath()) { QDir::setCurrent(path); }
    ~CurrentFolder() { QDir::setCurrent(before_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString before_;
};

QImage Filled(QColor color)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QString Carried(const QByteArray& picture)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(picture.toBase64());
}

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

// A drawing may name any file as an image: what lies outside it is not
// drawn, wherever it lies; an image carried in the drawing is.
TEST(GIProviderSVGTest, DrawsNothingFromOtherFiles)
{
    test_support::TempFolder elsewhere;
    const QString red = elsewhere.Write("red.png", scene_test::PngBytes(Filled(Qt::red)));
    const QString carried = Carried(scene_test::PngBytes(Filled(Qt::green)));
    const struct
    {
        const char* name;
        QString href;
    } kCases[] = {
        {"absolute path", red},
        {"file address", QStringLiteral("file://") + red},
        {"beside the drawing", QStringLiteral("red.png")},
        {"data address in capitals, a file to Qt", QStringLiteral("Data:red.png")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        const CurrentFolder current(folder.Path());
        folder.Write("red.png", scene_test::PngBytes(Filled(Qt::red)));
        folder.Write("Data:red.png", scene_test::PngBytes(Filled(Qt::red)));
        scene_provider::GIProviderSVG provider(folder.Write("plan.svg", DrawingWithImages(c.href, carried)));
        const std::unique_ptr<QGraphicsItem> item(provider.GetGraphicsItem());
        EXPECT_EQ(item->boundingRect(), QRectF(0, 0, 40, 20));
        const QImage image = scene_test::PaintItem(*item, QSize(40, 20));
        EXPECT_TRUE(scene_test::Near(image.pixelColor(10, 10), Qt::blue));
        EXPECT_TRUE(scene_test::Near(image.pixelColor(30, 10), Qt::green));
        EXPECT_TRUE(provider.Problem().isEmpty());
    }
}

// A drawing carried as an image would be read without our filter and could
// name any file: it is not drawn, a picture carried beside it is.
TEST(GIProviderSVGTest, DrawsNoDrawingCarriedAsAnImage)
{
    test_support::TempFolder elsewhere;
    const QString red = elsewhere.Write("red.png", scene_test::PngBytes(Filled(Qt::red)));
    const QString carried
        = QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(DrawingWithImages(red, red).toBase64());
    const QString green = Carried(scene_test::PngBytes(Filled(Qt::green)));
    test_support::TempFolder folder;
    scene_provider::GIProviderSVG provider(folder.Write("plan.svg", DrawingWithImages(carried, green)));
    const std::unique_ptr<QGraphicsItem> item(provider.GetGraphicsItem());
    const QImage image = scene_test::PaintItem(*item, QSize(40, 20));
    EXPECT_TRUE(scene_test::Near(image.pixelColor(10, 10), Qt::blue));
    EXPECT_TRUE(scene_test::Near(image.pixelColor(30, 10), Qt::green));
    EXPECT_TRUE(provider.Problem().isEmpty());
}

// A carried picture keeps the limit of raster plans, read from its header
// before anything is decoded: a few hundred bytes that claim 60000 x 60000
// would have Qt's reader ask for 14.4 GB. It is dropped, and so is one whose
// header tells no size or less than is decoded; a small one beside it is
// drawn.
TEST(GIProviderSVGTest, CarriedPicturesBeyondTheLimitAreNotDrawn)
{
    constexpr int kClaimedSide = 60000;
    constexpr int kSideBeyondTheLimit = 8200;
    const struct
    {
        const char* name;
        QByteArray picture;
    } kCases[] = {
        {"a header that claims 60000 x 60000", scene_test::PngClaiming(kClaimedSide, kClaimedSide)},
        {"a header that tells no size", QByteArray("no picture's header at all")},
        {"a GIF's screen beyond its pixel", scene_test::GifOnScreen(kSideBeyondTheLimit, kSideBeyondTheLimit)},
        {"an icon holding a larger picture", scene_test::IconHolding(scene_test::MonoPng(kSideBeyondTheLimit))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        const QString file = folder.Write(
            "plan.svg", DrawingWithImages(Carried(c.picture), Carried(scene_test::PngBytes(Filled(Qt::green)))));
        const CapturedMessages messages;
        scene_provider::GIProviderSVG provider(file);
        const std::unique_ptr<QGraphicsItem> item(provider.GetGraphicsItem());
        const QImage image = scene_test::PaintItem(*item, QSize(40, 20));
        EXPECT_TRUE(scene_test::Near(image.pixelColor(10, 10), Qt::blue));
        EXPECT_TRUE(scene_test::Near(image.pixelColor(30, 10), Qt::green));
        EXPECT_TRUE(provider.Problem().isEmpty());
        // Qt's renderer would draw nothing of the claimed picture either, after
        // asking for it: the trace tells that it never saw it.
        EXPECT_TRUE(messages.Messages().join('\n').contains(QStringLiteral("(1): ") + file));
    }
}

// A style sheet the drawing names, before its svg element, inside it or in
// its document type, would be read from any file, a device that never ends
// too: none is applied, a rectangle it colours keeps Qt's black. The
// drawing's own style rules are.
TEST(GIProviderSVGTest, AppliesNoStyleSheetFromOtherFiles)
{
    test_support::TempFolder elsewhere;
    const QString sheet = QStringLiteral(R"(<?xml-stylesheet type="text/css" href="%1"?>)")
                              .arg(elsewhere.Write("red.css", ".outside { fill: #ff0000; }"));
    const struct
    {
        const char* name;
        QString before;
        QString inside;
    } kCases[] = {
        {"before the svg element", sheet, QString()},
        {"inside the svg element", QString(), sheet},
        {"inside the document type", QStringLiteral("<!DOCTYPE svg [ %1 ]>").arg(sheet), QString()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        const QString drawing = QStringLiteral(R"(<?xml version="1.0"?>
%1
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
<style>.own { fill: #00ff00; }</style>
%2
<rect class="own" x="0" y="0" width="20" height="20"/>
<rect class="outside" x="20" y="0" width="20" height="20"/>
</svg>)")
                                    .arg(c.before, c.inside);
        scene_provider::GIProviderSVG provider(folder.Write("plan.svg", drawing.toUtf8()));
        const std::unique_ptr<QGraphicsItem> item(provider.GetGraphicsItem());
        const QImage image = scene_test::PaintItem(*item, QSize(40, 20));
        EXPECT_TRUE(scene_test::Near(image.pixelColor(10, 10), Qt::green));
        EXPECT_TRUE(scene_test::Near(image.pixelColor(30, 10), Qt::black));
        EXPECT_TRUE(provider.Problem().isEmpty());
    }
}
