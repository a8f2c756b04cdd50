#pragma once
// The item delegate of the mesh page: rename, show or hide the current
// mesh, copy it, export, the volume of the selected meshes, making them
// structured or unstructured, transform, a dense cloud extracted from each
// selected mesh (built on the thread pool, added as one undo step),
// removal and properties. Entries that need one mesh are left out of the
// menu for a selection of any other size.
#include "Interface/Panels/ElementListDelegate.h"

class StereoMeshListDelegate : public ElementListDelegate {
    Q_OBJECT
public:
    StereoMeshListDelegate(WorkspaceDocument* document, QAbstractItemView* view, ElementVisibility* visibility,
                           QObject* parent);

    std::unique_ptr<QMenu> createContextMenu(const QPoint& point) override;

    // The undo step that adds a dense cloud made from the vertices (with
    // their visibility) of each mesh, named "<mesh> point cloud"; built on
    // any thread, from the document's names as they are.
    static UndoCommand* extractPointClouds(WorkspaceDocument& document, const WorkspaceObjectList& meshes);

protected slots:
    void makeCopyActionTriggered();
    void removeTriggered();
    void exportTriggered();
    void visibilityTriggered(bool visible);
    void computeVolumeMeshTriggered();
    void makeStructuredActionTriggered();
    void makeUnstructuredActionTriggered();
    void transformTriggered();
    void extractPointCloudTriggered();

protected:
    void rename(const WorkspaceObject& element, const QString& name) override;
    QString menuName() const override { return "StereoMeshListDelegate"; }
    void removeSelection() override { removeTriggered(); }
};
