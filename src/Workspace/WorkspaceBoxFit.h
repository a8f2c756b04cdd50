#pragma once
// The workspace box fitted to a sparse cloud, as the 3-D view resets it when
// the cloud arrives and as the batch job takes it for its region: the
// cloud's robust box in the frame of the document's rendering rotation (so
// that it comes out axis-aligned in the view), turned back into world
// coordinates.
#include <Eigen/Geometry>

#include "Workspace/WorkspaceBox.h"

class WorkspaceDocument;
namespace DozuViD {
class PointCloud;
}

namespace WorkspaceBoxFit {

// The document's rendering rotation (the frame the view draws the
// workspace in).
Eigen::Quaterniond documentFrame(const WorkspaceDocument& document);

// Fits the box to the cloud's robust bounding box in the frame; the cloud's
// own box is left as its robust box in its coordinates. False (box
// untouched) for a cloud without points or without a finite box.
bool fitToCloud(DozuViD::PointCloud& cloud, const Eigen::Quaterniond& frame, WorkspaceBox& box);

} // namespace WorkspaceBoxFit
