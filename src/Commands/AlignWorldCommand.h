#pragma once
// Aligns the project to a user coordinate system (two vectors: the up
// vector onto a target; three vectors: up and two directions) and measures
// the similarity the alignment applied from the reference cloud's points
// before and after, so that undo takes exactly that similarity back.
#include <vector>

#include <Eigen/Core>
#include "Workspace/UndoCommand.h"

class WorkspaceDocument;

class AlignWorldCommand : public UndoCommand {
public:
    AlignWorldCommand(WorkspaceDocument* document, const Eigen::Vector3d& upVector,
                      const Eigen::Vector3d& firstDirection, const Eigen::Vector3d& secondDirection);
    AlignWorldCommand(WorkspaceDocument* document, const Eigen::Vector3d& upVector,
                      const Eigen::Vector3d& targetVector);
    ~AlignWorldCommand() override;

    // The alignment as p -> M p with M's upper-left block (1/factor) R.
    void setTransformation(const Eigen::Matrix4d& matrix, double factor);

    void redo() override;
    void undo() override;

    const std::vector<double>& eulerAngles() const { return mEulerAngles; }
    double scale() const { return mScale; }
    const std::vector<double>& translation() const { return mTranslation; }

private:
    void align();
    Eigen::Matrix3Xd referencePositions() const;

    WorkspaceDocument* mDocument;
    Eigen::Vector3d mUpVector;
    Eigen::Vector3d mTargetVector = Eigen::Vector3d::UnitY();
    Eigen::Vector3d mFirstDirection = Eigen::Vector3d::UnitX();
    Eigen::Vector3d mSecondDirection = Eigen::Vector3d::UnitZ();
    bool mUpVectorMode;
    // Applied after the scale: p -> scale R p + translation.
    std::vector<double> mTranslation{0, 0, 0};
    std::vector<double> mEulerAngles{0, 0, 0};
    Eigen::Matrix3d mRotationMatrix = Eigen::Matrix3d::Identity();
    double mScale = 1.0;
    bool mMeasured = false;
    std::vector<double> mSavedReferenceTranslation{0, 0, 0};
    double mSavedReferenceScale = 1.0;
    std::vector<double> mSavedReferenceRotation;
};
