#pragma once
// The ghost of the align-with-triangle tool: the corners picked so far and
// an arrow to the cursor; with two corners also the closing arrow, the
// triangle's normal (by its winding) and the Z axis it is aligned to.
#include "Rendering/GhostRenderObject.h"

class TriangleAlignRenderObject : public GhostRenderObject {
    Q_OBJECT
public:
    TriangleAlignRenderObject(const std::string& name, const RenderFrame& frame, const VeskCore::Settings* settings);

    // Both store and redraw.
    void setPoints(const std::vector<Eigen::Vector3d>& points);
    void setCursor(const Eigen::Vector3d& cursor);
    const std::vector<Eigen::Vector3d>& points() const { return mPoints; }

    void update(bool redrawManualObject) override;

private:
    // The normal by winding and the up arrow, from the centroid of the two
    // picks and the cursor.
    void drawNormalPreview(LineDrawer& lines);

    std::vector<Eigen::Vector3d> mPoints;
    Eigen::Vector3d mCursor = Eigen::Vector3d::Zero();
};
