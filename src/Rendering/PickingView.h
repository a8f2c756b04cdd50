#pragma once
// What the picker needs of the 3-D view: the picking ray through a widget
// position and the scene point a ray hits, both in workspace coordinates
// and in doubles. The render viewport implements it.
#include <Eigen/Core>

struct PickingRay {
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    Eigen::Vector3d direction = Eigen::Vector3d::UnitZ();
};

class PickingView {
public:
    virtual ~PickingView() = default;
    // The ray through the pixel at widget position (x, y).
    virtual PickingRay pickingRay(double x, double y) const = 0;
    // Whether the ray hits the scene; the hit goes to point.
    virtual bool pickPoint(const PickingRay& ray, Eigen::Vector3d& point) const = 0;
};
