/*
 * Moves the selected points out of a sparse cloud and back, with ownership following them. While
 * they are out, mRemoved holds the points and mRemovedCameras, index for index, the cameras to
 * reconnect. A non-empty mRemoved also marks the deletion as done, which blocks a second one and
 * lets the restoration run.
 */
#include "Commands/PointCloudSelection.h"

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"

PointCloudSelection::PointCloudSelection(const WorkspacePointCloudPtr& element, const std::vector<std::uint8_t>& mask)
    : mElement(element)
{
    mMask = mask;
}

PointCloudSelection::~PointCloudSelection()
{
    for (DozuViD::Point* point : mRemoved)
        delete point;
}

bool PointCloudSelection::canDelete() const
{
    const auto cloud = mElement ? mElement->getPointCloud() : nullptr;
    return cloud && mRemoved.empty() && leavesEnoughOf(cloud->size());
}

void PointCloudSelection::deleteItems()
{
    const auto engine = mElement ? mElement->getPointCloud() : nullptr;
    if (!engine || !mRemoved.empty() || mMask.size() != engine->size())
        return;
    DozuViD::PointCloud& cloud = *mElement->getPointCloud();
    mRemovedCameras.clear();
    std::vector<char> flags(mMask.size(), 0);
    for (std::size_t i = 0; i < mMask.size(); ++i) {
        if (!mMask[i])
            continue;
        flags[i] = 1;
        DozuViD::Point* point = cloud.getPoints()[i];
        mRemoved.push_back(point);
        // A copy, because removeCamera changes the point's own camera list during the loop.
        const std::set<DozuViD::Camera*> cameras(point->getCameras().begin(), point->getCameras().end());
        for (DozuViD::Camera* camera : cameras) {
            point->removeCamera(camera);
            camera->removePoint(point);
        }
        point->getCameras().clear();
        mRemovedCameras.push_back(cameras);
    }
    cloud.removePoints(flags);
}

void PointCloudSelection::restoreItems()
{
    if (mRemoved.empty() || !mElement || !mElement->getPointCloud())
        return;
    DozuViD::PointCloud& cloud = *mElement->getPointCloud();
    const std::size_t before = cloud.size();
    cloud.appendPoints(mRemoved);
    for (std::size_t i = 0; i < mRemoved.size(); ++i)
        for (DozuViD::Camera* camera : mRemovedCameras[i]) {
            mRemoved[i]->addCamera(camera);
            camera->addPoint(mRemoved[i]);
        }
    // Hands the points back to the cloud; left in the list, they would be deleted by the
    // destructor while in use.
    mRemoved.clear();
    // With 10 points of which 2 and 5 were deleted, before is 8 and the new mask selects 8 and 9.
    mMask.assign(cloud.size(), 0);
    for (std::size_t i = before; i < mMask.size(); ++i)
        mMask[i] = 1;
}
