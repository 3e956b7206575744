#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Qt's messages while it lives, each as "category: text", with the filter
// rules it was given (as QT_LOGGING_RULES would give them); the former
// handler and rules come back at its end. GUI thread tests only.
class CapturedMessages
{
public:
    explicit CapturedMessages(const QString& rules = QString())
        : former_(qInstallMessageHandler(&CapturedMessages::Record))
    {
        current_ = this;
        QLoggingCategory::setFilterRules(rules);
    }
    ~CapturedMessages()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(former_);
        current_ = nullptr;
    }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    const QStringList& Messages() const { return messages_; }

private:
    static void Record(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (current_ != nullptr)
            current_->messages_ << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
    }

    static inline CapturedMessages* current_ = nullptr;
    QtMessageHandler former_;
    QStringList messages_;
};
