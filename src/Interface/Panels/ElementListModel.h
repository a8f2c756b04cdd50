#pragma once
// The base of the project panel's list models: one row per element of one
// kind, in the order the document announced them, keyed by the element
// itself (a row holds the element's handle). The rows follow the
// document's added, about-to-be-removed, renamed and changed signals of the
// kind; an element leaves its row before the document lets it go, so no
// row outlives its element. A row's check box is the visibility of the
// element's render object in the 3-D view; a change of it is applied at
// once and announced with indexCheckStateChanged. Names are never changed
// here: the delegates push rename commands. GUI thread only.
#include <QAbstractListModel>
#include <QColor>
#include <QVector>

#include "Workspace/WorkspaceObject.h"

class ElementVisibility;
class WorkspaceDocument;

class ElementListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Lists the elements of the kind (a WorkspaceObject::Type) the
    // document holds already. Neither the document nor the visibility
    // (null: nothing is drawn) is owned; both outlive the model.
    ElementListModel(int elementKind, WorkspaceDocument* document, ElementVisibility* visibility,
                     QObject* parent = nullptr);
    ~ElementListModel() override;

    int elementKind() const { return mKind; }
    WorkspaceDocument* document() const { return mDocument; }
    ElementVisibility* visibility() const { return mVisibility; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A valid index is selectable, editable, user-checkable and enabled.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the check state: shows or hides the element's render object.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The row's element; a null handle for an invalid index or row.
    WorkspaceObject element(const QModelIndex& index) const;
    // The element's row, invalid when it is not listed.
    QModelIndex indexOf(const VeskCore::Object* element) const;
    // The document's elements of the kind, in project order (all cameras).
    static QVector<WorkspaceObject> elementsOf(const WorkspaceDocument& document, int elementKind);
    // The element's name as the project holds it (UTF-8).
    static QString nameOf(const WorkspaceObject& element);
    // The names of dense clouds and meshes without visibility: a mid grey
    // that reads on the dark and the light styles alike.
    static QColor unstructuredTextColour();

signals:
    // After a row's check box was applied.
    void indexCheckStateChanged(const QModelIndex& index, Qt::CheckState state);

protected:
    // What a row shows for the roles other than the check state.
    virtual QVariant elementData(const WorkspaceObject& element, int role) const = 0;
    // Whether the row's box may be checked now (cameras: when oriented).
    virtual bool isCheckable(const WorkspaceObject& /*element*/) const { return true; }
    // Hooks of the subclasses, after the row was added and before it goes.
    virtual void rowAdded(const WorkspaceObject& /*element*/) {}
    virtual void rowRemoved(const WorkspaceObject& /*element*/) {}
    // The document changed the element in place (its data, its engine
    // object, a camera's photo turned); the row is repainted after.
    virtual void rowChanged(const WorkspaceObject& /*element*/, int /*what*/) {}
    // Repaints the row of the element (every row for a null pointer).
    void refresh(const VeskCore::Object* element);

private:
    void onElementAdded(const WorkspaceObject& element);
    void onElementAboutToBeRemoved(const WorkspaceObject& element);
    void onElementRenamed(const WorkspaceObject& element);
    void onElementChanged(const WorkspaceObject& element, int what);
    void onVisibilityChanged(int elementKind);
    int rowOf(const VeskCore::Object* element) const;

    const int mKind;
    WorkspaceDocument* mDocument;
    ElementVisibility* mVisibility;
    QVector<WorkspaceObject> mRows;
};
