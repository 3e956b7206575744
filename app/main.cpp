#include "app/exit_signal_notifier.h"
#include "app/quv_map_qt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QuvMapQt window;
    ExitSignalNotifier exitSignals(&window);
    window.showMaximized();
    return QApplication::exec();
}
