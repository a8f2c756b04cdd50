#pragma once
// Brings a reconstruction into the frame of the 3-D view's ground grid: its
// up direction onto the up axis, its largest extent to two thirds of
// Rendering/GridSize, the centroid of its reliable points onto the up axis
// and its lowest reliable point or camera centre onto the ground plane.
// Either as the document's rendering reference system (renderingOnly) or
// applied to the data.
#include <cstdint>
#include <vector>

#include <Eigen/Core>
#include <QVector>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Math/AABB.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"

class WorkspaceDocument;
namespace VeskCore {
class Settings;
}

using EngineCameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;
using PointSelection = std::vector<std::int32_t>;

// One world transformation of an alignment, as WorkspaceDocument's
// transformWorld takes it: p -> R (scale p) + translation, R = Rx Ry Rz of
// the rotation's angles in degrees.
struct WorldStep {
    std::vector<double> translation{0, 0, 0};
    std::vector<double> rotation{0, 0, 0};
    double scale = 1.0;
};
// Moves positions as the step moves the data.
void applyWorldStep(const WorldStep& step, Eigen::Matrix3Xd& positions);
// The steps alignToUpVector applies to the data, decided
// from the camera centres and the points (the reliable ones selected),
// which move along: targetUp turned onto -upVector, the extent fitted to
// the grid, the centroid centred and dropped to the ground. Any thread.
std::vector<WorldStep> upVectorAlignment(Eigen::Matrix3Xd& centres, Eigen::Matrix3Xd& points,
                                         const PointSelection& selection, const Eigen::Vector3d& upVector,
                                         const Eigen::Vector3d& targetUp, double gridSize);
// Q's component perpendicular to `up` turned onto X, then the plane of Q
// and R levelled: upVectorAlignment of `up` onto -(Q x R).
std::vector<WorldStep> threeVectorAlignment(Eigen::Matrix3Xd& centres, Eigen::Matrix3Xd& points,
                                            const PointSelection& selection, const Eigen::Vector3d& up,
                                            const Eigen::Vector3d& direction1, const Eigen::Vector3d& direction2,
                                            double gridSize);

// Turns targetUp onto -upVector (upVector onto targetUp when they are
// perpendicular), fits the grid and centres on the ground: as the
// document's reference system, or applied through transformWorld.
void alignToUpVector(WorkspaceDocument& document, const Eigen::Vector3d& upVector, const Eigen::Vector3d& targetUp,
                     bool renderingOnly);
// The document, levelled with its oriented cameras and first sparse cloud;
// nothing without both.
void autoAlignWorkspace(WorkspaceDocument& document, const Eigen::Vector3d& upVector, bool renderingOnly,
                        bool useCameraUpVectors);
void autoAlignCameras(const QVector<WorkspaceCameraPtr>& cameras, const WorkspacePointCloudPtr& cloud,
                      const Eigen::Vector3d& upVector, bool renderingOnly, bool useCameraUpVectors,
                      WorkspaceDocument* document = nullptr);
// Applied mode changes the engine objects in place (with the grid size of
// the document's settings, the default without a document); rendering-only
// mode sets the reference system of the document, which it then needs.
void autoAlignReconstruction(const EngineCameraList& cameras, const VeskCore::Pointer0<DozuViD::PointCloud>& cloud,
                             const Eigen::Vector3d& upVector, bool renderingOnly, bool useCameraUpVectors,
                             WorkspaceDocument* document = nullptr);

// Points seen by at least 3 cameras whose distance to the mean is not a
// median-absolute-deviation outlier (factor 5.2); all points when fewer
// than 2 pass.
PointSelection selectReliablePoints(const DozuViD::PointCloud& cloud);
// Largest side of the box of the selected points and the camera centres;
// 1 when degenerate.
double sceneExtent(const Eigen::Matrix3Xd& centres, const Eigen::Matrix3Xd& points, const PointSelection& indices);
// Minus the selected points' mean, then (dropToGround) down along `up` so
// that the lowest selected point or centre lies on the ground plane.
Eigen::Vector3d centringTranslation(const Eigen::Matrix3Xd& centres, const Eigen::Matrix3Xd& points,
                                    const PointSelection& indices, const Eigen::Vector3d& up, bool dropToGround);
Eigen::Vector3d boxCentringTranslation(const VeskCore::AABB& box, const Eigen::Vector3d& up, bool dropToGround);
// Axis (zero for none) and angle of the rotation that turns the cameras'
// mean image-down direction onto -upVector.
Eigen::Vector3d upRotationFromCameras(const EngineCameraList& cameras, const Eigen::Vector3d& upVector,
                                      double& angle);
// The same from the normal of the least-median-of-squares plane through the
// camera centres, pointing towards the cloud; the camera axes when the fit
// fails.
Eigen::Vector3d upRotationFromCameraPlane(const EngineCameraList& cameras, const DozuViD::PointCloud& cloud,
                                          const Eigen::Vector3d& upVector, double& angle);
void normalizeVector3(Eigen::Vector3d& v);
Eigen::Vector3d unitDirection(const Eigen::Vector3d& p, const Eigen::Vector3d& q);

// Rendering/GridSize, 50 without a settings store.
double gridSize(const VeskCore::Settings* settings);
// Euler angles in degrees (R = Rx Ry Rz; first in [0, 180]) of (axis, angle).
std::vector<double> eulerDegrees(const Eigen::Vector3d& axis, double angle);
Eigen::Matrix3Xd cameraCentres(const EngineCameraList& cameras);
Eigen::Matrix3Xd pointPositions(const DozuViD::PointCloud& cloud);
