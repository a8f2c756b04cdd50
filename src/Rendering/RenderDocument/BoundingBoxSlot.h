#pragma once
// What the render document asks of the workspace box it shows: fit it to
// the first sparse cloud, put it back to the unit box when the last cloud
// goes, reset and hide it when the scene is cleared, and where it is.
#include <Eigen/Core>

#include "Workspace/WorkspacePointCloud.h"

class BoundingBoxSlot {
public:
    virtual ~BoundingBoxSlot() = default;

    // Fits the box to the cloud without an undo step.
    virtual void fitToCloud(const WorkspacePointCloudPtr& cloud) = 0;
    // Identity orientation, the origin, size (1, 1, 1).
    virtual void resetPose() = 0;
    // Resets the box and hides it.
    virtual void clear() = 0;
    virtual Eigen::Vector3d worldPosition() const = 0;
};
