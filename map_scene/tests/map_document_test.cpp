#include "foundation/map_server_defaults.h"
#include "foundation/settings_manager.h"
#include "map_scene/detail/reader_allocation_limit.h"
#include "map_scene/map_document.h"
#include "map_scene/tests/scene_test_pictures.h"
#include "tests/support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPlanWidth = 6;
constexpr int kPlanHeight = 4;

QByteArray PlanPng()
{
    QImage plan(kPlanWidth, kPlanHeight, QImage::Format_RGB32);
    plan.fill(Qt::green);
    return scene_test::PngBytes(plan);
}

// A map file in folder/maps whose background is filePath, with one camera.
QString WriteMap(const test_support::TempFolder& folder, int source, const std::string& filePath)
{
    QDir(folder.Path()).mkpath(QStringLiteral("maps"));
    MapData map;
    map.Name = "Office";
    map.Source = source;
    map.FilePath = filePath;
    map.Cameras.push_back(MapCamera {});
    const QString path = folder.File(QStringLiteral("maps/Office.xml"));
    EXPECT_TRUE(SettingsManager::WriteMap(&map, path));
    return path;
}

// A pipe under the plan's name, held open for writing until the end, or for
// a while at most: a reader that waits on it is then let go, and the test
// fails instead of hanging.
class HeldPipe
{
public:
    explicit HeldPipe(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        EXPECT_EQ(::mkfifo(name.constData(), S_IRUSR | S_IWUSR), 0);
        // Read and write: opening the pipe so waits for no one.
        const int writer = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(writer, 0);
        closer_ = std::async(std::launch::async, [writer, ended = ended_.get_future()] {
            ended.wait_for(std::chrono::seconds(5));
            ::close(writer);
        });
    }
    ~HeldPipe()
    {
        ended_.set_value();
        closer_.get();
    }
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;

private:
    std::promise<void> ended_;
    std::future<void> closer_;
};

} // namespace

TEST(MapDocumentTest, StartsWithTheDefaultsOfAnUnreadMap)
{
    MapDocument document;
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_TRUE(document.GetPath().isEmpty());
    const MapData& map = *document.GetSettings();
    EXPECT_EQ(map.Source, MapData::kSourceNone);
    EXPECT_EQ(map.Version, 1);
    EXPECT_EQ(map.MapServerPort, 5588);
    EXPECT_EQ(map.MapServerHost, map_server_defaults::DefaultHost());
    EXPECT_EQ(map.MapServerKey, map_server_defaults::DefaultKey());
    EXPECT_TRUE(map.Cameras.empty());
    EXPECT_EQ(document.CreateProvider(), nullptr);
}

TEST(MapDocumentTest, LoadsAndSavesInPlace)
{
    test_support::TempFolder folder;
    const QString path = WriteMap(folder, MapData::kSourceImageFile, "plan.png");
    MapDocument document;
    ASSERT_TRUE(document.Load(path));
    EXPECT_TRUE(document.IsLoaded());
    EXPECT_EQ(document.GetPath(), path);
    EXPECT_EQ(document.GetSettings()->Name, "Office");

    document.GetSettings()->Name = "Renamed";
    const QString copy = folder.File(QStringLiteral("copy.xml"));
    ASSERT_TRUE(document.SaveAs(copy));
    EXPECT_EQ(document.GetPath(), path);
    ASSERT_TRUE(document.Save());
    for (const QString& written : {copy, path}) {
        MapDocument reread;
        ASSERT_TRUE(reread.Load(written));
        EXPECT_EQ(reread.GetSettings()->Name, "Renamed");
    }
}

TEST(MapDocumentTest, FailedLoadKeepsThePathAndSaysSo)
{
    test_support::TempFolder folder;
    MapDocument document;
    EXPECT_FALSE(document.Load(folder.File(QStringLiteral("absent.xml"))));
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_EQ(document.GetPath(), folder.File(QStringLiteral("absent.xml")));
    EXPECT_FALSE(document.SaveAs(folder.File(QStringLiteral("no/such/folder/map.xml"))));
}

// The background is named relative to the map file's folder; a name that
// climbs out of it gives no background and says why.
TEST(MapDocumentTest, BackgroundPathsByName)
{
    const struct
    {
        const char* filePath;
        bool item;
    } kCases[] = {
        {"plan.png", true},        {"/sub/plan.png", true},          {"sub/../plan.png", true},
        {"../outside.png", false}, {"sub/../../outside.png", false}, {"../maps/plan.png", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.filePath);
        test_support::TempFolder folder;
        const QString path = WriteMap(folder, MapData::kSourceImageFile, c.filePath);
        QDir(folder.Path()).mkpath(QStringLiteral("maps/sub"));
        for (const char* name : {"maps/plan.png", "maps/sub/plan.png", "outside.png"})
            folder.Write(QString::fromLatin1(name), PlanPng());
        MapDocument document;
        ASSERT_TRUE(document.Load(path));
        scene_provider::IGraphicsItemProvider* provider = document.CreateProvider();
        const std::unique_ptr<QGraphicsItem> item(provider ? provider->GetGraphicsItem() : nullptr);
        EXPECT_EQ(item != nullptr, c.item);
        if (item) {
            EXPECT_EQ(item->boundingRect(), QRectF(0, 0, kPlanWidth, kPlanHeight));
        }
        EXPECT_EQ(document.GetBackgroundProblem().isEmpty(), c.item);
    }
}

TEST(MapDocumentTest, ProviderBySource)
{
    test_support::TempFolder folder;
    const QString path = WriteMap(folder, MapData::kSourceSvgFile, "plan.svg");
    folder.Write(QStringLiteral("maps/plan.svg"),
                 R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="10"/>)");
    MapDocument document;
    ASSERT_TRUE(document.Load(path));
    const struct
    {
        int source;
        bool provider;
        QRectF itemRect;
    } kCases[] = {
        {MapData::kSourceSvgFile, true, QRectF(0, 0, 30, 10)},
        {MapData::kSourceMapServer, true, QRectF()},
        {MapData::kSourceNone, false, QRectF()},
        {7, false, QRectF()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        document.GetSettings()->Source = c.source;
        scene_provider::IGraphicsItemProvider* provider = document.CreateProvider();
        ASSERT_EQ(provider != nullptr, c.provider);
        const std::unique_ptr<QGraphicsItem> item(provider ? provider->GetGraphicsItem() : nullptr);
        EXPECT_EQ(item ? item->boundingRect() : QRectF(), c.itemRect);
    }
}

// The scene owns the item: replacing the provider leaves it drawable.
TEST(MapDocumentTest, ItemOutlivesItsReplacedProvider)
{
    test_support::TempFolder folder;
    const QString path = WriteMap(folder, MapData::kSourceImageFile, "plan.png");
    folder.Write(QStringLiteral("maps/plan.png"), PlanPng());
    MapDocument document;
    ASSERT_TRUE(document.Load(path));
    QGraphicsScene scene;
    QGraphicsItem* first = document.CreateProvider()->GetGraphicsItem();
    scene.addItem(first);
    scene.addItem(document.CreateProvider()->GetGraphicsItem());
    const QImage image = scene_test::PaintItem(*first, QSize(kPlanWidth, kPlanHeight));
    EXPECT_TRUE(scene_test::Near(image.pixelColor(2, 2), Qt::green));
    EXPECT_EQ(scene.items().size(), 2);
}

// A plan is read only from a regular file and within the readers' limit: a
// device or a pipe under its name never ends, a larger file would be read
// whole. Each gives the message of an unreadable plan, and the map keeps its
// cameras.
TEST(MapDocumentTest, PlansThatAreNoFilesOrTooLargeAreNotRead)
{
    enum class Plan
    {
        LinkToADevice,
        Pipe,
        BeyondTheLimit
    };
    const struct
    {
        const char* name;
        int source;
        const char* filePath;
        Plan plan;
        QString reason;
    } kCases[] = {
        {"drawing linked to /dev/zero", MapData::kSourceSvgFile, "plan.svg", Plan::LinkToADevice, "не открывается"},
        {"PNG linked to /dev/zero", MapData::kSourceImageFile, "plan.png", Plan::LinkToADevice, "не открывается"},
        {"JPEG linked to /dev/zero", MapData::kSourceImageFile, "plan.jpg", Plan::LinkToADevice, "не открывается"},
        {"drawing a pipe", MapData::kSourceSvgFile, "plan.svg", Plan::Pipe, "не открывается"},
        {"PNG a pipe", MapData::kSourceImageFile, "plan.png", Plan::Pipe, "не открывается"},
        {"JPEG a pipe", MapData::kSourceImageFile, "plan.jpg", Plan::Pipe, "не открывается"},
        {"drawing beyond the limit", MapData::kSourceSvgFile, "plan.svg", Plan::BeyondTheLimit, "слишком велик"},
        {"PNG beyond the limit", MapData::kSourceImageFile, "plan.png", Plan::BeyondTheLimit, "слишком велик"},
        {"JPEG beyond the limit", MapData::kSourceImageFile, "plan.jpg", Plan::BeyondTheLimit, "слишком велик"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        const QString path = WriteMap(folder, c.source, c.filePath);
        const QString plan = folder.File(QStringLiteral("maps/") + QLatin1String(c.filePath));
        std::optional<HeldPipe> pipe;
        if (c.plan == Plan::LinkToADevice) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), plan));
        } else if (c.plan == Plan::Pipe) {
            pipe.emplace(plan);
        } else {
            // Sparse: nothing of it is written.
            QFile file(plan);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(scene_provider::detail::kReaderAllocationLimit + 1));
        }
        MapDocument document;
        ASSERT_TRUE(document.Load(path));
        scene_provider::IGraphicsItemProvider* provider = document.CreateProvider();
        const std::unique_ptr<QGraphicsItem> item(provider ? provider->GetGraphicsItem() : nullptr);
        EXPECT_TRUE(item == nullptr || item->boundingRect().isEmpty());
        EXPECT_TRUE(document.GetBackgroundProblem().contains(c.reason));
        EXPECT_TRUE(document.GetBackgroundProblem().contains(plan));
        EXPECT_EQ(document.GetSettings()->Cameras.size(), 1U);
    }
}
