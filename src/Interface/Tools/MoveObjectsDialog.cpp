/*
 * Lets the user choose a destination and one or more moving objects, previews the choice in the
 * view and pushes the move as one command. Showing the dialog fills the destinations; a change of
 * destination rebuilds the moving list, and a change in that list updates visibility and the OK
 * button. The elements travel as item data, so accept reads its input from the widgets. The view
 * state saved in mBefore at construction is put back by reject.
 */
#include "Interface/Tools/MoveObjectsDialog.h"

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "Interface/Common/JobRunner.h"
#include "Interface/Common/SelectionToolSnapshot.h"
#include "InterfaceCore/Transforms/MoveObjects.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Marks the row that stands for all structured objects. Such a row has no element under
// Qt::UserRole, so this flag has to be tested first.
constexpr int kAllStructuredRole = Qt::UserRole + 1;

} // namespace

// Also serves to find the row again after the list is rebuilt, since selections are carried over
// by text.
QString MoveObjectsDialog::allStructuredText() { return tr("All structured objects"); }

// The snapshot is taken in the initializer list because the first show already changes what is
// visible, through the destination box.
MoveObjectsDialog::MoveObjectsDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mBefore(new SelectionToolSnapshot(services, this))
{
    setWindowTitle(tr("Match objects center"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Destination object:"), this));
    mDestination = new QComboBox(this);
    layout->addWidget(mDestination);
    layout->addWidget(new QLabel(tr("Moving object(s):"), this));
    mMoving = new QListWidget(this);
    mMoving->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(mMoving);
    mScale = new QCheckBox(tr("Scale"), this);
    layout->addWidget(mScale);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    mOk = buttons->button(QDialogButtonBox::Ok);
    mOk->setEnabled(false);
    layout->addWidget(buttons, 0, Qt::AlignRight);

    connect(mDestination, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MoveObjectsDialog::onDestinationObjectChanged);
    connect(mMoving, &QListWidget::itemSelectionChanged, this, &MoveObjectsDialog::onMovingListSelectionChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &MoveObjectsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MoveObjectsDialog::reject);
    // A change to the document could leave the lists with outdated elements, so the dialog closes.
    // Closing a visible QDialog goes through reject, which also restores the view.
    connect(&mServices.workspaceDocument(), &WorkspaceDocument::changed, this, &QWidget::close);
}

// Adding the first entry to the empty box makes it current, and that signal fills the moving list,
// so no direct call is needed. With no cloud or mesh to offer, the moving list stays empty and OK
// stays disabled.
void MoveObjectsDialog::showEvent(QShowEvent* event)
{
    mDestination->clear();
    const WorkspaceDocument& document = mServices.workspaceDocument();
    for (const auto& cloud : getStereoPointClouds(document, true))
        mDestination->addItem(QString::fromStdString(cloud->getName()), QVariant::fromValue(WorkspaceObject(cloud)));
    for (const auto& mesh : getStereoMeshes(document, true))
        mDestination->addItem(QString::fromStdString(mesh->getName()), QVariant::fromValue(WorkspaceObject(mesh)));
    QDialog::showEvent(event);
}

void MoveObjectsDialog::onDestinationObjectChanged(int index)
{
    const WorkspaceObject destination = mDestination->itemData(index).value<WorkspaceObject>();
    auto* render = mServices.renderDocument();
    if (render && !destination.isNull())
        mServices.context().viewport().showOnly(destination);
    // The rows are about to be deleted, so the selection is remembered by text and applied again
    // to the new rows.
    QSet<QString> selected;
    for (const QListWidgetItem* item : mMoving->selectedItems())
        selected.insert(item->text());
    // Without the blocker, clearing the list and selecting each row would run the visibility
    // update on a half-built list. The call at the end does it once.
    const QSignalBlocker block(mMoving);
    mMoving->clear();
    const auto add = [&](const QString& text, const QVariant& data, bool all) {
        // Passing the list to the constructor inserts the item at once; setSelected has an effect
        // only on an item that is already in a list.
        auto* item = new QListWidgetItem(text, mMoving);
        item->setData(Qt::UserRole, data);
        item->setData(kAllStructuredRole, all);
        item->setSelected(selected.contains(text));
    };
    // A structured destination would itself be among all structured objects, so the row is offered
    // for other destinations only.
    if (!destination.isStructured())
        add(allStructuredText(), QVariant(), true);
    const QString name = destination.displayName();
    for (const WorkspaceObject& element : getUnstructuredWorkspaceObjects(mServices.workspaceDocument()))
        if (element.displayName() != name)
            add(element.displayName(), QVariant::fromValue(element), false);
    onMovingListSelectionChanged();
}

// OK needs at least one selected row. Without a render document that is all there is to update.
void MoveObjectsDialog::onMovingListSelectionChanged()
{
    mOk->setEnabled(!mMoving->selectedItems().isEmpty());
    auto* render = mServices.renderDocument();
    if (!render)
        return;
    const auto show = [&](const QListWidgetItem* item, bool visible) {
        if (item->data(kAllStructuredRole).toBool()) {
            for (const WorkspaceObject& element : mServices.workspaceDocument().getAllWorkspaceObjects())
                if (AbstractRenderObject* object = render->scene().renderObject(element))
                    render->setRenderObjectVisible(object, visible);
        } else if (AbstractRenderObject* object =
                       render->scene().renderObject(item->data(Qt::UserRole).value<WorkspaceObject>())) {
            render->setRenderObjectVisible(object, visible);
        }
    };
    // All rows are hidden before the selected ones are shown. Rows can cover the same element, and
    // in a single pass an unselected row could hide what a selected one had just shown.
    for (int i = 0; i < mMoving->count(); ++i)
        show(mMoving->item(i), false);
    for (const QListWidgetItem* item : mMoving->selectedItems())
        show(item, true);
}

// Undoes the preview's visibility changes before the dialog goes away.
void MoveObjectsDialog::reject()
{
    mBefore->restore();
    QDialog::reject();
}

void MoveObjectsDialog::accept()
{
    const WorkspaceObject destination = mDestination->currentData().value<WorkspaceObject>();
    std::vector<MoveObjects::Moving> moving;
    for (const QListWidgetItem* item : mMoving->selectedItems()) {
        MoveObjects::Moving object;
        object.allStructured = item->data(kAllStructuredRole).toBool();
        // For the row of all structured objects this is a null element, and allStructured tells
        // the job what is meant.
        object.element = item->data(Qt::UserRole).value<WorkspaceObject>();
        moving.push_back(object);
    }
    // Returns with the dialog still open, so the choice can be completed.
    if (moving.empty() || destination.isNull())
        return;
    const bool scale = mScale->isChecked();
    // The job builds the commands from the elements it reads; what it throws
    // (memory exhausted) is reported and nothing is pushed.
    WorkspaceDocument* document = &mServices.workspaceDocument();
    const JobRunner runner(mServices, tr("Working..."));
    auto result = runner.wait([document, destination, moving, scale] {
        // The unique_ptr owns the command until it is released to the document, so it is deleted
        // if it never gets that far.
        return std::unique_ptr<UndoCommand>(MoveObjects::command(*document, destination, moving, scale));
    });
    // After a failure the dialog stays open with its selections.
    if (runner.reportFailure(result, tr("The objects were not moved"), this))
        return;
    // Accepting comes before the push because it hides the dialog. If the push emits changed, the
    // connected close then finds no visible dialog to reject, and the old view state is not
    // restored over the result.
    QDialog::accept();
    // command may give null; then the dialog closes and nothing is pushed.
    if (*result.value)
        document->pushCommand(result.value->release());
}

// The factory lambda holds its own copy of services, so it does not depend on the caller's
// reference.
void MoveObjectsDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    services.openToolWindow<MoveObjectsDialog>([services] { return new MoveObjectsDialog(services, services.window()); },
                                               false, false, closeOnWorkspaceChange);
}
