#pragma once
// The ghost of the align-with-axis tool: the segment from the first picked
// point to the point under the cursor.
#include "Rendering/GhostRenderObject.h"

class AxisAlignRenderObject : public GhostRenderObject {
    Q_OBJECT
public:
    AxisAlignRenderObject(const std::string& name, const RenderFrame& frame, const VeskCore::Settings* settings);

    void setFirstPoint(const Eigen::Vector3d& point)
    {
        mFirst = point;
        mPicked = true;
    }
    void setSecondPoint(const Eigen::Vector3d& point) { mSecond = point; }
    const Eigen::Vector3d& firstPoint() const { return mFirst; }
    const Eigen::Vector3d& secondPoint() const { return mSecond; }

    void update(bool redrawManualObject) override;

    // Shared by every axis ghost, never removed.
    static const char* const kMaterialName;

private:
    Eigen::Vector3d mFirst = Eigen::Vector3d::Zero();
    Eigen::Vector3d mSecond = Eigen::Vector3d::Zero();
    bool mPicked = false;
};
