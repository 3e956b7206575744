#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>

// The grabs a screen test read, in the order taken and under the names the
// test gave them, so that a failure shows its sequence. Each is kept as the
// PNG bytes the grab gave, which costs no encoding; past the budget the
// oldest go, the latest being the ones a failure is read from.
class ShotLog
{
public:
    static constexpr std::int64_t kDefaultBudget = std::int64_t {128} * 1024 * 1024;

    explicit ShotLog(std::int64_t budgetBytes = kDefaultBudget);

    void Keep(const QString& name, const QByteArray& png);
    // Writes every kept grab into folder as "NNN-name.png", NNN its place
    // among all the grabs taken; the files' names, in that order.
    QStringList SaveTo(const QString& folder) const;

private:
    struct Shot
    {
        int Number = 0;
        QString Name;
        QByteArray Png;
    };

    std::int64_t budget_;
    std::int64_t kept_ = 0;
    int taken_ = 0;
    std::deque<Shot> shots_;
};
