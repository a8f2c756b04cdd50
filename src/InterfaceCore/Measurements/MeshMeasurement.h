#pragma once
// The area of a mesh or a textured mesh, or the enclosed volume of one of
// them or of a dense cloud: computed on a pool thread from the element
// alone, then applied on the GUI thread by one command (a mesh's or a
// cloud's volume record, and the closed volume mesh as a new element; a
// textured mesh keeps no record). A measurement that is not a finite number, or a volume
// that is not above 0 (a cloud without visibility), is a failure; a
// volume whose surface is not one closed solid comes with a warning (for a
// mesh without visibility, what was changed to close it).
#include <string>

#include <Eigen/Core>

#include "Commands/ComputeMeshVolumeCommand.h"

class UndoCommand;
class WorkspaceDocument;
class WorkspaceObject;

class MeshMeasurement {
public:
    enum Mode { Volume = 0, Area = 1 };

    struct Outcome {
        // The measurement; -1 after a failure.
        double value = -1;
        std::string message;
        // A mesh's new volume record (present false when the stored one is
        // current), or a cloud's record texts.
        ComputeMeshVolumeCommand::Result meshRecord;
        std::string cloudVolume, cloudSha;
        // The closed surface of a volume, to add as an element.
        VeskCore::Pointer0<VeskBramor::StereoMesh> volumeMesh;
        // A volume measured on a surface that does not enclose one solid:
        // what it is (its parts, open, non-manifold and misoriented edges,
        // meeting triangles); empty otherwise.
        std::string warning;

        bool succeeded() const { return value >= 0; }
    };

    // Any thread; reads the element only. Catches what the computation
    // throws (memory exhausted) and returns it as a failure.
    static Outcome compute(Mode mode, const WorkspaceObject& element);
    // GUI thread: the command that applies a successful volume outcome
    // (null for an area or a failure). The volume mesh becomes an element
    // named volumeName, for a mesh or a textured mesh only when saveMesh is
    // set.
    static UndoCommand* command(WorkspaceDocument& document, const WorkspaceObject& element, const Outcome& outcome,
                                bool saveMesh, const std::string& volumeName);

    // SHA-256 of the positions (three doubles per column), lower-case hex.
    static std::string positionsSha(const Eigen::Matrix3Xd& positions);
};
