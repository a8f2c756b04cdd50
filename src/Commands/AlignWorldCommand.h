#pragma once
// Aligns the project to a user coordinate system (two vectors: the up
// vector onto a target; three vectors: up and two directions). The world
// transformations of the alignment are decided first from the cameras and
// the sparse cloud (compute, or computeEdit for the whole edit in a job);
// the command applies them in turn, with the workspace box and key points
// (one WorldTransformationCommand over the steps, so undo and redo are
// exact), and fits the view's reference system to the up axis; undo puts
// the elements and the reference system back.
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "Workspace/SceneLevelling.h"
#include "Workspace/UndoCommand.h"

class WorkspaceDocument;
class WorldTransformationCommand;

class AlignWorldCommand : public UndoCommand {
public:
    // What the alignment is given: the up vector with a target vector, or
    // with two directions.
    struct Vectors {
        Eigen::Vector3d up;
        Eigen::Vector3d target = Eigen::Vector3d::UnitY();
        Eigen::Vector3d firstDirection = Eigen::Vector3d::UnitX();
        Eigen::Vector3d secondDirection = Eigen::Vector3d::UnitZ();
        bool threeVectors = false;
    };
    // The positions the steps are decided from, taken on the GUI thread;
    // empty without a sparse cloud.
    struct Input {
        Eigen::Matrix3Xd centres, points;
        PointSelection selection;
        double gridSize = 50.0;
        bool hasCloud = false;
    };

    static Input input(const WorkspaceDocument& document);
    // The job: the steps; no step without a sparse cloud. Any thread.
    static std::vector<WorldStep> compute(Input input, const Vectors& vectors);
    // The whole edit from an input taken before: compute, then the command
    // on those steps, to be pushed on the GUI thread. Any thread.
    static std::unique_ptr<UndoCommand> computeEdit(WorkspaceDocument* document, Input input, const Vectors& vectors);

    AlignWorldCommand(WorkspaceDocument* document, const Vectors& vectors, const std::vector<WorldStep>& steps);
    // Decide on the calling thread at construction (no event loop runs).
    AlignWorldCommand(WorkspaceDocument* document, const Eigen::Vector3d& upVector,
                      const Eigen::Vector3d& firstDirection, const Eigen::Vector3d& secondDirection);
    AlignWorldCommand(WorkspaceDocument* document, const Eigen::Vector3d& upVector,
                      const Eigen::Vector3d& targetVector);
    ~AlignWorldCommand() override;

    void redo() override;
    void undo() override;

    const std::vector<WorldStep>& steps() const { return mSteps; }
    // The product of the steps' scales.
    double scale() const;

private:
    WorkspaceDocument* mDocument;
    Vectors mVectors;
    std::vector<WorldStep> mSteps;
    // Made at the first redo.
    std::unique_ptr<WorldTransformationCommand> mMove;
    bool mApplied = false;
    std::vector<double> mSavedReferenceTranslation{0, 0, 0};
    double mSavedReferenceScale = 1.0;
    std::vector<double> mSavedReferenceRotation;
};
