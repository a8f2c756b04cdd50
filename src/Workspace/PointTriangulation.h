#pragma once
// One 3-D point from its raw (distorted) pixel positions in oriented
// photographs: the least-squares intersection of the viewing rays, refined
// by a bundle adjustment in which every camera is held fixed. Stateless;
// any thread. Fewer than two usable views give a NaN point, which callers
// must not use as a position.
#include <map>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceCamera.h"

using CameraObservations = std::map<VeskCore::Pointer0<DozuViD::Camera>, Eigen::Vector2d>;
using WorkspaceCameraObservations = std::map<WorkspaceCameraPtr, Eigen::Vector2d>;

Eigen::Vector3d triangulatePoint(const CameraObservations& observations, bool undistort);
Eigen::Vector3d triangulateWorkspacePoint(const WorkspaceCameraObservations& observations, bool undistort);

// The names the control-point tools use for the same two computations.
inline Eigen::Vector3d triangulateFromObservations(const CameraObservations& observations, bool undistort)
{
    return triangulatePoint(observations, undistort);
}
inline Eigen::Vector3d triangulateControlPoint(const WorkspaceCameraObservations& observations, bool undistort)
{
    return triangulateWorkspacePoint(observations, undistort);
}
// Keyed by camera elements not owned by the map; flag 1 undistorts.
Eigen::Vector3d triangulateObservations(const std::map<WorkspaceCamera*, Eigen::Vector2d>& observations, int flag);
