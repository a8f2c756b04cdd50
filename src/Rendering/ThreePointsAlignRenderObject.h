#pragma once
// The ghost of the align-with-three-points tool: the segment from the
// origin to the cursor (red while the first axis is picked, then green),
// the two picked axes as red and green arrows and, once the first axis is
// known, the blue normal of the plane towards the cursor.
#include "Rendering/GhostRenderObject.h"

class ThreePointsAlignRenderObject : public GhostRenderObject {
    Q_OBJECT
public:
    ThreePointsAlignRenderObject(const std::string& name, const RenderFrame& frame,
                                 const VeskCore::Settings* settings);

    void setOrigin(const Eigen::Vector3d& origin)
    {
        mOrigin = origin;
        mPicked = true;
    }
    // Second and third pick minus the origin.
    void setFirstAxis(const Eigen::Vector3d& axis) { mFirstAxis = axis; }
    void setSecondAxis(const Eigen::Vector3d& axis) { mSecondAxis = axis; }
    // pickingFirstAxis: true while the second pick is awaited.
    void setCursor(const Eigen::Vector3d& cursor, int pickingFirstAxis)
    {
        mCursor = cursor;
        mPickingFirstAxis = pickingFirstAxis != 0;
    }

    void update(bool redrawManualObject) override;

private:
    Eigen::Vector3d mOrigin = Eigen::Vector3d::Zero();
    Eigen::Vector3d mCursor = Eigen::Vector3d::Zero();
    Eigen::Vector3d mFirstAxis = Eigen::Vector3d::Zero();
    Eigen::Vector3d mSecondAxis = Eigen::Vector3d::Zero();
    bool mPickingFirstAxis = true;
    bool mPicked = false;
};
