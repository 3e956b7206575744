/*
 * Checks what the application setup leaves in the running QApplication: translated standard
 * buttons and the display name. The tests share one qApp, so each removes the translators it finds
 * or installs before the next runs.
 */
#include "app/application_setup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

#include <memory>

namespace {

QString ButtonText(const QMessageBox& box, QMessageBox::StandardButton button)
{
    // The ampersand marks the keyboard shortcut in a button's text, so "&Да" compares as "Да".
    return box.button(button)->text().remove(QLatin1Char('&'));
}

TEST(ApplicationSetupTest, MessageBoxButtonsSpeakRussian)
{
    // Owned here because a QTranslator takes itself out of the application when destroyed.
    std::unique_ptr<QTranslator> translator(application_setup::InstallQtTranslation(qApp));
    if (translator == nullptr)
        GTEST_SKIP() << "Qt's Russian translation is not in "
                     << QLibraryInfo::location(QLibraryInfo::TranslationsPath).toStdString()
                     << " (Debian package qttranslations5-l10n, which scripts/install-deps installs)";

    // Built after the translator is installed, as the standard buttons get their text on creation;
    // the box is never shown.
    QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("Удалить эту карту?"),
                    QMessageBox::Yes | QMessageBox::Cancel);
    EXPECT_EQ(ButtonText(box, QMessageBox::Yes), QStringLiteral("Да"));
    EXPECT_EQ(ButtonText(box, QMessageBox::Cancel), QStringLiteral("Отмена"));
}

// A message box without a title of its own is titled with the display name.
TEST(ApplicationSetupTest, TheApplicationIsShownAsQuvMap)
{
    const QString before = QCoreApplication::applicationName();
    application_setup::SetUp(qApp);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("QuvMap"));
    // The application name is global to the process, so it is put back for other tests.
    QCoreApplication::setApplicationName(before);
    for (QTranslator* translator : qApp->findChildren<QTranslator*>())
        delete translator;
}

} // namespace
