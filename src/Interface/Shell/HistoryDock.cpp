/*
 * Shows the undo stack as a list and keeps the list's selection and the stack's position in step.
 * A change in the model moves the selection through selectCurrent, and a change of the selected
 * row goes back to the model as the new current row.
 */
#include "Interface/Shell/HistoryDock.h"

#include <QIcon>
#include <QItemSelectionModel>
#include <QListView>

#include "Workspace/UndoHistoryModel.h"

HistoryDock::HistoryDock(UndoStack* stack, QWidget* parent) : QDockWidget(parent)
{
    mModel = new UndoHistoryModel(stack, this);
    mModel->setEmptyLabel(tr("Begin"));
    mModel->setCleanDecoration(QIcon(":/Icons/EmptyHistory.png"));
    mView = new QListView(this);
    mView->setModel(mModel);
    mView->setSelectionMode(QAbstractItemView::SingleSelection);
    setObjectName("HistoryDock");
    setWindowTitle(tr("History"));
    setWidget(mView);
    // Selected before the connections below are made, so setting up the list does not send a row
    // back to the model. The selection model exists only since setModel.
    selectCurrent();
    connect(mModel, &UndoHistoryModel::currentRowChanged, this, [this] { selectCurrent(); });
    connect(mView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The current index becomes invalid when the list is reset, and that must not move
                // the history.
                if (current.isValid())
                    mModel->setCurrentRow(current.row());
            });
}

// The comparison ends the circle between the two connections: once the view already stands on the
// model's row, nothing more is set.
void HistoryDock::selectCurrent()
{
    const QModelIndex current = mModel->index(mModel->currentRow());
    if (mView->selectionModel()->currentIndex() != current)
        mView->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
}
