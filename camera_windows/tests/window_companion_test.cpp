#include "camera_windows/window_companion.h"

#include <QCoreApplication>
#include <QDialog>
#include <QSignalSpy>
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

    // The owner comes back with the keyboard, then without it (while the
    // operator types elsewhere).
    for (const bool withoutKeyboard : {false, true}) {
        SCOPED_TRACE(withoutKeyboard);
        owner.hide();
        EXPECT_FALSE(companion->isVisible()) << "left alone on the desktop";
        // Iconified with its owner's group before the owner was withdrawn.
        companion->setWindowState(Qt::WindowMinimized);
        owner.setAttribute(Qt::WA_ShowWithoutActivating, withoutKeyboard);
        owner.show();
        EXPECT_TRUE(companion->isVisible());
        EXPECT_FALSE(companion->isMinimized()) << "back iconified";
        EXPECT_EQ(companion->testAttribute(Qt::WA_ShowWithoutActivating), withoutKeyboard);
    }
    // Other windows shown and hidden are no owner of it.
    QWidget stranger;
    stranger.show();
    stranger.hide();
    EXPECT_TRUE(companion->isVisible());
}

// Told whenever the window manager iconifies the companion with its owner
// still shown, whatever comes to the owner after: a window manager may take
// the owner next, in a batch of events of its own.
TEST(WindowCompanionTest, TellsWhenTheCompanionIsIconifiedWithItsOwnerShown)
{
    struct Case
    {
        const char* name;
        bool ownerShown;
        int told;
    };
    const Case cases[] = {
        {"owner shown", true, 1},
        {"owner withdrawn", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        auto* companion = new QDialog(&owner);
        companion->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        const QSignalSpy told(new WindowCompanion(&owner, companion), &WindowCompanion::Iconified);
        companion->show();
        if (!c.ownerShown)
            owner.hide();
        companion->setWindowState(Qt::WindowMinimized);
        EXPECT_EQ(told.count(), c.told);
    }
}

} // namespace
