// Map backgrounds as a map file hands them over, through the map's loading:
// the first byte picks the map (a drawing, a JPEG picture or another raster),
// the rest is the background file it names.
#include "map_scene/map_document.h"

#include <QFile>
#include <QGraphicsItem>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

struct MapBackground
{
    const char* source;
    const char* file;
};

// A PNG name goes through Qt's readers, which go by the content.
constexpr MapBackground kBackgrounds[] = {
    {"svgfile", "plan.svg"},
    {"imagefile", "plan.jpg"},
    {"imagefile", "plan.png"},
};

const QTemporaryDir& Folder()
{
    static const QTemporaryDir folder;
    return folder;
}

QString MapPath(const MapBackground& background)
{
    return Folder().filePath(QString::fromLatin1(background.file) + QLatin1String(".xml"));
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

void WriteMap(const MapBackground& background)
{
    Write(MapPath(background), QByteArray("<QuvMap Version=\"1\"><Map Source=\"") + background.source
                                   + "\"><File Path=\"" + background.file + "\"/></Map></QuvMap>");
}

} // namespace

// fontconfig, loaded with the first painter, leaves parts of its
// configuration unreachable; only whole stacks would tell them by Qt's frames.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_map_background";
    static char* argv[] = {name, nullptr};
    // Never deleted: Qt 5.15's offscreen platform leaks its screen when the
    // application goes, and the pixmaps need one to the end.
    static const QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
    // Every unreadable input is traced; the traces would drown the fuzzer's output.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    for (const MapBackground& background : kBackgrounds)
        WriteMap(background);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const MapBackground& background = kBackgrounds[data[0] % std::size(kBackgrounds)];
    Write(Folder().filePath(QString::fromLatin1(background.file)),
          QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1)));

    MapDocument map;
    if (!map.Load(MapPath(background)))
        std::abort();
    // The item belongs to whoever shows it, here to no scene.
    if (scene_provider::IGraphicsItemProvider* provider = map.CreateProvider())
        delete provider->GetGraphicsItem();
    return 0;
}
