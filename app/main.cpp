#include "app/quv_map_qt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QuvMapQt window;
    window.showMaximized();
    return QApplication::exec();
}
