#include "foundation/xml_file.h"

#include "foundation/local_codepage.h"
#include "foundation/trace.h"
#include "foundation/xml_nesting.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace xml_file {

namespace {

// TinyXML's parser recurses once per nesting level (a deep file overflows the
// stack) and slows down with the square of the depth. Our files are a few
// levels deep and a few kilobytes long.
constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;
constexpr int kMaxDepth = 256;

constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr int kUtf8ByteOrderMarkLength = sizeof(kUtf8ByteOrderMark) - 1;

void TraceRefusal(const QString& path, const QString& reason)
{
    qCDebug(quvmapTrace).noquote() << QStringLiteral("SettingsManager: %1 is not read: %2").arg(path, reason);
}

// An editor that re-saved the file as UTF-8 put a byte-order mark first; its
// texts become the record bytes. Files without the mark are taken as they stand.
QByteArray RecordBytes(const QByteArray& bytes)
{
    if (!bytes.startsWith(kUtf8ByteOrderMark))
        return bytes;
    return QByteArray::fromStdString(
        local_codepage::FromQString(QString::fromUtf8(bytes.mid(kUtf8ByteOrderMarkLength))));
}

bool Parse(const QString& path, TiXmlDocument& document)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() > kMaxFileBytes) {
        TraceRefusal(path, QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes));
        return false;
    }
    const QByteArray bytes = RecordBytes(file.readAll());
    if (file.error() != QFile::NoError)
        return false;
    if (xml_nesting::Depth(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) > kMaxDepth) {
        TraceRefusal(path, QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth));
        return false;
    }
    document.Parse(bytes.constData(), nullptr, TIXML_ENCODING_LEGACY);
    return !document.Error();
}

} // namespace

const TiXmlElement* LoadRoot(const QString& path, TiXmlDocument& document)
{
    if (path.isEmpty())
        return nullptr;
    const bool loaded = Parse(path, document);
    qCDebug(quvmapTrace).noquote() << QStringLiteral("SettingsManager::ReadSettings load result ")
                                          + (loaded ? "true" : "false");
    return loaded ? document.RootElement() : nullptr;
}

SaveResult Save(const TiXmlDocument& document, const QString& path)
{
    TiXmlPrinter printer;
    document.Accept(&printer);
    QSaveFile file(path);
    const qint64 size = static_cast<qint64>(printer.Size());
    if (!file.open(QIODevice::WriteOnly))
        return SaveResult::OfFailedFile(file, path, size);
    // QSaveFile buffers the bytes and its commit does not notice a failed final
    // flush (disk full): it would rename a cut file over the old one.
    if (file.write(printer.CStr(), size) != size || !file.flush()) {
        const SaveResult failed = SaveResult::OfFailedFile(file, path, size);
        file.cancelWriting();
        return failed;
    }
    if (!file.commit())
        return SaveResult::OfFailedFile(file, path, size);
    return {};
}

void AddDeclaration(TiXmlDocument& document)
{
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
}

} // namespace xml_file
