#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

// Collects Qt's "QObject::connect" warnings while it lives: a string-form
// connection to a misspelt signal or slot fails only with such a warning.
// One at a time.
class ConnectWarningGuard
{
public:
    ConnectWarningGuard()
    {
        Warnings().clear();
        previous_ = qInstallMessageHandler(&ConnectWarningGuard::Handler);
        Chained() = previous_;
    }
    ~ConnectWarningGuard() { qInstallMessageHandler(previous_); }
    ConnectWarningGuard(const ConnectWarningGuard&) = delete;
    ConnectWarningGuard& operator=(const ConnectWarningGuard&) = delete;

    QStringList Seen() const
    {
        std::lock_guard<std::mutex> lock(Mutex()); // the warnings list
        return Warnings();
    }

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QLatin1String("QObject::connect"))) {
            std::lock_guard<std::mutex> lock(Mutex()); // the warnings list
            Warnings().append(message);
        }
        if (Chained() != nullptr)
            Chained()(type, context, message);
    }
    // A leaf lock guarding the warnings list.
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static QStringList& Warnings()
    {
        static QStringList warnings;
        return warnings;
    }
    static QtMessageHandler& Chained()
    {
        static QtMessageHandler chained = nullptr;
        return chained;
    }

    QtMessageHandler previous_ = nullptr;
};
