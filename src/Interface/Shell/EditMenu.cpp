/*
 * Builds the Edit menu with undo, redo and the selection entries, and keeps their enabled state in
 * step with the document, the selection, the mesh volume display and the undo stack. The
 * constructor makes the actions; connectSelection(), connectView() and connectUndoStack() then
 * supply the objects they work on, and the selection handlers do nothing while those are missing.
 * connectSelection() belongs before connectView(), which borrows its selection manager and
 * document when the view's context has none. Undo, redo and clicks in the history list all go
 * through step(), which afterwards adjusts what the view shows.
 */
#include "Interface/Shell/EditMenu.h"

#include <algorithm>

#include "Commands/ImportModelsCommand.h"
#include "Interface/Shell/EntryReasons.h"

#include <functional>
#include <utility>

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <QMap>
#include <QMessageBox>

#include "Commands/MultipleSelection.h"
#include "Interface/Tools/PolySelectionTool.h"
#include "Interface/Common/RubberBandTool.h"
#include "Interface/Tools/SelectByColorDialog.h"
#include "Interface/Tools/SelectByPlaneDialog.h"
#include "Interface/Tools/SelectByTriangleDialog.h"
#include "Interface/Common/VisibleElementSelection.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/ToolControl.h"
#include "Commands/SelectionManager.h"
#include "Commands/StereoMeshNewObjCommand.h"
#include "Commands/StereoMeshSelection.h"
#include "Commands/StereoPointCloudNewObjCommand.h"
#include "Commands/StereoPointCloudSelection.h"
#include "Commands/StereoTexturedMeshNewObjCommand.h"
#include "Commands/StereoTexturedMeshSelection.h"
#include "Interface/Common/PendingActions.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// The source and the new element of a new-object command; null handles
// for any other command.
std::pair<WorkspaceObject, WorkspaceObject> newObjectElements(const UndoCommand* command)
{
    // dynamic_cast turns a null command into null as well, so that case also ends in the pair of
    // null handles.
    if (const auto* cloud = dynamic_cast<const StereoPointCloudNewObjCommand*>(command))
        return {WorkspaceObject(cloud->source()), WorkspaceObject(cloud->created())};
    if (const auto* mesh = dynamic_cast<const StereoMeshNewObjCommand*>(command))
        return {WorkspaceObject(mesh->source()), WorkspaceObject(mesh->created())};
    if (const auto* textured = dynamic_cast<const StereoTexturedMeshNewObjCommand*>(command))
        return {WorkspaceObject(textured->source()), WorkspaceObject(textured->created())};
    return {};
}

} // namespace

EditMenu::EditMenu(QWidget* parent) : Menu(parent)
{
    setIdentity(tr("&Edit"), "EditMenu");

    mUndo = createAction("Undo", tr("&Undo"), ":/Icons/Undo.png", QKeySequence::Undo);
    mRedo = createAction("Redo", tr("&Redo"), ":/Icons/Redo.png", QKeySequence::Redo);
    // Both stay off until connectUndoStack() supplies a stack and updateUndoRedo() can ask it.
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
    // Off until workspaceChanged() and selectionChanged() find something for them to work on.
    for (QAction* waiting : {mDelete, mByColor, mByPlane, mByTriangle})
        waiting->setEnabled(false);

    for (QAction* entry : {mSelectAll, mInvert, mPointSelection, mPolySelection, mDelete, mByColor, mByPlane,
                           mByTriangle})
        mSelectMenu->addAction(entry);
    mSelectMenu->addSeparator();
    mSelectMenu->addAction(mNewViaCopy);
    mSelectMenu->addAction(mNewViaCut);
    addMenu(mSelectMenu);

    // QAction emits triggered for the user's choice but not for setChecked(), so a tool that ends
    // can uncheck its mode entry without running the handler again.
    connect(mPointSelection, &QAction::triggered, this, &EditMenu::toggleRubberBandState);
    connect(mPolySelection, &QAction::triggered, this, &EditMenu::polySelectionActionTriggered);
    connect(mSelectAll, &QAction::triggered, this, &EditMenu::selectAllActionTriggered);
    connect(mInvert, &QAction::triggered, this, &EditMenu::invertSelectionActionTriggered);
    connect(mDelete, &QAction::triggered, this, &EditMenu::deleteSelectionActionTriggered);
    connect(mByColor, &QAction::triggered, this, &EditMenu::selectByColorActionTriggered);
    connect(mByTriangle, &QAction::triggered, this, &EditMenu::selectByTriangleActionTriggered);
    connect(mByPlane, &QAction::triggered, this, &EditMenu::selectByPlaneTriggered);
}

EditMenu::~EditMenu()
{
    // Both observers capture this menu, so they are taken off before it goes; a later notification
    // would otherwise call into a destroyed object.
    if (mStack)
        mStack->removeObserver(mObserver);
    if (mSelection)
        mSelection->removeObserver(mSelectionObserver);
}

void EditMenu::connectSelection(SelectionManager* selection, WorkspaceDocument* document)
{
    mSelection = selection;
    mDocument = document;
    // The returned handle is kept because the destructor needs it to take the observer off again.
    mSelectionObserver = selection->addObserver([this] { selectionChanged(); });
    // The two New Object entries get their handlers here and not in the constructor.
    connect(mNewViaCopy, &QAction::triggered, this, &EditMenu::newViaCopyActionTriggered);
    connect(mNewViaCut, &QAction::triggered, this, &EditMenu::newViaCutActionTriggered);
    if (document)
        connect(document, &WorkspaceDocument::changed, this, &EditMenu::workspaceChanged);
    // Sets the entries for a document that is already filled, without waiting for its next change.
    workspaceChanged();
}

void EditMenu::connectView(const SelectionToolContext& context, const InterfaceServices& services)
{
    mTools = context;
    // Gaps in the context are filled once, from what connectSelection() stored. If that call came
    // later, the gaps would stay null and Select by color, plane and triangle would have no
    // complete context.
    if (!mTools.selections)
        mTools.selections = mSelection;
    if (!mTools.document)
        mTools.document = mDocument;
    mServices = std::make_unique<InterfaceServices>(services);
    // The unique connection keeps the slot from running twice per signal when connectView() is
    // called again with the same render document.
    if (mTools.renderDocument)
        connect(mTools.renderDocument, &RenderDocument::displayOptionsChanged, this, &EditMenu::displayOptionsChanged,
                Qt::UniqueConnection);
    // The reasons can change with the new render document, which may already show the mesh volume.
    workspaceChanged();
}

void EditMenu::workspaceChanged(bool)
{
    if (!mDocument)
        return;
    // The entries need different things. A project with only a sparse cloud enables the two
    // selection modes, Select All and Invert, but leaves the color, plane and triangle entries
    // off, because these ask for dense clouds or meshes.
    const bool sparse = mDocument->getNumberOfPointClouds() > 0;
    const bool dense = getNumberOfStereoPointClouds(*mDocument, true) > 0;
    const bool meshes = getNumberOfStereoMeshes(*mDocument, true) > 0;
    const bool textured = getNumberOfStereoTexturedMeshes(*mDocument) > 0;
    const bool any = sparse || dense || meshes || textured;
    const QString volume = meshVolumeReason();
    const QString nothing = any ? QString() : tr("The project has no point cloud and no mesh to select from.");
    // An empty reason enables the entry and a text disables it. The mesh volume's reason goes
    // before that of an empty project, so the user reads about the volume first.
    for (QAction* action : {mPointSelection, mPolySelection, mInvert, mSelectAll})
        EntryReasons::setEnabled(action, volume.isEmpty() ? nothing : volume);
    EntryReasons::setEnabled(mByColor, !volume.isEmpty() ? volume
                                       : dense           ? QString()
                                                         : tr("The project has no dense point cloud."));
    // The plane selects in clouds, meshes and textured meshes; the triangle
    // criteria measure a mesh's triangles.
    EntryReasons::setEnabled(mByPlane, dense || meshes || textured
                                           ? QString()
                                           : tr("The project has no dense point cloud, no mesh and no textured mesh."));
    // Like the plane entry, this one does not depend on whether the mesh volume is shown.
    EntryReasons::setEnabled(mByTriangle, meshes ? QString() : tr("The project has no mesh."));
    // Delete and the New Object entries also depend on the mesh volume, so they are refreshed even
    // though the selection itself may not have changed.
    selectionChanged();
}

QString EditMenu::meshVolumeReason() const
{
    // Without a render document the volume counts as not shown, so the entries are then judged by
    // the document alone.
    const bool volume = mTools.renderDocument && *mTools.renderDocument->displayOptions().meshVolumes;
    return volume ? tr("The mesh volume is shown: turn it off in the Scene menu to select.") : QString();
}

void EditMenu::selectionChanged()
{
    const QString volume = meshVolumeReason();
    // A missing selection manager counts as an empty selection. This also runs from
    // workspaceChanged(), which can come before or without a change of selection.
    const bool any = mSelection && mSelection->selection()->count() > 0;
    const QString why = !volume.isEmpty() ? volume : any ? QString() : tr("Nothing is selected.");
    for (QAction* action : {mDelete, mNewViaCopy, mNewViaCut})
        EntryReasons::setEnabled(action, why);
}

void EditMenu::displayOptionsChanged()
{
    const bool volume = mTools.renderDocument && *mTools.renderDocument->displayOptions().meshVolumes;
    // The signal can come for other display options too. Comparing with the remembered value
    // limits the recount of the document's elements to a real switch of the mesh volume.
    if (volume != mMeshVolumeShown) {
        mMeshVolumeShown = volume;
        meshVolumeEnabledChanged(volume);
    }
}

void EditMenu::meshVolumeEnabledChanged(bool) { workspaceChanged(); }

namespace {
// Starts the selection tool when its action is checked, ends it when not;
// the tool's end unchecks the action.
void runMode(QAction* action, const SelectionToolContext& context, const std::function<Tool*()>& make)
{
    // A checkable action has already toggled itself when triggered arrives, so the check mark must
    // be taken back when no tool can start.
    if (!context.tools || !context.isComplete()) {
        action->setChecked(false);
        return;
    }
    // This is the state after the click: unchecked means that the user has just switched the mode
    // off.
    if (!action->isChecked()) {
        context.tools->setTool(nullptr);
        return;
    }
    Tool* tool = make();
    // Connected before setTool(), so that the action does not miss a change of state that the tool
    // signals while it is being installed. setChecked() does not emit triggered, so this cannot
    // lead back into runMode().
    QObject::connect(tool, &Tool::enabledChanged, action, &QAction::setChecked);
    context.tools->setTool(tool);
}
} // namespace

void EditMenu::toggleRubberBandState()
{
    runMode(mPointSelection, mTools, [this] { return new RubberBandTool(mTools, true); });
}

void EditMenu::polySelectionActionTriggered()
{
    runMode(mPolySelection, mTools, [this] { return new PolySelectionTool(mTools); });
}

void EditMenu::selectAllActionTriggered()
{
    if (!mSelection || !mDocument || !mTools.renderDocument)
        return;
    mSelection->setSelection(VisibleElementSelection::all(*mDocument, *mTools.renderDocument));
}

void EditMenu::invertSelectionActionTriggered()
{
    if (mSelection)
        mSelection->invertSelection();
}

void EditMenu::deleteSelectionActionTriggered()
{
    if (mSelection && mDocument)
        mSelection->deleteCurrentSelection(*mDocument);
}

void EditMenu::selectByColorActionTriggered()
{
    if (!mServices || !mTools.isComplete())
        return;
    // The factory captures its own copy of the context, so a later connectView() does not change
    // what the dialog receives.
    const SelectionToolContext context = mTools;
    mServices->openToolWindow<SelectByColorDialog>(
        [context, this] { return new SelectByColorDialog(context, parentWidget()); }, true, false, true);
}

void EditMenu::selectByTriangleActionTriggered()
{
    if (!mServices || !mTools.isComplete())
        return;
    const SelectionToolContext context = mTools;
    mServices->openToolWindow<SelectByTriangleDialog>(
        [context, this] { return new SelectByTriangleDialog(context, parentWidget()); }, true, false, false);
}

void EditMenu::newObjectFromSelection(bool copy)
{
    if (!mSelection || !mDocument)
        return;
    UserPrompts& prompts = mDocument->context().prompts();
    VeskCore::Pointer0<Selection> selection = mSelection->selection();
    // Judged on the whole selection, before one member is picked from a multiple one. A refusal
    // therefore ends the operation even if a single member would have been small enough.
    if (!selection->canDelete()) {
        prompts.askQuestion(tr("Error"), tr("You are trying to Cut or Copy too many points"), QMessageBox::Ok,
                            UserPrompts::Box::Error);
        return;
    }
    if (auto* multiple = dynamic_cast<MultipleSelection*>(selection.get())) {
        const auto& members = multiple->members();
        // With one member there is nothing to ask, and it replaces the multiple selection
        // directly. The commands below work on one element each, so several members have to be
        // narrowed down to one.
        if (members.size() == 1) {
            selection = members.front();
        } else {
            // The dense clouds and meshes among the members, by element name.
            QMap<QString, VeskCore::Pointer0<Selection>> byName;
            // Members of other kinds are not offered, since no command below could take them. The
            // map also hands its names to the prompt in sorted order.
            for (const auto& member : members) {
                const WorkspaceObject target = member->target();
                if (target.isStereoPointCloud() || target.isStereoMesh() || target.isStereoTexturedMesh())
                    byName.insert(target.displayName(), member);
            }
            const QString name = prompts.chooseItem(QString(), tr("Item:"), byName.keys());
            // An empty answer or a name that is not in the map ends the operation with the
            // document unchanged. This also covers a selection in which no member qualified.
            if (name.isEmpty() || !byName.contains(name))
                return;
            selection = byName.value(name);
        }
    }
    const SelectionNewObjMode mode = copy ? SelectionNewObjMode::Copy : SelectionNewObjMode::Cut;
    UndoCommand* command = nullptr;
    // The type of the selection picks the command, which receives the element as its source and
    // the selection as the part to copy or cut. A selection of another kind leaves the command
    // null, and nothing is pushed.
    if (auto* cloud = dynamic_cast<StereoPointCloudSelection*>(selection.get()))
        command = new StereoPointCloudNewObjCommand(cloud->element(), selection, mode);
    else if (auto* mesh = dynamic_cast<StereoMeshSelection*>(selection.get()))
        command = new StereoMeshNewObjCommand(mesh->element(), selection, mode);
    else if (auto* textured = dynamic_cast<StereoTexturedMeshSelection*>(selection.get()))
        command = new StereoTexturedMeshNewObjCommand(textured->element(), selection, mode);
    if (!command)
        return;
    mDocument->pushCommand(command);
    // The new element is read from the command only after the push, and the view then shows just
    // that element. showSteppedNewObject() does the same when the command is redone.
    if (mTools.renderDocument)
        mTools.renderDocument->showOnly(newObjectElements(command).second);
}

QToolBar* EditMenu::createToolBar()
{
    return makeToolBar("EditToolBar", {mUndo, mRedo, nullptr, mPointSelection, mPolySelection, mByColor, mByPlane,
                                       mByTriangle, mDelete, mInvert, mNewViaCopy, mNewViaCut});
}

void EditMenu::connectUndoStack(UndoStack* stack, QAbstractItemView* historyView)
{
    // The old observer is removed first, because mObserver is about to be overwritten and its
    // handle would be lost.
    if (mStack)
        mStack->removeObserver(mObserver);
    mStack = stack;
    mHistoryView = historyView;
    mObserver = stack->addObserver([this] { updateUndoRedo(); });
    // The lambdas passed to step() capture nothing, which is what lets them convert to its plain
    // function pointer.
    connect(mUndo, &QAction::triggered, this, [this] { step([](UndoStack& s) { s.undo(); }); });
    connect(mRedo, &QAction::triggered, this, [this] { step([](UndoStack& s) { s.redo(); }); });
    if (historyView) {
        // Only a click moves the stack, not the current row moving alone
        // (the keyboard).
        if (QItemSelectionModel* selection = historyView->selectionModel())
            disconnect(selection, &QItemSelectionModel::currentRowChanged, nullptr, nullptr);
        connect(historyView, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
            // Row numbers and stack indexes are the same here: with the index at 5, a click on row
            // 2 goes back to index 2, and a click on row 5 does nothing.
            if (index.isValid() && index.row() != mStack->index())
                step(nullptr, index.row());
        });
    }
    // Takes over the state of a stack that already holds commands, without waiting for its first
    // notification.
    updateUndoRedo();
}

// Moves the stack either by the given function or, when that is null, straight to the index, which
// is ignored otherwise.
void EditMenu::step(void (*move)(UndoStack&), int index)
{
    // A second undo, redo or history click that arrives while a command is still running is
    // dropped, so moves do not nest.
    if (!mStack || mStepping)
        return;
    mStepping = true;
    if (mHistoryView)
        mHistoryView->setEnabled(false);
    mUndo->setEnabled(false);
    mRedo->setEnabled(false);
    // Read before the move, because the two show methods work out from the old and new index which
    // commands were passed.
    const int from = mStack->index();
    if (move)
        move(*mStack);
    else
        mStack->setIndex(index);
    // The new object goes first, since showOnly() decides about the whole view; the visibility of
    // imported models' hidden elements is then set on top of that.
    showSteppedNewObject(from, mStack->index());
    showSteppedImports(from, mStack->index());
    if (mHistoryView)
        mHistoryView->setEnabled(true);
    // Cleared before updateUndoRedo(), which returns at once while the flag is set and would leave
    // both entries disabled.
    mStepping = false;
    updateUndoRedo();
}

void EditMenu::showSteppedNewObject(int from, int to)
{
    if (!mTools.renderDocument)
        return;
    // The last new-object command the move went through decides: undone,
    // its source; redone, its new element.
    WorkspaceObject shown;
    // At most one of the two loops runs, in the order in which the commands were passed, and later
    // finds overwrite earlier ones. Going from index 5 to 2 visits commands 4, 3 and 2, so the
    // source of the lowest new-object command wins; going from 2 to 5 visits 2, 3 and 4, so the
    // newest element wins.
    for (int i = from - 1; i >= to; --i)
        if (const WorkspaceObject source = newObjectElements(mStack->command(i)).first; !source.isNull())
            shown = source;
    for (int i = from; i < to; ++i)
        if (const WorkspaceObject created = newObjectElements(mStack->command(i)).second; !created.isNull())
            shown = created;
    // Nothing found means that no new-object command was passed, and the view keeps what it shows.
    if (!shown.isNull())
        mTools.renderDocument->showOnly(shown);
}

void EditMenu::showSteppedImports(int from, int to)
{
    if (!mTools.renderDocument)
        return;
    // An import undone shows again what the view hid for it; redone, hides
    // it again.
    const bool undone = to < from;
    // The range is the same in both directions: 5 to 2 and 2 to 5 both cover commands 2, 3 and 4.
    // Elements that have no render object at the moment are skipped.
    for (int i = std::min(from, to); i < std::max(from, to); ++i)
        if (const auto* import = dynamic_cast<const ImportModelsCommand*>(mStack->command(i)))
            for (const WorkspaceObject& element : import->hiddenElements())
                if (AbstractRenderObject* object = mTools.renderDocument->renderObject(element))
                    mTools.renderDocument->setRenderObjectVisible(object, undone);
}

void EditMenu::updateUndoRedo()
{
    // While a step runs the entries stay off; the step sets them after.
    if (mStepping)
        return;
    // Needs a stack: the callers are the stack's observer, connectUndoStack() after storing it,
    // and step() after its own test.
    EntryReasons::setEnabled(mUndo, mStack->canUndo() ? QString() : tr("There is nothing to undo."));
    EntryReasons::setEnabled(mRedo, mStack->canRedo() ? QString() : tr("There is nothing to redo."));
}

void EditMenu::selectByPlaneTriggered()
{
    if (!mServices || !mTools.isComplete())
        return;
    const SelectionToolContext context = mTools;
    // Copied like the context, so the factory holds its own services and does not reach through
    // mServices, which connectView() replaces.
    const InterfaceServices services = *mServices;
    mServices->openToolWindow<SelectByPlaneDialog>(
        [context, services, this] { return new SelectByPlaneDialog(context, services, parentWidget()); }, true,
        false, true);
}
