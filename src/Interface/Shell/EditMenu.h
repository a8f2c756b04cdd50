#pragma once
// The "Edit" menu of the main window: undo and redo over the document's
// undo stack, and the "Select" submenu of the selection tools. Undo and
// Redo are enabled while the stack can move; while a step runs (a command
// may wait on workers with the event loop running) neither they nor the
// history view can start another.
#include <QPointer>

#include "Interface/Shell/Menu.h"

class QAbstractItemView;
class QToolBar;
class SelectionManager;
class UndoStack;
class WorkspaceDocument;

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

    // The selection that New Object Via Copy and Via Cut use, and the
    // document they push their commands on (neither owned, both outlive
    // the menu). Called once.
    void connectSelection(SelectionManager* selection, WorkspaceDocument* document);
    // A new element from the current selection's items, pushed as one
    // command; a cut also removes them from their element. A multiple
    // selection asks which element's selection to use.
    void newObjectFromSelection(bool copy);

    QAction* undoAction() const { return mUndo; }
    QAction* newViaCopyAction() const { return mNewViaCopy; }
    QAction* newViaCutAction() const { return mNewViaCut; }
    QAction* redoAction() const { return mRedo; }
    QMenu* selectMenu() const { return mSelectMenu; }

private slots:
    void newViaCopyActionTriggered() { newObjectFromSelection(true); }
    void newViaCutActionTriggered() { newObjectFromSelection(false); }
    void selectionChanged();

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
    SelectionManager* mSelection = nullptr;
    WorkspaceDocument* mDocument = nullptr;
    int mSelectionObserver = -1;
    QPointer<QAbstractItemView> mHistoryView;
    int mObserver = -1;
    bool mStepping = false;
};
