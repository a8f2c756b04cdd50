#pragma once
// Gives a mesh its volume record: one computed first (compute, or
// computeEdit for the whole edit, run as a job) or one computed elsewhere (a
// volume mesh with its value and vertex map). Undo clears the record and
// restores the one the mesh had before, if any. What the view shows is the
// pusher's business.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QVector>

#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceStereoMesh.h"

class ComputeMeshVolumeCommand : public DocumentCommand {
public:
    // A volume record; present false when there is nothing to set (no
    // engine mesh, or its volume is current).
    struct Result {
        bool present = false;
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh;
        std::vector<std::int32_t> map;
        std::string volume, sha;
        // Measured on the mesh's own triangles made to close (no
        // visibility to rebuild a surface from), and what that changed.
        bool repaired = false;
        std::string repairs;
    };

    // The job: the closed volume mesh of the mesh, its volume and vertex
    // map; the mesh is only read. A closed, consistently oriented mesh is
    // its own; one with visibility is rebuilt around its vertices; one
    // without is its own triangles made to close. Any thread.
    static Result compute(const WorkspaceStereoMesh& mesh);
    // The job: compute for each mesh, and one command (a batch named text
    // for several). Any thread.
    static std::unique_ptr<UndoCommand> computeEdit(const QVector<WorkspaceStereoMeshPtr>& meshes,
                                                    const QString& text);

    ComputeMeshVolumeCommand(const WorkspaceStereoMeshPtr& mesh, const Result& result);
    // A null volumeMesh: computes on the calling thread at construction (no
    // event loop runs); else the given record.
    ComputeMeshVolumeCommand(const WorkspaceStereoMeshPtr& mesh,
                             const VeskCore::Pointer0<VeskBramor::StereoMesh>& volumeMesh, double volume,
                             const std::vector<std::int32_t>& indices);

    void redo() override;
    void undo() override;

private:
    struct Previous {
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh;
        std::vector<std::int32_t> map;
        ElementProperties properties;
    };
    static void apply(WorkspaceStereoMesh& mesh, const Result& record);

    WorkspaceStereoMeshPtr mMesh;
    Result mResult;
    Previous mPrevious;
};
