#include "map_scene/detail/drawing_filter.h"

#include "map_scene/detail/decoded_size.h"
#include "map_scene/detail/drawing_format.h"
#include "map_scene/detail/reader_allocation_limit.h"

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
// decodes it reads as a picture of whatever size the header claims, or as a
// drawing, which it would read without this filter. Like a raster plan, the
// picture's size comes from its header before anything is decoded, and a
// reader that cannot tell the size is not trusted to read.
bool DrawnWithinLimits(const QStringRef& href)
{
    const QLatin1String kBase64("base64,");
    const QStringRef address = href.trimmed();
    if (!address.startsWith(QLatin1String("data:")))
        return false;
    const int start = address.lastIndexOf(kBase64);
    if (start < 0)
        return true;
    QByteArray carried = QByteArray::fromBase64(address.mid(start + kBase64.size()).toLatin1());
    QBuffer buffer(&carried);
    QImageReader reader(&buffer);
    return !IsDrawing(reader) && WithinReaderAllocationLimit(DecodedSize(reader, carried));
}

bool DrawnWithinLimits(const QXmlStreamAttributes& attributes)
{
    for (const QXmlStreamAttribute& attribute : attributes)
        if (IsNamed(attribute.qualifiedName(), QLatin1String("href")) && !DrawnWithinLimits(attribute.value()))
            return false;
    return true;
}

} // namespace

std::optional<QByteArray> FilterDrawing(const QByteArray& drawing, int& dropped)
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
        if (reader.isProcessingInstruction()) {
            ++dropped;
            continue;
        }
        // What the document type declares is resolved here; written back, the
        // processing instructions inside it would reach the renderer. A
        // reference it leaves to an outside definition the renderer draws as
        // nothing, and without the document type would refuse the drawing for.
        if (reader.isDTD() || reader.isEntityReference())
            continue;
        if (reader.isStartElement() && IsNamed(reader.qualifiedName(), QLatin1String("image"))
            && !DrawnWithinLimits(reader.attributes())) {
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
