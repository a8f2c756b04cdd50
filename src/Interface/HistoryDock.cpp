/*
 * Wraps a QUndoView of the given stack as the dock's content; the view follows the stack by
 * itself.
 */
#include "Interface/HistoryDock.h"

#include <QIcon>
#include <QUndoView>

HistoryDock::HistoryDock(QUndoStack* stack, QWidget* parent) : QDockWidget(parent)
{
    mView = new QUndoView(stack, this);
    mView->setEmptyLabel(tr("Begin"));
    mView->setCleanIcon(QIcon(":/Icons/EmptyHistory.png"));
    setObjectName("HistoryDock");
    setWindowTitle(tr("History"));
    setWidget(mView);
}
