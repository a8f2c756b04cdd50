#pragma once
// Computes the volume of a mesh on the thread pool, or sets one computed
// elsewhere (a volume mesh with its value and vertex map); undo clears the
// volume record and restores the one the mesh had before, if any.
#include <cstdint>
#include <vector>

#include "Workspace/DocumentCommand.h"

#include "Workspace/WorkspaceStereoMesh.h"

class ComputeMeshVolumeCommand : public DocumentCommand {
public:
    ComputeMeshVolumeCommand(const WorkspaceStereoMeshPtr& mesh,
                             const VeskCore::Pointer0<VeskBramor::StereoMesh>& volumeMesh, double volume,
                             const std::vector<std::int32_t>& indices);

    void redo() override;
    void undo() override;

private:
    struct Record {
        bool present = false;
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh;
        std::vector<std::int32_t> map;
        std::string volume, sha;
    };

    std::vector<std::int32_t> mIndices;
    WorkspaceStereoMeshPtr mMesh;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mVolumeMesh;
    double mVolume;
    Record mPrevious;
};
