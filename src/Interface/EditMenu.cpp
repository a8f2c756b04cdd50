/*
 * Builds the Edit menu and its toolbar and drives the undo stack from them. After
 * connectUndoStack(), Undo, Redo and a click in the history view all go through step(), which lets
 * one move run at a time. The stack's observer calls updateUndoRedo() to keep the two entries in
 * line with what the stack can do.
 */
#include "Interface/EditMenu.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include "Interface/PendingActions.h"
#include "Workspace/UndoStack.h"

EditMenu::EditMenu(QWidget* parent) : Menu(parent)
{
    setIdentity(tr("&Edit"), "EditMenu");

    mUndo = createAction("Undo", tr("&Undo"), ":/Icons/Undo.png", QKeySequence::Undo);
    mRedo = createAction("Redo", tr("&Redo"), ":/Icons/Redo.png", QKeySequence::Redo);
    // Both stay off until a stack is connected and reports what can be undone or redone.
    mUndo->setEnabled(false);
    mRedo->setEnabled(false);
    addAction(mUndo);
    addAction(mRedo);

    mSelectMenu = new QMenu(tr("Select"), this);
    mSelectMenu->setObjectName("EditMenu/SelectMenu");
    mSelectMenu->menuAction()->setObjectName("EditMenu/Select");

    mPointSelection = createAction("PointSelection", tr("Enable/Disable Point Selection Mode"),
                                   ":/Icons/SelectPoints.png");
    mPolySelection = createAction("PolySelection", tr("Enable/Disable Polygon Selection Mode"),
                                  ":/Icons/SelectPoly.png");
    mPointSelection->setCheckable(true);
    mPolySelection->setCheckable(true);
    mDelete = createAction("DeleteSelection", tr("Delete Selected Items"), ":/Icons/DeleteSelectedPoints.png");
    mSelectAll = createAction("SelectAll", tr("Select All"));
    mInvert = createAction("InvertSelection", tr("Invert Selection"), ":/Icons/InverseSelection.png");
    mByColor = createAction("SelectByColor", tr("Select by color"), ":/Icons/ColorSelection.png");
    mByPlane = createAction("SelectByPlane", tr("Select by plane"), ":/Icons/SelectByPlane.png");
    mByTriangle = createAction("SelectByTriangle", tr("Select by triangle area"), ":/Icons/SelectByTriangle.png");
    mNewViaCopy = createAction("NewViaCopy", tr("New Object Via Copy"), ":/Icons/LayerCopy.png");
    mNewViaCut = createAction("NewViaCut", tr("New Object Via Cut"), ":/Icons/LayerCut.png");
    for (QAction* waiting : {mDelete, mByColor, mByPlane, mByTriangle})
        waiting->setEnabled(false);

    for (QAction* entry : {mSelectAll, mInvert, mPointSelection, mPolySelection, mDelete, mByColor, mByPlane,
                           mByTriangle})
        mSelectMenu->addAction(entry);
    mSelectMenu->addSeparator();
    mSelectMenu->addAction(mNewViaCopy);
    mSelectMenu->addAction(mNewViaCut);
    addMenu(mSelectMenu);
}

// The observer's callback captures this menu, so it must be removed before the menu goes. The
// stack therefore has to outlive the menu or be replaced through connectUndoStack().
EditMenu::~EditMenu()
{
    if (mStack)
        mStack->removeObserver(mObserver);
}

QToolBar* EditMenu::createToolBar()
{
    return makeToolBar("EditToolBar", {mUndo, mRedo, nullptr, mPointSelection, mPolySelection, mByColor, mByPlane,
                                       mByTriangle, mDelete, mInvert, mNewViaCopy, mNewViaCut});
}

// The stack must not be null, while the history view may be. The observer is taken off the
// previous stack first, so that only the current one calls back.
void EditMenu::connectUndoStack(UndoStack* stack, QAbstractItemView* historyView)
{
    if (mStack)
        mStack->removeObserver(mObserver);
    mStack = stack;
    mHistoryView = historyView;
    mObserver = stack->addObserver([this] { updateUndoRedo(); });
    // step() takes a plain function pointer, so the lambdas passed to it can't capture anything
    // and get the stack as their argument.
    connect(mUndo, &QAction::triggered, this, [this] { step([](UndoStack& s) { s.undo(); }); });
    connect(mRedo, &QAction::triggered, this, [this] { step([](UndoStack& s) { s.redo(); }); });
    if (historyView) {
        // Only a click moves the stack, not the current row moving alone
        // (the keyboard).
        if (QItemSelectionModel* selection = historyView->selectionModel())
            disconnect(selection, &QItemSelectionModel::currentRowChanged, nullptr, nullptr);
        connect(historyView, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
            // A click on the row that is already current does nothing. With the stack at index 3,
            // clicking row 1 calls step(nullptr, 1), which sets the index to 1.
            if (index.isValid() && index.row() != mStack->index())
                step(nullptr, index.row());
        });
    }
    updateUndoRedo();
}

// Runs one move of the stack: the given function or, when it is null, a jump to the index. The
// index is ignored when a function is given.
void EditMenu::step(void (*move)(UndoStack&), int index)
{
    if (!mStack || mStepping)
        return;
    // Blocks a second step from starting inside this one and makes updateUndoRedo() ignore the
    // observer's calls meanwhile.
    mStepping = true;
    if (mHistoryView)
        mHistoryView->setEnabled(false);
    mUndo->setEnabled(false);
    mRedo->setEnabled(false);
    if (move)
        move(*mStack);
    else
        mStack->setIndex(index);
    if (mHistoryView)
        mHistoryView->setEnabled(true);
    // Must be cleared before updateUndoRedo(), which would otherwise return early and leave both
    // entries off.
    mStepping = false;
    updateUndoRedo();
}

// Needs a connected stack; its callers here run only once mStack is set.
void EditMenu::updateUndoRedo()
{
    // While a step runs the entries stay off; the step sets them after.
    if (mStepping)
        return;
    PendingActions::setEnabled(mUndo, mStack->canUndo());
    PendingActions::setEnabled(mRedo, mStack->canRedo());
}
