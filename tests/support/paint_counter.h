#pragma once

#include <QEvent>
#include <QObject>

// Counts the paints of the widgets it is installed on as an event filter.
class PaintCounter : public QObject
{
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        Paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};
