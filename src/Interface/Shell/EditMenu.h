#pragma once
// The "Edit" menu of the main window: undo and redo over the document's
// undo stack, and the "Select" submenu of the selection tools. Undo and
// Redo are enabled while the stack can move; while a step runs (a command
// may wait on workers with the event loop running) neither they nor the
// history view can start another.
#include <memory>

#include <QPointer>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Shell/Menu.h"
#include "Interface/Common/SelectionToolContext.h"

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
    // The 3-D view's side of the selection tools: the modes, Select All
    // and the selection dialogs work once it is given (the services open
    // the dialogs). Called when the view exists.
    void connectView(const SelectionToolContext& context, const InterfaceServices& services);
    const SelectionToolContext& toolContext() const { return mTools; }

    // A new element from the current selection's items, pushed as one
    // command; a cut also removes them from their element. A multiple
    // selection asks which element's selection to use. The 3-D view then
    // shows the new element alone; Undo shows its source alone, Redo the
    // new element again.
    void newObjectFromSelection(bool copy);

    QAction* undoAction() const { return mUndo; }
    QAction* newViaCopyAction() const { return mNewViaCopy; }
    QAction* newViaCutAction() const { return mNewViaCut; }
    QAction* redoAction() const { return mRedo; }
    QMenu* selectMenu() const { return mSelectMenu; }
    QAction* pointSelectionAction() const { return mPointSelection; }
    QAction* polySelectionAction() const { return mPolySelection; }
    QAction* deleteAction() const { return mDelete; }
    QAction* selectAllAction() const { return mSelectAll; }
    QAction* invertAction() const { return mInvert; }
    QAction* byColorAction() const { return mByColor; }
    QAction* byPlaneAction() const { return mByPlane; }
    QAction* byTriangleAction() const { return mByTriangle; }

public slots:
    // Enabling by content: the modes, Select All and Invert with any
    // cloud or mesh, By colour with a dense cloud, By plane and By
    // triangle with a dense cloud or a mesh; then selectionChanged.
    void workspaceChanged(bool changedSinceSave = true);
    // Delete and the new-object entries with something selected while the
    // mesh volume is not shown.
    void selectionChanged();

private slots:
    void newViaCopyActionTriggered() { newObjectFromSelection(true); }
    void newViaCutActionTriggered() { newObjectFromSelection(false); }
    void toggleRubberBandState();
    void polySelectionActionTriggered();
    void selectAllActionTriggered();
    void invertSelectionActionTriggered();
    void deleteSelectionActionTriggered();
    void selectByColorActionTriggered();
    void selectByTriangleActionTriggered();
    void selectByPlaneTriggered();
    // The selection edits wait while the mesh volumes are shown.
    void displayOptionsChanged();
    void meshVolumeEnabledChanged(bool enabled);

private:
    // Why the selection edits wait: the mesh volume shown; empty otherwise.
    QString meshVolumeReason() const;
    // Runs one move of the stack (the function, else to the index) with
    // the entries and the view disabled.
    void step(void (*move)(UndoStack&), int index = 0);
    // What the view shows after a move of the stack from one index to
    // another through new-object commands.
    void showSteppedNewObject(int from, int to);
    // The elements an import hid, shown again when the move undid it (and
    // hidden again when it redid it).
    void showSteppedImports(int from, int to);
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
    SelectionToolContext mTools;
    std::unique_ptr<InterfaceServices> mServices;
    QPointer<QAbstractItemView> mHistoryView;
    int mObserver = -1;
    bool mStepping = false;
    bool mMeshVolumeShown = false;
};
