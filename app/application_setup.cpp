#include "app/application_setup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace application_setup {

namespace {

const char* const kQtTranslation = "qtbase";

} // namespace

// Set as the application's name, not only its display name: a display name is
// appended to every window title on X11 (" — QuvMap"), while the name serves
// as the display name and as the title of a window that has none.
const char* const kApplicationName = "QuvMap";

void SetUp(QCoreApplication* application)
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    InstallQtTranslation(application);
}

QTranslator* InstallQtTranslation(QCoreApplication* application)
{
    auto translator = std::make_unique<QTranslator>();
    const bool loaded
        = translator->load(QLocale(QLocale::Russian, QLocale::Russia), QString::fromLatin1(kQtTranslation),
                           QStringLiteral("_"), QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    if (!loaded || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    translator->setParent(application);
    return translator.release();
}

} // namespace application_setup
