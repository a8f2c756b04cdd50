#pragma once
// What the Scene menu asks of the workspace box in the 3-D view beyond
// showing it: the edit tool on it, fitting it to a sparse cloud as one undo
// step, setting it from values without one, and where it is. The menu
// acts on the box of the render document it is given (ViewBoundingBox)
// unless another one is installed (SceneMenu::setBoundingBox).
#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Workspace/WorkspacePointCloud.h"

class SceneBoundingBox {
public:
    enum EditMode { Translation = 0, Scaling = 1, Rotation = 2, NoTool = 3 };

    virtual ~SceneBoundingBox() = default;

    virtual void setEditMode(EditMode mode) = 0;
    // Fits the box to the cloud (outliers left out) and records it as the
    // undo step "Reset BB".
    virtual void recomputeAndReset(const WorkspacePointCloudPtr& cloud) = 0;
    // Half-extents, centre and orientation; no undo step.
    virtual void setBox(const Eigen::Vector3d& halfExtents, const Eigen::Vector3d& centre,
                        const Eigen::Quaterniond& orientation) = 0;
    // The box centre in world coordinates.
    virtual Eigen::Vector3d worldPosition() const = 0;
};
