#include "foundation/xml_file.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace xml_file {

namespace {

bool Parse(const QString& path, TiXmlDocument& document)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        return false;
    document.Parse(bytes.constData(), nullptr, TIXML_ENCODING_LEGACY);
    return !document.Error();
}

} // namespace

bool Load(const QString& path, TiXmlDocument& document)
{
    const bool loaded = Parse(path, document);
    qDebug().noquote() << QStringLiteral("SettingsManager::ReadSettings load result ") + (loaded ? "true" : "false");
    return loaded;
}

bool Save(const TiXmlDocument& document, const QString& path)
{
    TiXmlPrinter printer;
    document.Accept(&printer);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 size = static_cast<qint64>(printer.Size());
    // QSaveFile buffers the bytes and its commit does not notice a failed final
    // flush (disk full): it would rename a cut file over the old one.
    if (file.write(printer.CStr(), size) != size || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void AddDeclaration(TiXmlDocument& document)
{
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
}

} // namespace xml_file
