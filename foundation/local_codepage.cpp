#include "foundation/local_codepage.h"

#include <QTextCodec>

namespace local_codepage {

namespace {

QTextCodec* Codec()
{
    static QTextCodec* const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

} // namespace

std::string FromQString(const QString& text)
{
    return Codec()->fromUnicode(text).toStdString();
}

QString ToQString(const std::string& bytes)
{
    return Codec()->toUnicode(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace local_codepage
