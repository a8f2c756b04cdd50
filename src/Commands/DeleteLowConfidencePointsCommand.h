#pragma once
// Deletes the points of a dense cloud whose confidence is below a threshold,
// with the densification points tied to them, and puts them back on undo.
#include <cstdint>
#include <vector>

#include "Workspace/UndoCommand.h"

#include "Workspace/WorkspaceStereoPointCloud.h"

class DeleteLowConfidencePointsCommand : public UndoCommand {
public:
    DeleteLowConfidencePointsCommand(const WorkspaceStereoPointCloudPtr& cloud, double threshold);
    ~DeleteLowConfidencePointsCommand() override;

    void redo() override;
    void undo() override;

private:
    template <class Work>
    void run(Work&& work);

    using Cloud = VeskBramor::StereoPointCloud;
    WorkspaceStereoPointCloudPtr mCloud;
    double mThreshold;
    std::vector<std::uint8_t> mMask;
    Cloud::Matrix3Xd mRemovedPositions;
    Cloud::Matrix3Xf mRemovedNormals;
    Cloud::Matrix3Xb mRemovedColors;
    std::vector<Cloud::VisibilityList> mRemovedVisibility;
    Cloud::Matrix3Xd mRemovedDensificationPositions;
    Cloud::Matrix3Xb mRemovedDensificationColors;
};
