#pragma once
// Defines the up vector by two picks: the direction from the second point
// to the first. The ghost draws the segment from the first pick to the
// cursor. Two picks at the same point cancel the round.
#include <vector>

#include "Rendering/AlignmentTool.h"

class AxisAlignRenderObject;

class AlignWithAxisTool : public AlignmentTool {
    Q_OBJECT
public:
    using AlignmentTool::AlignmentTool;

    const std::vector<Eigen::Vector3d>& points() const { return mPoints; }

signals:
    // A unit vector.
    void finished(const Eigen::Vector3d& axis);

protected:
    void resetRound() override { mPoints.clear(); }
    GhostRenderObject* createGhost(const RenderFrame& frame, const VeskCore::Settings* settings) override;
    void prepareGhost() override;
    void rayCasted(const PickingRay& ray) override;
    void rayCastedMove(const PickingRay& ray) override;
    void roundEnded() override;

private:
    AxisAlignRenderObject* axisGhost() const;

    std::vector<Eigen::Vector3d> mPoints;
};
