#pragma once
// Moves one dense cloud or mesh by a 4 x 4 similarity, with the control
// points placed on it. The moved copy of the engine object is computed
// first (compute, or the computing form constructed in a job); the command
// exchanges the element's engine object for it and undo gives the element
// its own object and the control points their own positions back, exactly.
#include <Eigen/Core>
#include <QVector>

#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceObject.h"

namespace VeskBramor {
class StereoPointCloud;
class StereoMesh;
} // namespace VeskBramor

class TransformWorkspaceObjectCommand : public DocumentCommand {
public:
    // The moved copy: the one of the element's kind, null when the element
    // has no engine object.
    struct Result {
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud;
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh;
    };

    // The job: a moved copy of the element's engine object, which is only
    // read. Any thread.
    static Result compute(const WorkspaceObject& object, const Eigen::Matrix4d& matrix);

    TransformWorkspaceObjectCommand(const WorkspaceObject& object, const Eigen::Matrix4d& matrix,
                                    const Result& result);
    // Computes on the calling thread at construction (no event loop runs).
    TransformWorkspaceObjectCommand(const WorkspaceObject& object, const Eigen::Matrix4d& matrix);
    ~TransformWorkspaceObjectCommand() override;

    void redo() override;
    void undo() override;

private:
    void announce(bool exchanged);

    WorkspaceObject mObject;
    Eigen::Matrix4d mMatrix;
    Result mMoved;
    Result mOriginal;
    // The control points on the element, with their positions and known
    // coordinates before.
    QVector<WorkspaceControlPointPtr> mPoints;
    QVector<Eigen::VectorXd> mPositions;
    QVector<Eigen::VectorXd> mKnown;
};
