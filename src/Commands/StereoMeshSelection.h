#pragma once
// A selection of vertices of one mesh element: one mask byte per vertex.
// Deleting removes the selected vertices with their triangles and keeps
// them for the restoration, which puts every vertex back at its place.
#include "Commands/Selection.h"
#include "Workspace/WorkspaceStereoMesh.h"

class StereoMeshSelection : public Selection {
public:
    StereoMeshSelection(const WorkspaceStereoMeshPtr& element, const std::vector<std::uint8_t>& mask);

    const WorkspaceStereoMeshPtr& element() const { return mElement; }
    WorkspaceObject target() const override { return WorkspaceObject(mElement); }

    Kind kind() const override { return Mesh; }
    bool canDelete() const override;
    // The cameras of the selected vertices' visibility.
    std::vector<DozuViD::Camera*> visibleCameras() const override;
    bool merge(const Selection* other, bool add) override { return mergeMask(other, add); }
    void deleteItems() override;
    void restoreItems() override;

private:
    WorkspaceStereoMeshPtr mElement;
    bool mDeleted = false;
    VeskBramor::StereoMesh::RemovedVertices mRemoved;
};
