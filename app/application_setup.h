#pragma once

class QCoreApplication;
class QTranslator;

// What the program sets on its application object before the first window.
namespace application_setup {

extern const char* const kApplicationName;

// Names the application, so message boxes without a title of their own read
// "QuvMap", and installs Qt's Russian texts.
void SetUp(QCoreApplication* application);

// Qt's own Russian texts for its standard dialogs and buttons, from the
// system's translations folder; the program's texts are Russian whatever the
// locale. The installed translator belongs to the application; null where
// the system has no such translation, and Qt's English texts stay.
QTranslator* InstallQtTranslation(QCoreApplication* application);

} // namespace application_setup
