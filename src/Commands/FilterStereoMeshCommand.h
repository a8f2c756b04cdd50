#pragma once
// Exchanges the engine mesh of a mesh element for one its creator has
// filtered or converted already, and back; both meshes are kept.
#include <QString>
#include "Workspace/DocumentCommand.h"

#include "Workspace/WorkspaceStereoMesh.h"

class FilterStereoMeshCommand : public DocumentCommand {
public:
    FilterStereoMeshCommand(const QString& text, const WorkspaceStereoMeshPtr& stereoMesh,
                            const VeskCore::Pointer0<VeskBramor::StereoMesh>& filteredMesh, bool recreateRenderObject);

    void redo() override { apply(mFilteredMesh); }
    void undo() override { apply(mPreviousMesh); }

private:
    void apply(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh);

    WorkspaceStereoMeshPtr mStereoMesh;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mFilteredMesh;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mPreviousMesh;
    bool mRecreateRenderObject;
};
