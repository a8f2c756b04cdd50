#pragma once
// The ball that shows the pivot of the pivot camera style, placed in world
// coordinates; the style keeps its on-screen size constant by scaling it.
#include <Eigen/Core>

class PivotMarker {
public:
    virtual ~PivotMarker();
    virtual void setPosition(const Eigen::Vector3d& worldPosition) = 0;
    // The ball's radius in world units (1 at scale 1).
    virtual void setScale(double scale) = 0;
    virtual void setVisible(bool visible) = 0;
};
