#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (log-out, Ctrl+C in a terminal) close the window
// as its close button does, so the shut-down runs and the files are written.
// The handler only writes the signal's number into a socket pair; the event
// loop reads it. Once the loop has returned nothing would read it, so the
// owner stops catching then and a second signal ends the program. One at a
// time in the process; GUI thread.
class ExitSignalNotifier : public QObject
{
    Q_OBJECT

public:
    explicit ExitSignalNotifier(QWidget* window);
    ~ExitSignalNotifier() override;
    ExitSignalNotifier(const ExitSignalNotifier&) = delete;
    ExitSignalNotifier& operator=(const ExitSignalNotifier&) = delete;

    static const std::array<int, 3> kSignals;

    // The signals get their default handling back; the destructor does it too.
    void StopCatching();
    // A signal asked for the quit: no one may be there to answer a dialog.
    bool Received() const { return received_; }

signals:
    void SignalReceived(int signal);

private slots:
    void SlotReadSignal();

private:
    static void Handler(int signal);

    QPointer<QWidget> window_;
    QSocketNotifier* notifier_ = nullptr;
    bool received_ = false;
};
