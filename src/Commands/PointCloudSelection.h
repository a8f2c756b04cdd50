#pragma once
// A selection of points of one sparse point cloud: one mask byte per point.
// Deleting detaches the selected points from their cameras and keeps them,
// with the cameras that saw each, for the restoration, which appends them
// again and selects them at their new places.
#include <set>

#include "Commands/Selection.h"
#include "Workspace/WorkspacePointCloud.h"

class PointCloudSelection : public Selection {
public:
    PointCloudSelection(const WorkspacePointCloudPtr& element, const std::vector<std::uint8_t>& mask);
    // Destroys the points of a deletion that was never undone.
    ~PointCloudSelection() override;
    PointCloudSelection(const PointCloudSelection&) = delete;
    PointCloudSelection& operator=(const PointCloudSelection&) = delete;

    const WorkspacePointCloudPtr& element() const { return mElement; }
    WorkspaceObject target() const override { return WorkspaceObject(mElement); }

    Kind kind() const override { return SparsePointCloud; }
    bool canDelete() const override;
    bool merge(const Selection* other, bool add) override { return mergeMask(other, add); }
    void deleteItems() override;
    void restoreItems() override;

private:
    WorkspacePointCloudPtr mElement;
    std::vector<DozuViD::Point*> mRemoved;
    std::vector<std::set<DozuViD::Camera*>> mRemovedCameras;
};
