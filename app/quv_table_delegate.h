#pragma once

#include <QStyledItemDelegate>

// The editors of the server table: the password is typed masked, and an
// editor closed without a change writes nothing, so leaving a cell never
// replaces a kept password by the empty text its editor opened with.
class QuvTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
