/*
 * Turns what the user does on a list view (Delete, a double click, a context menu request, an
 * inline edit) into work on workspace elements. Rows become elements through the model; the work
 * then goes to the subclass's virtual methods or to a target looked up by its key. Without a model
 * or a view the lookups give a null element or an empty list, and the slots then do nothing.
 */
#include "Interface/Panels/ElementListDelegate.h"

#include <QKeyEvent>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

#include "Commands/BoundingBoxTransformCommand.h"
#include "Interface/Panels/ElementListModel.h"
#include "Interface/Panels/ElementVisibility.h"
#include "Interface/Common/PendingActions.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceView.h"

// The model is read from the view once, here, so the view needs its model beforehand; one set
// later goes unnoticed, and one of another type leaves mModel null.
ElementListDelegate::ElementListDelegate(WorkspaceDocument* document, QAbstractItemView* view,
                                         ElementVisibility* visibility, QObject* parent)
    : QItemDelegate(parent), mDocument(document), mView(view),
      mModel(qobject_cast<ElementListModel*>(view->model())), mVisibility(visibility)
{
    // The view emits customContextMenuRequested only under this policy.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &ElementListDelegate::handleContextMenu);
    connect(view, &QAbstractItemView::doubleClicked, this, &ElementListDelegate::onDoubleClicked);
    view->setEditTriggers(QAbstractItemView::SelectedClicked);
    view->installEventFilter(this);
}

ElementListDelegate::~ElementListDelegate() = default;

// Delete arrives twice: first as a ShortcutOverride, whose acceptance makes Qt deliver it as an
// ordinary key press, then as that KeyPress. Only the second removes, so one press removes once.
// Events of the rename editor come through here too; the test against mView leaves Delete there to
// the text.
bool ElementListDelegate::eventFilter(QObject* watched, QEvent* event)
{
    const bool override = event->type() == QEvent::ShortcutOverride;
    if (watched == mView && (override || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && selectionCount() > 0) {
            // The view takes the key before any shortcut of the window.
            event->accept();
            if (!override)
                removeSelection();
            return true;
        }
    }
    return QItemDelegate::eventFilter(watched, event);
}

QAbstractItemView* ElementListDelegate::view() const { return mView; }

void ElementListDelegate::setTarget(const QString& key, Target target) { mTargets.insert(key, std::move(target)); }

bool ElementListDelegate::runTarget(const QString& key, const WorkspaceObjectList& elements)
{
    // A copy, so a target that replaces its own entry through setTarget doesn't destroy the
    // function while it runs.
    const Target target = mTargets.value(key);
    if (!target)
        return false;
    target(elements);
    return true;
}

QWidget* ElementListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return new QLineEdit(parent);
}

void ElementListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The text comes from the element's name and not from the index's data, and setModelData
    // compares with the same name.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(ElementListModel::nameOf(mModel ? mModel->element(index) : WorkspaceObject()));
}

void ElementListDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    const WorkspaceObject element = mModel ? mModel->element(index) : WorkspaceObject();
    // Unchanged text pushes no command, so closing the editor without a change adds no undo step.
    // A changed text, even an empty one, goes on to rename.
    if (!line || element.isNull() || line->text() == ElementListModel::nameOf(element))
        return;
    // Qt declares setModelData const, while rename is not.
    const_cast<ElementListDelegate*>(this)->rename(element, line->text());
}

void ElementListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

WorkspaceObject ElementListDelegate::elementAt(const QPoint& point) const
{
    return mModel && mView ? mModel->element(mView->indexAt(point)) : WorkspaceObject();
}

WorkspaceObject ElementListDelegate::currentElement() const
{
    return mModel && mView ? mModel->element(mView->currentIndex()) : WorkspaceObject();
}

WorkspaceObjectList ElementListDelegate::selectedElements() const
{
    WorkspaceObjectList elements;
    if (!mModel || !mView || !mView->selectionModel())
        return elements;
    // The selection model lists one index per selected cell, and rows without an element are
    // dropped here. selectionCount counts them all, so it can exceed the size of this list.
    for (const QModelIndex& index : mView->selectionModel()->selectedIndexes()) {
        const WorkspaceObject element = mModel->element(index);
        if (!element.isNull())
            elements.append(element);
    }
    return elements;
}

int ElementListDelegate::selectionCount() const
{
    return mView && mView->selectionModel() ? mView->selectionModel()->selectedIndexes().size() : 0;
}

QAction* ElementListDelegate::addAction(QMenu& menu, const QString& key, const QString& text, const QString& icon)
{
    QAction* action = icon.isEmpty() ? new QAction(text, &menu) : new QAction(QIcon(icon), text, &menu);
    // hidePending looks entries up by this name: the key "Properties" becomes menuName() followed
    // by "/Properties".
    action->setObjectName(menuName() + "/" + key);
    menu.addAction(action);
    return action;
}

void ElementListDelegate::followVisibility(QAction* action, const WorkspaceObject& element)
{
    action->setCheckable(true);
    action->setChecked(mVisibility && mVisibility->isVisible(element));
    if (!mVisibility)
        return;
    const int kind = element.getType();
    // The action is the connection's context, so the connection ends with the menu and the
    // captured pointer is never used after it.
    connect(mVisibility, &ElementVisibility::visibilityChanged, action, [this, action, element, kind](int changed) {
        // A change carries the element type it concerns; Null counts as a change of every type.
        if (changed != kind && changed != WorkspaceObject::Null)
            return;
        // setChecked emits toggled, which would run a slot connected to it as if the user had
        // clicked.
        const QSignalBlocker quiet(action);
        action->setChecked(mVisibility->isVisible(element));
    });
}

// Call it once the entries are added: it sees only the actions the menu holds at that moment, and
// does not descend into submenus.
void ElementListDelegate::hidePending(QMenu& menu)
{
    for (QAction* action : menu.actions())
        if (PendingActions::isPending(action->objectName())) {
            action->setVisible(false);
            action->setEnabled(false);
        }
}

void ElementListDelegate::handleContextMenu(const QPoint& point)
{
    std::unique_ptr<QMenu> menu = createContextMenu(point);
    // An item view reports the point in its viewport's coordinates, hence the mapping through
    // viewport(). exec returns when the menu closes, and the menu is destroyed after that.
    if (menu && mView)
        menu->exec(mView->viewport()->mapToGlobal(point));
}

void ElementListDelegate::renameTriggered()
{
    if (mView && mView->currentIndex().isValid())
        mView->edit(mView->currentIndex());
}

void ElementListDelegate::propertiesTriggered()
{
    const WorkspaceObject element = currentElement();
    if (!element.isNull())
        runTarget("Properties", {element});
}

void ElementListDelegate::onDoubleClicked(const QModelIndex&)
{
    // The signal carries no position, so the cursor's is read and measured from the view's left
    // edge: x = 20 opens nothing, x = 21 does.
    if (mView && opensPropertiesAt(mView->mapFromGlobal(QCursor::pos()).x()))
        propertiesTriggered();
}

void ElementListDelegate::showModeless(QDialog* dialog)
{
    if (!dialog)
        return;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void ElementListDelegate::pushCommand(UndoCommand* command) { mDocument->pushCommand(command); }

void ElementListDelegate::resetBoundingBox(const WorkspacePointCloudPtr& cloud)
{
    BoundingBoxTransformCommand::resetToCloud(*mDocument, cloud);
}

UserPrompts& ElementListDelegate::prompts() const { return mDocument->context().prompts(); }

QWidget* ElementListDelegate::parentWidget() const
{
    // A parent that is no widget gives way to the view, which is null once destroyed.
    if (auto* widget = qobject_cast<QWidget*>(parent()))
        return widget;
    return mView;
}
