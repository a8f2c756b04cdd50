#pragma once
// Moves the whole project by one similarity and decides what the view's
// rendering reference system does: stays (Keep), is refitted to the up
// axis (FitUpAxis), alone shows the change (ReferenceOnly) or compensates
// so that the view shows the elements where they were (Compensate).
//
// Built from angles the command stands for p -> s (R p + t). Built from a
// matrix it applies the matrix as given: p -> M p = s R p + t, where
// s R = M's upper-left block and 1/s the creator's factor.
//
// Undo is exact: the first redo moves copies of the dense clouds and meshes
// (the elements are given the copies, the originals are kept) and the
// other elements in place, keeping what they held before and after; undo
// and later redos only put one of the two back. The moved values come from
// the project as the command finds it, so that the command can follow
// others in one batch.
#include <functional>
#include <memory>
#include <vector>

#include <Eigen/Core>
#include "Workspace/DocumentCommand.h"

class WorkspaceDocument;
struct WorldStep;

class WorldTransformationCommand : public DocumentCommand {
public:
    enum ReferenceMode { Keep = 0, FitUpAxis = 1, ReferenceOnly = 2, Compensate = 3 };

    WorldTransformationCommand(const QString& text, const std::vector<double>& translation,
                               const std::vector<double>& eulerAngles, double scale, int referenceMode,
                               bool withVisibilityOnly);
    WorldTransformationCommand(const QString& text, const Eigen::Matrix4d& matrix, double factor, int referenceMode,
                               bool withVisibilityOnly);
    // The steps applied in turn (each as WorkspaceDocument::transformWorld
    // takes it, with the box and key points); the reference system is kept.
    WorldTransformationCommand(const QString& text, std::vector<WorldStep> steps, bool withVisibilityOnly);
    // A point's exact new place (a change of map projection).
    using PointMap = std::function<Eigen::Vector3d(const Eigen::Vector3d&)>;
    // Moves by the matrix as above, then puts every position the matrix
    // moved where the map takes its old place: camera centres, control
    // points, sparse and dense points, mesh vertices and drawings. Turns
    // (camera orientations, normals), the box and the key points follow the
    // matrix. A position the map gives no finite place keeps the matrix's.
    WorldTransformationCommand(const QString& text, const Eigen::Matrix4d& matrix, double factor, int referenceMode,
                               PointMap map);
    ~WorldTransformationCommand() override;

    // Rotation = factor times M's upper-left block, translation its last
    // column, scale 1/factor; Euler angles of the rotation in degrees.
    void setTransformation(const Eigen::Matrix4d& matrix, double factor);

    void redo() override;
    void undo() override;

    // The similarity of factor times M's upper-left block and M's last
    // column: the rotation block, translation, Euler angles (degrees,
    // R = Rx Ry Rz) and scale 1/factor.
    static void decompose(const Eigen::Matrix4d& matrix, double factor, Eigen::Matrix3d& rotation,
                          std::vector<double>& translation, std::vector<double>& eulerAngles, double& scale);
    // Moves the workspace box and the key points with the similarity, or
    // back.
    static void moveBoxAndKeyPoints(WorkspaceDocument& document, const std::vector<double>& translation,
                                    const std::vector<double>& eulerAngles, double scale, bool inverse);

    const std::vector<double>& eulerAngles() const { return mEulerAngles; }
    double scale() const { return mScale; }
    // The translation handed to the document's world transformation.
    std::vector<double> appliedTranslation() const;

private:
    struct Geometry;
    void move(WorkspaceDocument& d);
    void mapMovedPositions(WorkspaceDocument& d) const;

    std::unique_ptr<Geometry> mBefore;
    std::unique_ptr<Geometry> mAfter;
    // Set: what the document moves by instead of the one similarity.
    std::vector<WorldStep> mSteps;
    PointMap mPointMap;
    std::vector<double> mTranslation{0, 0, 0};
    std::vector<double> mEulerAngles{0, 0, 0};
    Eigen::Matrix3d mRotationMatrix = Eigen::Matrix3d::Identity();
    double mScale = 1.0;
    bool mWithVisibilityOnly;
    // Whether the translation is applied after the scale (matrix form).
    bool mTranslationScaled;
    std::vector<double> mSavedReferenceRotation;
    std::vector<double> mSavedReferenceTranslation{0, 0, 0};
    double mSavedReferenceScale = 1.0;
    int mReferenceMode;
};
