#pragma once
// The meshes of the project panel: the name ("Mesh" for an unnamed one),
// marked "%1 (Unstructured)" and drawn dark when the mesh has no per-camera
// visibility, the name as tool tip and a check box for the mesh in the 3-D
// view.
#include "Interface/Panels/ElementListModel.h"

class WorkspaceStereoMesh;

class StereoMeshListModel : public ElementListModel {
    Q_OBJECT
public:
    StereoMeshListModel(WorkspaceDocument* document, ElementVisibility* visibility, QObject* parent = nullptr);
    ~StereoMeshListModel() override;

    // Null for an invalid index or row.
    WorkspaceStereoMesh* stereoMesh(const QModelIndex& index) const;

protected:
    QVariant elementData(const WorkspaceObject& element, int role) const override;
};
