#pragma once
// The "Edit" menu of the main window: undo and redo over the document's
// undo stack, and the "Select" submenu of the selection tools. Undo and
// Redo are enabled while the stack can move; while a step runs (a command
// may wait on workers with the event loop running) neither they nor the
// history view can start another.
#include <QPointer>

#include "Interface/Menu.h"

class QAbstractItemView;
class QToolBar;
class UndoStack;

class EditMenu : public Menu {
    Q_OBJECT
public:
    explicit EditMenu(QWidget* parent = nullptr);
    ~EditMenu() override;

    // Its tool bar, "EditToolBar"; called once by the main window.
    QToolBar* createToolBar();
    // Binds Undo and Redo to the stack (not owned, outlives the menu). A
    // click on a row of the history view, when given, moves the stack to
    // it; moving its current row alone no longer does. Called once.
    void connectUndoStack(UndoStack* stack, QAbstractItemView* historyView);

    QAction* undoAction() const { return mUndo; }
    QAction* redoAction() const { return mRedo; }
    QMenu* selectMenu() const { return mSelectMenu; }

private:
    // Runs one move of the stack (the function, else to the index) with
    // the entries and the view disabled.
    void step(void (*move)(UndoStack&), int index = 0);
    void updateUndoRedo();

    QAction* mUndo;
    QAction* mRedo;
    QMenu* mSelectMenu;
    QAction* mPointSelection;
    QAction* mPolySelection;
    QAction* mDelete;
    QAction* mSelectAll;
    QAction* mInvert;
    QAction* mByColor;
    QAction* mByPlane;
    QAction* mByTriangle;
    QAction* mNewViaCopy;
    QAction* mNewViaCut;
    UndoStack* mStack = nullptr;
    QPointer<QAbstractItemView> mHistoryView;
    int mObserver = -1;
    bool mStepping = false;
};
