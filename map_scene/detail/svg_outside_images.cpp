#include "map_scene/detail/svg_outside_images.h"

#include "map_scene/detail/drawing_format.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace scene_provider::detail {

namespace {

// Without namespace processing names keep their prefixes ("svg:image",
// "xlink:href"), and the drawing is written back as it was read.
bool IsNamed(QStringView qualified, QLatin1String local)
{
    return qualified == local || qualified.endsWith(QLatin1Char(':') + local);
}

// Qt's renderer decodes an address that starts with "data", in these
// letters, from its last "base64,"; any other it reads as a file. What it
// decodes may be a drawing, which it would read without this filter.
bool ReachesOtherFiles(const QStringRef& href)
{
    const QLatin1String kBase64("base64,");
    const QStringRef address = href.trimmed();
    if (!address.startsWith(QLatin1String("data:")))
        return true;
    const int start = address.lastIndexOf(kBase64);
    if (start < 0)
        return false;
    QByteArray carried = QByteArray::fromBase64(address.mid(start + kBase64.size()).toLatin1());
    QBuffer buffer(&carried);
    QImageReader reader(&buffer);
    return IsDrawing(reader);
}

bool NamesAnotherFile(const QXmlStreamAttributes& attributes)
{
    for (const QXmlStreamAttribute& attribute : attributes)
        if (IsNamed(attribute.qualifiedName(), QLatin1String("href")) && ReachesOtherFiles(attribute.value()))
            return true;
    return false;
}

} // namespace

std::optional<QByteArray> WithoutOutsideImages(const QByteArray& drawing, int& dropped)
{
    dropped = 0;
    QXmlStreamReader reader(drawing);
    reader.setNamespaceProcessing(false);
    QByteArray written;
    QXmlStreamWriter writer(&written);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            break;
        if (reader.isStartElement() && IsNamed(reader.qualifiedName(), QLatin1String("image"))
            && NamesAnotherFile(reader.attributes())) {
            reader.skipCurrentElement();
            ++dropped;
            continue;
        }
        writer.writeCurrentToken(reader);
    }
    if (reader.hasError())
        return std::nullopt;
    return written;
}

} // namespace scene_provider::detail
