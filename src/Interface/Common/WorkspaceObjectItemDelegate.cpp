/*
 * Lets a cell of an item view be edited by picking a workspace element from a combo box.
 * createEditor fills the box from the index, setEditorData selects the current entry, and
 * setModelData writes the choice back. The delegate keeps no state between these calls.
 */
#include "Interface/Common/WorkspaceObjectItemDelegate.h"

#include <QComboBox>
#include <QIcon>

#include "Workspace/WorkspaceObject.h"

WorkspaceObjectItemDelegate::WorkspaceObjectItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* WorkspaceObjectItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                                   const QModelIndex& index) const
{
    auto* combo = new QComboBox(parent);
    combo->setFrame(false);
    const QVariant choices = index.data(WorkspaceObjectListRole);
    // A missing value or one of another type gives an empty list, and so a combo box without
    // entries.
    const WorkspaceObjectList list =
        choices.canConvert<WorkspaceObjectList>() ? choices.value<WorkspaceObjectList>() : WorkspaceObjectList();
    // The variant becomes the entry's Qt::UserRole data, which setModelData reads back.
    for (const WorkspaceObject& element : list)
        combo->insertItem(combo->count(), QIcon(), element.displayName(), element.toVariant());
    return combo;
}

void WorkspaceObjectItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setCurrentText(index.data(Qt::DisplayRole).toString());
}

void WorkspaceObjectItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                               const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentData(Qt::UserRole), Qt::UserRole);
}

void WorkspaceObjectItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                       const QModelIndex& /*index*/) const
{
    editor->setGeometry(option.rect);
}
