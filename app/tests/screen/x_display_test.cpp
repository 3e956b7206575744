#include "app/tests/screen/x_display.h"

#include <QStandardPaths>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A server resets when its last client leaves and drops whoever connects
// meanwhile; a reset also clears the root window's properties, which is how
// this test sees one. The test's tools are each the only client.
TEST(XDisplayTest, NeverResetsWhenItsLastClientLeaves)
{
    if (!XDisplay::MissingTools().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "no Xvfb or xprop here (scripts/install-deps installs them)";
    const XDisplay display(320, 240);
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
    display.Tool(QStringLiteral("xprop"),
                 {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("QUVMAP_MARK"), QStringLiteral("8s"),
                  QStringLiteral("-set"), QStringLiteral("QUVMAP_MARK"), QStringLiteral("kept")});
    EXPECT_THAT(
        display.Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("QUVMAP_MARK")}).toStdString(),
        testing::HasSubstr("\"kept\""));
}

} // namespace
