#pragma once
// Aligns the project to a user coordinate system (two vectors: the up
// vector onto a target; three vectors: up and two directions). The world
// transformations of the alignment are decided first from the cameras and
// the sparse cloud (compute, or computeAndPush for the whole round trip);
// the command applies them in turn, with the workspace box and key points,
// and fits the view's reference system to the up axis; undo applies their
// inverses in reverse order and restores the reference system.
#include <vector>

#include <Eigen/Core>
#include <QFuture>

#include "Workspace/SceneLevelling.h"
#include "Workspace/UndoCommand.h"

class WorkspaceDocument;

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
    // Takes the input, runs compute on the thread pool with the context's
    // progress display, then pushes the command from the GUI thread's event
    // loop.
    static QFuture<void> computeAndPush(WorkspaceDocument& document, const Vectors& vectors);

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
    bool mApplied = false;
    std::vector<double> mSavedReferenceTranslation{0, 0, 0};
    double mSavedReferenceScale = 1.0;
    std::vector<double> mSavedReferenceRotation;
};
