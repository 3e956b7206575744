#include "camera_windows/window_companion.h"

#include <QDialog>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(WindowCompanionTest, TheCompanionGoesAndComesBackWithItsOwnerOnly)
{
    QWidget owner;
    owner.setGeometry(100, 100, 400, 300);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    auto* companion = new QDialog(&owner);
    companion->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    new WindowCompanion(&owner, companion);
    companion->show();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        owner.hide();
        EXPECT_FALSE(companion->isVisible()) << "left alone on the desktop";
        // Iconified with its owner's group before the owner was withdrawn.
        companion->setWindowState(Qt::WindowMinimized);
        owner.show();
        EXPECT_TRUE(companion->isVisible());
        EXPECT_FALSE(companion->isMinimized()) << "back iconified";
    }
    // Other windows shown and hidden are no owner of it.
    QWidget stranger;
    stranger.show();
    stranger.hide();
    EXPECT_TRUE(companion->isVisible());
}

} // namespace
