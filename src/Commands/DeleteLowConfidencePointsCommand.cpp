/*
 * Works out which points fall below the threshold on a copy of the cloud, then swaps whole clouds
 * in and out of the element. Both constructors keep the element's present cloud for undo, and the
 * threshold form also fills the result through compute. Redo and undo go through exchange with one
 * cloud or the other, so neither measures anything again.
 */
#include "Commands/DeleteLowConfidencePointsCommand.h"

#include "Commands/CommandSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "VeskCore/Assert.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

QString deleteLowConfidenceText() { return QCoreApplication::translate("Application", "Delete Low Confidence Points"); }

} // namespace

DeleteLowConfidencePointsCommand::Result DeleteLowConfidencePointsCommand::compute(const Cloud& cloud,
                                                                                 double threshold)
{
    Result result;
    const std::vector<float> confidence = cloud.getConfidence();
    const std::size_t n = confidence.size();
    const std::vector<std::int32_t>& parents = cloud.densificationParents();
    const std::size_t m = static_cast<std::size_t>(cloud.densificationPositions().cols());
    // One byte per point, then one per densification point: only those tied
    // to a deleted point go with it.
    std::vector<std::uint8_t> mask(n + m, 0);
    // With a threshold of 2 and confidences 1.5, 2 and 3, just the first byte is set. A NaN
    // confidence compares false, so its point stays.
    for (std::size_t i = 0; i < n; ++i)
        if (threshold > static_cast<double>(confidence[i])) {
            mask[i] = 1;
            ++result.deletedPoints;
        }
    // The second part of the mask starts at n: with three points and parents 0, 2 and -1, deleting
    // point 0 sets byte 3 alone. A missing, negative or out-of-range parent leaves the
    // densification point in place.
    for (std::size_t q = 0; q < m; ++q) {
        const std::int32_t parent = q < parents.size() ? parents[q] : -1;
        if (parent >= 0 && static_cast<std::size_t>(parent) < n && mask[static_cast<std::size_t>(parent)]) {
            mask[n + q] = 1;
            ++result.deletedDensificationPoints;
        }
    }
    result.kept = VeskCore::Pointer0<Cloud>(new Cloud(cloud));
    result.kept->removePoints(mask);
    return result;
}

DeleteLowConfidencePointsCommand::DeleteLowConfidencePointsCommand(const WorkspaceStereoPointCloudPtr& cloud,
                                                                   const Result& result)
    : mCloud(cloud), mResult(result), mOriginal(cloud ? cloud->getStereoPointCloud() : VeskCore::Pointer0<Cloud>())
{
    setText(deleteLowConfidenceText());
}

DeleteLowConfidencePointsCommand::DeleteLowConfidencePointsCommand(const WorkspaceStereoPointCloudPtr& cloud,
                                                                   double threshold)
    : mCloud(cloud), mOriginal(cloud ? cloud->getStereoPointCloud() : VeskCore::Pointer0<Cloud>())
{
    setText(deleteLowConfidenceText());
    // A null cloud leaves kept null, which makes redo and undo return early in exchange.
    if (mOriginal)
        mResult = compute(*mOriginal, threshold);
}

DeleteLowConfidencePointsCommand::~DeleteLowConfidencePointsCommand() = default;

void DeleteLowConfidencePointsCommand::exchange(const VeskCore::Pointer0<Cloud>& cloud)
{
    // Without an engine cloud there is nothing to do either way.
    if (!mCloud || !mOriginal || !mResult.kept)
        return;
    mCloud->setStereoPointCloud(cloud);
    CommandSupport::changed(*this, WorkspaceObject(mCloud), WorkspaceDocument::ElementChange::Replaced);
}

void DeleteLowConfidencePointsCommand::redo() { exchange(mResult.kept); }

void DeleteLowConfidencePointsCommand::undo() { exchange(mOriginal); }
