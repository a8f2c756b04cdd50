/*
 * Presents the undo stack to a Qt view as a list that is one row longer than the stack, with the
 * row texts read from the stack on demand. The observer registered in the constructor turns each
 * stack change into a model reset followed by currentRowChanged. The destructor takes that
 * observer off again through the raw pointer, so the stack has to outlive the model.
 */
#include "Workspace/UndoHistoryModel.h"

#include "Workspace/UndoStack.h"

UndoHistoryModel::UndoHistoryModel(UndoStack* stack, QObject* parent) : QAbstractListModel(parent), mStack(stack)
{
    if (mStack)
        mObserver = mStack->addObserver([this] { stackChanged(); });
}

UndoHistoryModel::~UndoHistoryModel()
{
    if (mStack)
        mStack->removeObserver(mObserver);
}

void UndoHistoryModel::setEmptyLabel(const QString& label)
{
    mEmptyLabel = label;
    emit dataChanged(index(0), index(0), {Qt::DisplayRole});
}

void UndoHistoryModel::setCleanDecoration(const QVariant& decoration)
{
    mCleanDecoration = decoration;
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

int UndoHistoryModel::currentRow() const
{
    return mStack ? mStack->index() : 0;
}

void UndoHistoryModel::setCurrentRow(int row)
{
    // Setting the row that is already current does nothing, which stops the loop when a view
    // answers currentRowChanged by setting that same row.
    if (mStack && row != mStack->index())
        mStack->setIndex(row);
}

int UndoHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (mStack ? mStack->count() : 0) + 1;
}

QVariant UndoHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    // Row 3 shows the text of command(2). Without a stack rowCount() is 1, so a row above 0
    // implies that mStack is set.
    if (role == Qt::DisplayRole)
        return row == 0 ? mEmptyLabel : mStack->command(row - 1)->text();
    if (role == Qt::DecorationRole && mStack && row == mStack->cleanIndex())
        return mCleanDecoration;
    return QVariant();
}

void UndoHistoryModel::stackChanged()
{
    // A push can drop undone rows and merge into the top: the rows are
    // read again whole.
    beginResetModel();
    endResetModel();
    emit currentRowChanged(currentRow());
}
