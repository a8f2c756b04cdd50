#pragma once
// One sparse point cloud drawn as a static point list in the points' own
// colours; points marked in the selection mask are pure red. A mask whose
// length differs from the number of points draws nothing until a fitting
// (or empty) mask is set. Positions are written in the cloud's normalised
// frame, the node placed through the render frame.
#include <vector>

#include "Rendering/SingleManualObject.h"
#include "Workspace/WorkspacePointCloud.h"

class RenderFrame;

class PointCloudRenderObject : public SingleManualObject {
    Q_OBJECT
public:
    // The frame (the scene's) must outlive the object.
    PointCloudRenderObject(const WorkspacePointCloudPtr& element, const RenderFrame& frame);
    ~PointCloudRenderObject() override;

    // Takes effect at the next update.
    void setPointSize(double size) { mPointSize = size; }
    double pointSize() const { return mPointSize; }
    // Entries greater than 0 mark a point; redraws.
    void setSelectionMask(const std::vector<char>& mask);
    WorkspacePointCloudPtr pointCloud() const { return mElement; }

    void update(bool redrawManualObject) override;

private:
    WorkspacePointCloudPtr mElement;
    const RenderFrame& mFrame;
    double mPointSize = 1.0;
    std::vector<char> mSelectionMask;
};
