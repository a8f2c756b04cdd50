#pragma once
// The "History" dock: the undo history of the project, one row per command
// after the first row, "Begin" (the state before any command).
#include <QDockWidget>

class QUndoStack;
class QUndoView;

class HistoryDock : public QDockWidget {
    Q_OBJECT
public:
    HistoryDock(QUndoStack* stack, QWidget* parent = nullptr);

    QUndoView* undoView() const { return mView; }

private:
    QUndoView* mView;
};
