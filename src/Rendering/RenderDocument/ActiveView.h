#pragma once
// What the render document asks of its active 3-D view (the viewport and
// its camera controller): the camera's target, forgetting the current
// camera, the default view, the overlays and the unit text of the
// reference-system overlay. Positions are world positions in doubles.
#include <string>

#include <Eigen/Core>

class ActiveView {
public:
    virtual ~ActiveView() = default;

    virtual void setCameraTarget(const Eigen::Vector3d& worldPosition) = 0;
    // Gives the current camera its pyramid back and forgets it; called
    // while the removed camera's render object still exists.
    virtual void clearCurrentCamera() = 0;
    virtual void resetView() = 0;
    virtual void createOverlays() = 0;
    virtual void setUnit(const std::string& unit) = 0;
};
