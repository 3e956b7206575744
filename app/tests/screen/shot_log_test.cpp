#include "app/tests/screen/shot_log.h"

#include "tests/support/temp_folder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(ShotLogTest, SavesEveryGrabInTheOrderTakenUnderItsName)
{
    ShotLog log;
    log.Keep(QStringLiteral("map"), "first");
    log.Keep(QStringLiteral("archive-after"), "second");
    log.Keep(QStringLiteral("archive-after"), "third");
    const test_support::TempFolder folder;
    const QStringList expected {QStringLiteral("001-map.png"), QStringLiteral("002-archive-after.png"),
                                QStringLiteral("003-archive-after.png")};
    EXPECT_EQ(log.SaveTo(folder.Path()), expected);
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(test_support::TempFolder::Read(folder.File(expected[2])), "third");
}

// The newest grabs are the ones a failure is read from; the numbers show the gap.
TEST(ShotLogTest, PastItsBudgetTheOldestGrabsGo)
{
    ShotLog log(8);
    log.Keep(QStringLiteral("a"), "1234");
    log.Keep(QStringLiteral("b"), "1234");
    log.Keep(QStringLiteral("c"), "1234");
    const test_support::TempFolder folder;
    EXPECT_EQ(log.SaveTo(folder.Path()), (QStringList {QStringLiteral("002-b.png"), QStringLiteral("003-c.png")}));
    // A grab larger than the whole budget is kept alone.
    log.Keep(QStringLiteral("d"), "123456789");
    const test_support::TempFolder other;
    EXPECT_EQ(log.SaveTo(other.Path()), QStringList {QStringLiteral("004-d.png")});
}

} // namespace
