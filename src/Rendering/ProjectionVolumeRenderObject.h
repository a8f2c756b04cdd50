#pragma once
// The ghost of the volume between a mesh and a plane: the base and top
// polygons, the edges between them and translucent side walls. The
// polygons are relative to the position, scaled on the node.
#include "Rendering/GhostRenderObject.h"

class ProjectionVolumeRenderObject : public GhostRenderObject {
    Q_OBJECT
public:
    ProjectionVolumeRenderObject(const std::string& name, const RenderFrame& frame,
                                 const VeskCore::Settings* settings);

    // Point i of one polygon belongs to point i of the other.
    void setBasePolygon(const std::vector<Eigen::Vector3d>& polygon) { mBase = polygon; }
    void setTopPolygon(const std::vector<Eigen::Vector3d>& polygon) { mTop = polygon; }
    // Project coordinates.
    void setPosition(const Eigen::Vector3d& position) { mPosition = position; }
    void setScale(double scale) { mScale = scale; }

    void update(bool redrawManualObject) override;

private:
    std::vector<Eigen::Vector3d> mBase;
    std::vector<Eigen::Vector3d> mTop;
    Eigen::Vector3d mPosition = Eigen::Vector3d::Zero();
    double mScale = 1.0;
};
