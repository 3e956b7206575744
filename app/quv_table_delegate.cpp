/*
 * Builds the table's cell editors and decides whether their content goes back to the model at all;
 * masking goes by column, the write-back by a comparison with the edit role.
 */
#include "app/quv_table_delegate.h"

#include "app/quv_table_model.h"

#include <QLineEdit>
#include <QMetaProperty>

QWidget* QuvTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* lineEdit = qobject_cast<QLineEdit*>(editor);
    if (lineEdit != nullptr && index.column() == QuvTableModel::kColumnPassword)
        lineEdit->setEchoMode(QLineEdit::Password);
    return editor;
}

void QuvTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The user property is the editor's main value, such as the text of a QLineEdit; the
    // password's edit role is an empty string, so an untouched password editor compares equal.
    const QMetaProperty value = editor->metaObject()->userProperty();
    if (value.isValid() && value.read(editor) == index.data(Qt::EditRole))
        return;
    QStyledItemDelegate::setModelData(editor, model, index);
}
