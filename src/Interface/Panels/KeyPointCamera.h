#pragma once
// What the key-point panel and the key-point dialog ask of the 3-D view:
// its camera's pose and a move to a pose, both in workspace coordinates
// (before the scene's world transform), the key-point animation's play and
// stop, and the key points shown or hidden.
#include <Eigen/Core>
#include <Eigen/Geometry>

class KeyPointCamera {
public:
    virtual ~KeyPointCamera() = default;

    // False while there is no view.
    virtual bool cameraPose(Eigen::Vector3d& position, Eigen::Quaterniond& orientation) const = 0;
    virtual void moveCamera(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation) = 0;
    // False when nothing started (no view).
    virtual bool playAnimation() = 0;
    virtual void stopAnimation() = 0;
    virtual void showKeyPoints(bool show) = 0;
};
