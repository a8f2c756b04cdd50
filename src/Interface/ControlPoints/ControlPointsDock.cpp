/*
 * Lists the document's control points in a tree and turns rename and remove requests into commands
 * pushed to the document. Each row carries its point as item data, and the actions read the points
 * back from the selected rows. Nothing here edits a point directly: the document's notifications
 * lead to refresh(), which rebuilds the rows from scratch. updateActions() follows each rebuild
 * and each selection change, so that the two actions match the selection.
 */
#include "Interface/ControlPoints/ControlPointsDock.h"

#include <cmath>

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Interface/Common/CoordinateSystemLabel.h"
#include "Interface/Common/DialogRunner.h"
#include "Commands/BatchCommand.h"
#include "Commands/RemoveControlPointCommand.h"
#include "Commands/RenameControlPointCommand.h"
#include "Interface/Common/RenameDialog.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Item data role under which column 0 holds the row's shared pointer to its point. Readers must
// use the same column and role, or they get a null pointer.
constexpr int PointRole = Qt::UserRole + 1;

} // namespace

ControlPointsDock::ControlPointsDock(const InterfaceServices& services, QWidget* parent)
    : QDockWidget(tr("Control Points"), parent), mServices(services)
{
    setObjectName("ControlPointsDock");
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QToolBar(content);
    bar->setObjectName("ControlPointsDock/ToolBar");
    mRename = bar->addAction(tr("Rename"));
    mRename->setObjectName("ControlPointsDock/Rename");
    mRemove = bar->addAction(tr("Remove"));
    mRemove->setObjectName("ControlPointsDock/Remove");
    mRemove->setShortcut(QKeySequence::Delete);
    // Delete acts only while the focus is in a widget that holds this action or in one of its
    // children, so the key stays free for the rest of the window.
    mRemove->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    mList = new QTreeWidget(content);
    mList->setObjectName("ControlPointsDock/List");
    mList->setRootIsDecorated(false);
    mList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mList->setHeaderLabels({tr("Name"), tr("Photos"), tr("Mean error (px)")});
    mList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The context menu is built from the list's own actions, so the two addAction() calls below
    // fill it. They also bring the list into the scope of the Delete shortcut.
    mList->setContextMenuPolicy(Qt::ActionsContextMenu);
    mList->addAction(mRename);
    mList->addAction(mRemove);
    mSystem = new CoordinateSystemLabel(mServices.workspaceDocument(), content);
    layout->addWidget(bar);
    layout->addWidget(mSystem);
    layout->addWidget(mList, 100);
    setWidget(content);

    connect(mRename, &QAction::triggered, this, &ControlPointsDock::renameCurrent);
    connect(mRemove, &QAction::triggered, this, &ControlPointsDock::removeSelected);
    connect(mList, &QTreeWidget::itemDoubleClicked, this, [this] { renameCurrent(); });
    connect(mList, &QTreeWidget::itemSelectionChanged, this, &ControlPointsDock::updateActions);
    WorkspaceDocument& document = mServices.workspaceDocument();
    onControlPointsChanged(document, this, [this] { refresh(); });
    connect(&document, &WorkspaceDocument::cleaned, this, &ControlPointsDock::refresh);
    connect(&document, &WorkspaceDocument::loaded, this, &ControlPointsDock::refresh);
    // Fills the list from a document that is already open, and sets the first enabled state of the
    // actions.
    refresh();
}

WorkspaceControlPointPtr ControlPointsDock::pointAt(int row) const
{
    // topLevelItem() gives null for a row out of range, which becomes a null point here.
    const QTreeWidgetItem* item = mList->topLevelItem(row);
    return item ? item->data(0, PointRole).value<WorkspaceControlPointPtr>() : WorkspaceControlPointPtr();
}

void ControlPointsDock::refresh()
{
    // The selection and the current row follow their points across the rebuild.
    QList<const WorkspaceControlPoint*> selected;
    // The points are remembered by address, since clear() destroys the items. The addresses are
    // only compared later, never dereferenced, so a point that has left the document does no harm.
    for (const QTreeWidgetItem* item : mList->selectedItems())
        selected << item->data(0, PointRole).value<WorkspaceControlPointPtr>().get();
    const WorkspaceControlPoint* current =
        mList->currentItem() ? mList->currentItem()->data(0, PointRole).value<WorkspaceControlPointPtr>().get()
                             : nullptr;

    // Keeps clear() and the selection calls below from emitting itemSelectionChanged for a
    // half-built list. This is why updateActions() has to be called by hand at the end.
    const QSignalBlocker blocker(mList);
    mList->clear();
    for (const WorkspaceControlPointPtr& point : mServices.workspaceDocument().controlPoints()) {
        auto* item = new QTreeWidgetItem(mList);
        item->setData(0, PointRole, QVariant::fromValue(point));
        item->setText(0, QString::fromStdString(point->getName()));
        item->setText(1, QString::number(point->measurementCameras().size()));
        // A mean error is asked for only with two or more measuring photos. With one photo the
        // value is NAN and the cell reads "N/A", as it does for any result that is not finite.
        const double error = point->measurementCameras().size() >= 2 ? point->meanReprojectionError() : NAN;
        item->setText(2, std::isfinite(error) ? QString::number(error, 'f', 3) : QStringLiteral("N/A"));
        if (selected.contains(point.get()))
            item->setSelected(true);
        // NoUpdate moves the current row without touching the selection. The default would select
        // this row alone and lose the others restored so far.
        if (point.get() == current)
            mList->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    updateActions();
}

void ControlPointsDock::updateActions()
{
    mRemove->setEnabled(!mList->selectedItems().isEmpty());
    mRename->setEnabled(mList->selectedItems().size() == 1);
}

void ControlPointsDock::renameCurrent()
{
    const QList<QTreeWidgetItem*> items = mList->selectedItems();
    if (items.size() != 1)
        return;
    // Holds the point itself rather than its item: the dialog runs an event loop, and a refresh()
    // during it would delete the item.
    const WorkspaceControlPointPtr point = items.front()->data(0, PointRole).value<WorkspaceControlPointPtr>();
    if (!point)
        return;
    const QString old = QString::fromStdString(point->getName());
    RenameDialog dialog(old, this);
    dialog.setObjectName("ControlPointsDock/RenameDialog");
    if (!DialogRunner::run(mServices.context(), dialog))
        return;
    const QString name = dialog.name();
    // An empty or unchanged name pushes nothing, so no undo step without effect appears.
    if (name.isEmpty() || name == old)
        return;
    WorkspaceDocument& document = mServices.workspaceDocument();
    document.pushCommand(new RenameControlPointCommand(&document, point, name));
}

void ControlPointsDock::removeSelected()
{
    // All points are gathered before any command is pushed, because a push can rebuild the list
    // and delete the items being read.
    QVector<WorkspaceControlPointPtr> points;
    for (const QTreeWidgetItem* item : mList->selectedItems())
        if (const WorkspaceControlPointPtr point = item->data(0, PointRole).value<WorkspaceControlPointPtr>())
            points << point;
    if (points.isEmpty())
        return;
    WorkspaceDocument& document = mServices.workspaceDocument();
    if (points.size() == 1) {
        document.pushCommand(new RemoveControlPointCommand(&document, points.front()));
        return;
    }
    // With three rows selected, the batch gets three remove commands and is pushed once. A single
    // point skips the batch and goes as a plain remove command.
    auto* batch = new BatchCommand(QCoreApplication::translate("Application", "Delete Control Points"), false);
    for (const WorkspaceControlPointPtr& point : points)
        batch->addCommand(new RemoveControlPointCommand(&document, point));
    document.pushCommand(batch);
}
