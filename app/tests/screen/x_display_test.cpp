#include "app/tests/screen/x_display.h"

#include <QStandardPaths>
#include <QTemporaryDir>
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

// A picture of changing colours on the root window: every pixel of an area
// read straight from the server is the import grab's.
TEST(XDisplayTest, AnAreaReadFromTheServerIsThatAreaOfTheGrab)
{
    if (!XDisplay::MissingTools().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("display")).isEmpty())
        GTEST_SKIP() << "no Xvfb or ImageMagick here (scripts/install-deps installs them)";
    const XDisplay display(320, 240);
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("root.png"));
    ASSERT_TRUE(picture.save(file));
    display.Tool(QStringLiteral("display"), {QStringLiteral("-window"), QStringLiteral("root"), file});

    const QImage screen = display.Grab();
    ASSERT_EQ(screen, picture) << "the root window does not show the picture";
    for (const QRect& area : {QRect(0, 0, 320, 240), QRect(13, 7, 101, 50), QRect(300, 200, 100, 100)}) {
        SCOPED_TRACE(area.x());
        EXPECT_EQ(display.GrabArea(area), screen.copy(area & screen.rect()));
    }
}

} // namespace
