#pragma once
// The undo history: a list of the document's commands, the current state
// selected; choosing a row undoes or redoes to it (the Edit menu narrows
// that to a click, EditMenu::connectUndoStack).
#include <QDockWidget>

class QListView;
class UndoHistoryModel;
class UndoStack;

class HistoryDock : public QDockWidget {
    Q_OBJECT
public:
    HistoryDock(UndoStack* stack, QWidget* parent = nullptr);

    QListView* undoView() const { return mView; }
    UndoHistoryModel* history() const { return mModel; }

private:
    void selectCurrent();

    UndoHistoryModel* mModel;
    QListView* mView;
};
