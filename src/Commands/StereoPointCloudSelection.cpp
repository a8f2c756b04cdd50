/*
 * Deletes and restores masked points of a dense cloud. The mask covers the n main points first and
 * the m densification points after them, and deletion widens it to the densification points
 * derived from selected main points. The removed data is copied out before the engine drops it;
 * restoration appends it and rebuilds the mask, since the points then have other indices.
 */
#include "Commands/StereoPointCloudSelection.h"

#include <set>

StereoPointCloudSelection::StereoPointCloudSelection(const WorkspaceStereoPointCloudPtr& element,
                                                     const std::vector<std::uint8_t>& mask)
    : mElement(element)
{
    mMask = mask;
}

// Without a cloud, or with a mask of another length, the mask comes back unwidened.
std::vector<std::uint8_t> StereoPointCloudSelection::takenItems() const
{
    const auto cloud = mElement ? mElement->getStereoPointCloud() : nullptr;
    if (!cloud)
        return mMask;
    const std::size_t n = cloud->getNumPoints(), m = cloud->getNumDensificationPoints();
    if (mMask.size() != n + m)
        return mMask;
    std::vector<std::uint8_t> taken = mMask;
    const std::vector<std::int32_t> sources = cloud->getDensificationValues();
    for (std::size_t j = 0; j < m && j < sources.size(); ++j) {
        const std::int32_t source = sources[j];
        // A negative or too large source names no main point and is skipped. With n = 100, a
        // selected main point 7 and sources[3] = 7, byte 103 is set.
        if (source >= 0 && static_cast<std::size_t>(source) < n && mMask[static_cast<std::size_t>(source)])
            taken[n + j] = 1;
    }
    return taken;
}

bool StereoPointCloudSelection::canDelete() const
{
    const auto cloud = mElement ? mElement->getStereoPointCloud() : nullptr;
    if (!cloud || mDeleted)
        return false;
    const std::size_t n = cloud->getNumPoints(), m = cloud->getNumDensificationPoints();
    if (mMask.size() != n + m)
        return false;
    // Counts what remains after the widened deletion. Of 12 main and 3 densification points,
    // selecting 2 main points that own all 3 leaves 10, which is allowed; selecting one more main
    // point leaves 9, which is not.
    std::size_t kept = 0;
    for (std::uint8_t member : takenItems())
        kept += member ? 0 : 1;
    return kept > 9;
}

std::vector<DozuViD::Camera*> StereoPointCloudSelection::visibleCameras() const
{
    const auto cloud = mElement ? mElement->getStereoPointCloud() : nullptr;
    if (!cloud || mDeleted)
        return {};
    // A camera seen by several points is entered once.
    std::set<DozuViD::Camera*> cameras;
    const auto& lists = cloud->visibility();
    const auto& all = cloud->cameras();
    // Stops at the shorter of mask and lists, so a cloud without visibility lists yields no
    // cameras.
    for (std::size_t i = 0; i < mMask.size() && i < lists.size(); ++i)
        if (mMask[i])
            for (const auto& entry : lists[i])
                if (entry.camera < all.size() && all[entry.camera])
                    cameras.insert(all[entry.camera].get());
    return {cameras.begin(), cameras.end()};
}

void StereoPointCloudSelection::deleteItems()
{
    const auto engine = mElement ? mElement->getStereoPointCloud() : nullptr;
    if (!engine || mDeleted || mMask.size() != std::size_t(engine->getNumPoints()) + engine->getNumDensificationPoints())
        return;
    Cloud& cloud = *mElement->getStereoPointCloud();
    const Eigen::Index n = cloud.getNumPoints(), m = cloud.getNumDensificationPoints();
    // A deleted main point takes the points derived from it along.
    mMask = takenItems();
    // Counts the main (k) and densification (d) points to be removed, which sizes the stores
    // below.
    Eigen::Index k = 0, d = 0;
    for (Eigen::Index i = 0; i < n + m; ++i)
        if (mMask[static_cast<std::size_t>(i)])
            (i < n ? k : d) += 1;
    mPositions.resize(3, k);
    mNormals.resize(3, k);
    mColors.resize(3, k);
    mVisibility.assign(static_cast<std::size_t>(k), {});
    // Built empty but with the cloud's own frame, because the offsets are copied raw further down
    // and mean the same positions only in that frame.
    mDensificationPositions = VeskBramor::QuantisedPositions(Cloud::Matrix3Xd(), cloud.densificationPositions().frame());
    mDensificationPositions.resize(3, d);
    mDensificationColors.resize(3, d);
    // Write positions in the two stores; each advances only when a point of its kind is copied.
    Eigen::Index a = 0, b = 0;
    for (Eigen::Index i = 0; i < n + m; ++i) {
        if (!mMask[static_cast<std::size_t>(i)])
            continue;
        if (i < n) {
            mPositions.col(a) = cloud.positions().col(i);
            mNormals.col(a) = i < cloud.normals().cols() ? Eigen::Vector3f(cloud.normals().col(i)) : Eigen::Vector3f(1, 0, 0);
            mColors.col(a) = i < cloud.colors().cols() ? Eigen::Matrix<std::uint8_t, 3, 1>(cloud.colors().col(i))
                                                       : Eigen::Matrix<std::uint8_t, 3, 1>(255, 255, 255);
            // Without a list for this point, the entry stays the empty one assigned above.
            if (static_cast<std::size_t>(i) < cloud.visibility().size())
                mVisibility[static_cast<std::size_t>(a)] = cloud.visibility()[static_cast<std::size_t>(i)];
            ++a;
        } else {
            const Eigen::Index j = i - n;
            mDensificationPositions.offsets().col(b) = cloud.densificationPositions().offsets().col(j);
            mDensificationColors.col(b) = j < cloud.densificationColors().cols()
                                              ? Eigen::Matrix<std::uint8_t, 3, 1>(cloud.densificationColors().col(j))
                                              : Eigen::Matrix<std::uint8_t, 3, 1>(255, 255, 255);
            ++b;
        }
    }
    // Must be read before the removal, while n is still the cloud's point count.
    mNoVisibility = cloud.visibility().size() != static_cast<std::size_t>(n);
    // Comes after the copying, since it changes the arrays and indices read above.
    cloud.removePoints(mMask);
    mDeleted = true;
}

void StereoPointCloudSelection::restoreItems()
{
    if (!mDeleted)
        return;
    Cloud& cloud = *mElement->getStereoPointCloud();
    // The counts before appending; they tell where the restored points begin.
    const std::size_t n0 = cloud.getNumPoints(), m0 = cloud.getNumDensificationPoints();
    cloud.addPoints(mPositions, mNormals, mColors, mVisibility, cloud.cameras(), mDensificationPositions,
                    mDensificationColors, false);
    // A cloud that had no visibility lists stays without them.
    if (mNoVisibility)
        cloud.visibility().clear();
    // The restored points are the last main and the last densification
    // points; select exactly them.
    const std::size_t k = static_cast<std::size_t>(mPositions.cols()), d = static_cast<std::size_t>(mDensificationPositions.cols());
    // The new main points go between the old main and the densification points. With n0 = 90, k =
    // 10, m0 = 15 and d = 5, the mask has 120 bytes, set at 90 to 99 and 115 to 119.
    mMask.assign(n0 + k + m0 + d, 0);
    for (std::size_t i = 0; i < k; ++i)
        mMask[n0 + i] = 1;
    for (std::size_t j = 0; j < d; ++j)
        mMask[n0 + k + m0 + j] = 1;
    mDeleted = false;
}
