#pragma once
// A selection of points of one dense point cloud: one mask byte per point,
// the densification points after the others. Deleting keeps the removed
// points for their restoration; a cloud must keep at least 10 points,
// counting the densification points that go with their main point.
#include "Commands/Selection.h"
#include "VeskBramor/QuantisedPositions.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class StereoPointCloudSelection : public Selection {
public:
    StereoPointCloudSelection(const WorkspaceStereoPointCloudPtr& element, const std::vector<std::uint8_t>& mask);

    const WorkspaceStereoPointCloudPtr& element() const { return mElement; }
    WorkspaceObject target() const override { return WorkspaceObject(mElement); }

    Kind kind() const override { return DensePointCloud; }
    bool canDelete() const override;
    // The selected points and the densification points of the selected
    // main points (they go with the point they came from).
    std::vector<std::uint8_t> takenItems() const override;
    // The cameras of the selected main points' visibility lists.
    std::vector<DozuViD::Camera*> visibleCameras() const override;
    bool merge(const Selection* other, bool add) override { return mergeMask(other, add); }
    void deleteItems() override;
    // Appends the removed points again; the mask then selects them at their
    // new places.
    void restoreItems() override;

private:
    using Cloud = VeskBramor::StereoPointCloud;
    WorkspaceStereoPointCloudPtr mElement;
    bool mDeleted = false;
    bool mNoVisibility = false;
    Cloud::Matrix3Xd mPositions;
    Cloud::Matrix3Xf mNormals;
    Cloud::Matrix3Xb mColors;
    std::vector<Cloud::VisibilityList> mVisibility;
    VeskBramor::QuantisedPositions mDensificationPositions;
    Cloud::Matrix3Xb mDensificationColors;
};
