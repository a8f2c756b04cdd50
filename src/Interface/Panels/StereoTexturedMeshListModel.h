#pragma once
// The textured meshes of the project panel: the name (also as tool tip) and
// a check box for the mesh in the 3-D view.
#include "Interface/Panels/ElementListModel.h"

class WorkspaceStereoTexturedMesh;

class StereoTexturedMeshListModel : public ElementListModel {
    Q_OBJECT
public:
    StereoTexturedMeshListModel(WorkspaceDocument* document, ElementVisibility* visibility, QObject* parent = nullptr);
    ~StereoTexturedMeshListModel() override;

    // Null for an invalid index or row.
    WorkspaceStereoTexturedMesh* stereoTexturedMesh(const QModelIndex& index) const;

protected:
    QVariant elementData(const WorkspaceObject& element, int role) const override;
};
