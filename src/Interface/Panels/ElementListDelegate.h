#pragma once
// The frame of the project panel's item delegates: the inline rename editor
// (a plain line edit whose changed text pushes the element's rename
// command; the model never renames), the double click that opens the
// element's properties (not within 20 pixels of the view's left edge), the
// context menu rebuilt on every request and the entries whose dialogs or
// tools come later. Such an entry stays hidden while it is pending
// (PendingActions); its slot runs the target plugged in under its key
// (setTarget) with the elements it works on. Every change of the project is
// a command pushed on the document. GUI thread only.
#include <functional>
#include <memory>

#include <QItemDelegate>
#include <QMap>
#include <QPointer>

#include "Workspace/WorkspaceObject.h"

class ElementListModel;
class ElementVisibility;
class QAbstractItemView;
class QAction;
class QDialog;
class QMenu;
class UndoCommand;
class UserPrompts;
class WorkspaceDocument;
class WorkspacePointCloud;

class ElementListDelegate : public QItemDelegate {
    Q_OBJECT
public:
    // Sets the view's custom context menu, its double click and its edit
    // trigger (a click on a selected row). The view's model is an
    // ElementListModel; none of the arguments is owned.
    ElementListDelegate(WorkspaceDocument* document, QAbstractItemView* view, ElementVisibility* visibility,
                        QObject* parent);
    ~ElementListDelegate() override;

    // The menu of a request at the point (view coordinates), its actions
    // connected; null where no menu appears. The caller runs and deletes it.
    virtual std::unique_ptr<QMenu> createContextMenu(const QPoint& point) = 0;

    // What an entry opens, by its key (the part of its object name after
    // "<class>/"), given the elements it works on.
    using Target = std::function<void(const WorkspaceObjectList& elements)>;
    void setTarget(const QString& key, Target target);
    bool hasTarget(const QString& key) const { return mTargets.contains(key); }

    // A double click at that x of the view opens the properties.
    static bool opensPropertiesAt(int x) { return x > 20; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    WorkspaceDocument* document() const { return mDocument; }
    QAbstractItemView* view() const;
    ElementListModel* model() const { return mModel; }
    ElementVisibility* visibility() const { return mVisibility; }

protected slots:
    // Builds the menu and runs it at the point.
    void handleContextMenu(const QPoint& point);
    // The inline editor on the current row.
    void renameTriggered();
    // The "Properties" target with the current row's element.
    void propertiesTriggered();

protected:
    // Delete on the view with a selection: what the menu's Remove does
    // (nothing where the list has no Remove).
    virtual void removeSelection() {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Pushes the element's rename command.
    virtual void rename(const WorkspaceObject& element, const QString& name) = 0;
    // The class name that prefixes the entries' object names.
    virtual QString menuName() const = 0;

    WorkspaceObject elementAt(const QPoint& point) const;
    WorkspaceObject currentElement() const;
    // In the order the selection model gives them.
    WorkspaceObjectList selectedElements() const;
    int selectionCount() const;

    // An entry named "<menuName>/<key>" (empty icon: none).
    QAction* addAction(QMenu& menu, const QString& key, const QString& text, const QString& icon = QString());
    // Checkable, checked while the element is shown; follows the 3-D view
    // as long as the menu lives, without triggering the entry.
    void followVisibility(QAction* action, const WorkspaceObject& element);
    // Hides and disables the pending entries.
    static void hidePending(QMenu& menu);
    // Runs the key's target; false when none is plugged in.
    bool runTarget(const QString& key, const WorkspaceObjectList& elements);

    // Shows the modeless dialog and brings it to the front.
    static void showModeless(QDialog* dialog);

    void pushCommand(UndoCommand* command);
    // Fits the workspace box to the sparse cloud as one undo step, "Reset
    // BB" (the box before and after the fit).
    void resetBoundingBox(const VeskCore::Pointer0<WorkspacePointCloud>& cloud);
    UserPrompts& prompts() const;
    QWidget* parentWidget() const;

private:
    void onDoubleClicked(const QModelIndex& index);

    WorkspaceDocument* mDocument;
    QPointer<QAbstractItemView> mView;
    ElementListModel* mModel;
    ElementVisibility* mVisibility;
    QMap<QString, Target> mTargets;
};
