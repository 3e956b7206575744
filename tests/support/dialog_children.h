#pragma once

#include <QDialog>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// A dialog's widget by its object name, as a form names it; a missing one
// fails the test where it is asked for.
template <typename Widget = QWidget>
Widget* Child(const QDialog& dialog, const char* name)
{
    auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

inline void Click(const QDialog& dialog, const char* button)
{
    QTest::mouseClick(Child(dialog, button), Qt::LeftButton);
}
