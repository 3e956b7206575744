#include "map_scene/detail/svg_outside_images.h"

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

bool NamesAnotherFile(const QXmlStreamAttributes& attributes)
{
    for (const QXmlStreamAttribute& attribute : attributes)
        if (IsNamed(attribute.qualifiedName(), QLatin1String("href"))
            && !attribute.value().trimmed().startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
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
