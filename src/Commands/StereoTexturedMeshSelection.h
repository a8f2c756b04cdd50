#pragma once
// A selection of vertices of one textured-mesh element: one mask byte per
// vertex. Deleting removes the selected vertices with their triangles; the
// restoration gives the mesh back its geometry as it was before.
#include "Commands/Selection.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

class StereoTexturedMeshSelection : public Selection {
public:
    StereoTexturedMeshSelection(const WorkspaceStereoTexturedMeshPtr& element, const std::vector<std::uint8_t>& mask);

    const WorkspaceStereoTexturedMeshPtr& element() const { return mElement; }
    WorkspaceObject target() const override { return WorkspaceObject(mElement); }

    Kind kind() const override { return TexturedMesh; }
    bool canDelete() const override;
    bool merge(const Selection* other, bool add) override { return mergeMask(other, add); }
    void deleteItems() override;
    void restoreItems() override;

private:
    WorkspaceStereoTexturedMeshPtr mElement;
    bool mDeleted = false;
    Eigen::MatrixXd mVertices;
    VeskBramor::StereoTexturedMesh::IndexColumn mTriangles;
    Eigen::MatrixXf mNormals;
    Eigen::MatrixXf mTexCoords;
};
