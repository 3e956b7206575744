#include "app/application_setup.h"
#include "app/controller.h"
#include "app/exit_signal_notifier.h"
#include "app/quv_map_qt.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application_setup::SetUp(&application);
    auto window = std::make_unique<QuvMapQt>();
    auto appController = std::make_unique<controller::Controller>(window.get(), window->GetSceneView());
    ExitSignalNotifier exitSignals(window.get());
    window->showMaximized();
    const int result = QApplication::exec();
    // Nothing reads the signals any more: a second one ends the program.
    exitSignals.StopCatching();
    // Whoever sent the signal (a log-out) is not there to close a message box.
    if (exitSignals.Received())
        appController->SetUnsavedReporter(&controller::Controller::TraceUnsaved);
    appController.reset();
    window.reset();
    return result;
}
