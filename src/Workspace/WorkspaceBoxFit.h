#pragma once
// The workspace box fitted to a sparse cloud, as the document sets it when
// its first sparse cloud arrives and as "Reset BB" resets it: the cloud's
// robust box in a frame (the one the 3-D view draws the workspace in, so
// that the box comes out axis-aligned there), turned back into world
// coordinates.
#include <Eigen/Geometry>

#include "Workspace/WorkspaceBox.h"

namespace DozuViD {
class PointCloud;
}

namespace WorkspaceBoxFit {

// Fits the box to the cloud's robust bounding box in the frame; the cloud's
// own box is left as its robust box in its coordinates. False (box
// untouched) for a cloud without points or without a finite box.
bool fitToCloud(DozuViD::PointCloud& cloud, const Eigen::Quaterniond& frame, WorkspaceBox& box);

} // namespace WorkspaceBoxFit
