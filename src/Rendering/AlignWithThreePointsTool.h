#pragma once
// Defines the plane of two axes by three picks: an origin, then the ends of
// the x and the y axis (neither normalised). The ghost shows the axes picked
// so far and the segment to the cursor. A completed round reports
// finished, then cancelled() when the picker ends. Picks at the same point
// or on one line report no result: the round only ends, cancelled.
#include "Rendering/AlignmentTool.h"

class ThreePointsAlignRenderObject;

class AlignWithThreePointsTool : public AlignmentTool {
    Q_OBJECT
public:
    using AlignmentTool::AlignmentTool;

    const Eigen::Vector3d& origin() const { return mOrigin; }
    const Eigen::Vector3d& xAxis() const { return mXAxis; }
    const Eigen::Vector3d& yAxis() const { return mYAxis; }
    int stage() const { return mStage; }

    // Whether the axes from one origin span a plane: neither end at the
    // origin, the ends apart and not on one line with it.
    static bool spansPlane(const Eigen::Vector3d& xAxis, const Eigen::Vector3d& yAxis);

signals:
    void finished(const Eigen::Vector3d& xAxis, const Eigen::Vector3d& yAxis);

protected:
    void resetRound() override { mStage = 0; }
    GhostRenderObject* createGhost(const RenderFrame& frame, const VeskCore::Settings* settings) override;
    void prepareGhost() override;
    void rayCasted(const PickingRay& ray) override;
    void rayCastedMove(const PickingRay& ray) override;
    void roundEnded() override { emit cancelled(); }

private:
    ThreePointsAlignRenderObject* planeGhost() const;

    Eigen::Vector3d mOrigin = Eigen::Vector3d::Zero();
    Eigen::Vector3d mXAxis = Eigen::Vector3d::Zero();
    Eigen::Vector3d mYAxis = Eigen::Vector3d::Zero();
    int mStage = 0;
};
