#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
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

// The named widgets in the order the Tab key visits them, from the first.
inline QStringList TabOrder(const QDialog& dialog, const QStringList& names)
{
    QStringList order;
    const QWidget* first = Child(dialog, names.front().toLatin1().constData());
    const QWidget* widget = first;
    do {
        if (names.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != first);
    return order;
}

inline void Click(const QDialog& dialog, const char* button)
{
    QTest::mouseClick(Child(dialog, button), Qt::LeftButton);
}
