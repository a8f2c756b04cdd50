#pragma once
// Defines the up vector by three picks: the normal of the triangle by its
// winding (counter-clockwise as seen from the camera points away from it).
// The ghost shows the corners, the arrow to the cursor and the normal.
// Two picks at the same point, or three on one line, cancel the round.
#include <vector>

#include "Rendering/AlignmentTool.h"

class TriangleAlignRenderObject;

class AlignWithTriangleTool : public AlignmentTool {
    Q_OBJECT
public:
    using AlignmentTool::AlignmentTool;

    const std::vector<Eigen::Vector3d>& points() const { return mPoints; }

    // normalise(normalise(p2 - p1) x normalise(p1 - p0)); false (and n
    // untouched) when two points coincide or the three lie on one line.
    static bool triangleNormal(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                               Eigen::Vector3d& n);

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
    TriangleAlignRenderObject* triangleGhost() const;

    std::vector<Eigen::Vector3d> mPoints;
};
