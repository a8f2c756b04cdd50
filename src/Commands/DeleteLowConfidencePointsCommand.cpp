#include "Commands/DeleteLowConfidencePointsCommand.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "Commands/CommandServices.h"
#include "Commands/CommandView.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationServices.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceDocument.h"

DeleteLowConfidencePointsCommand::DeleteLowConfidencePointsCommand(const WorkspaceStereoPointCloudPtr& cloud,
                                                                   double threshold)
    : mCloud(cloud), mThreshold(threshold)
{
    setText(QCoreApplication::translate("Application", "Delete Low Confidence Points"));
}

DeleteLowConfidencePointsCommand::~DeleteLowConfidencePointsCommand() = default;

template <class Work>
void DeleteLowConfidencePointsCommand::run(Work&& work)
{
    const VeskCore::Pointer0<Cloud> cloud = mCloud->getStereoPointCloud();
    if (!cloud)
        return;
    VeskCore::ProgressBar* progress = ApplicationServices::progressBar();
    progress->start("Working...", false, false);
    progress->resetTicks(0, "Working...");
    CommandView& view = CommandServices::view();
    view.stopRendering();
    waitForFuture(QtConcurrent::run([&] { work(*cloud); }));
    view.startRendering();
    progress->finish();
    view.updateRenderObject(WorkspaceObject(mCloud));
    if (WorkspaceDocument* document = CommandServices::workspaceDocument())
        document->setChanged(true);
}

void DeleteLowConfidencePointsCommand::redo()
{
    run([this](Cloud& cloud) {
        const std::vector<float> confidence = cloud.getConfidence();
        const std::size_t n = confidence.size();
        mMask.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (mThreshold > static_cast<double>(confidence[i]))
                mMask[i] = 1;

        std::size_t k = 0;
        for (std::uint8_t m : mMask)
            k += m;
        mRemovedPositions.resize(3, static_cast<Eigen::Index>(k));
        mRemovedNormals.resize(3, static_cast<Eigen::Index>(k));
        mRemovedColors.resize(3, static_cast<Eigen::Index>(k));
        mRemovedVisibility.assign(k, {});
        const bool withNormals = cloud.normals().cols() == static_cast<Eigen::Index>(n);
        const bool withColors = cloud.colors().cols() == static_cast<Eigen::Index>(n);
        Eigen::Index j = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!mMask[i])
                continue;
            const Eigen::Index c = static_cast<Eigen::Index>(i);
            mRemovedPositions.col(j) = cloud.positions().col(c);
            mRemovedNormals.col(j) = withNormals ? Eigen::Vector3f(cloud.normals().col(c)) : Eigen::Vector3f(1, 0, 0);
            mRemovedColors.col(j) = withColors ? Eigen::Matrix<std::uint8_t, 3, 1>(cloud.colors().col(c))
                                               : Eigen::Matrix<std::uint8_t, 3, 1>(255, 255, 255);
            if (i < cloud.visibility().size())
                mRemovedVisibility[static_cast<std::size_t>(j)] = cloud.visibility()[i];
            ++j;
        }

        // Only the densification points tied to a deleted point go with it.
        const std::vector<std::int32_t>& parents = cloud.densificationParents();
        const Eigen::Index m = cloud.densificationPositions().cols();
        std::vector<std::uint8_t> whole(mMask);
        whole.resize(n + static_cast<std::size_t>(m), 0);
        Eigen::Index d = 0;
        for (Eigen::Index q = 0; q < m; ++q) {
            const std::int32_t parent = static_cast<std::size_t>(q) < parents.size() ? parents[static_cast<std::size_t>(q)] : -1;
            if (parent >= 0 && static_cast<std::size_t>(parent) < n && mMask[static_cast<std::size_t>(parent)]) {
                whole[n + static_cast<std::size_t>(q)] = 1;
                ++d;
            }
        }
        mRemovedDensificationPositions.resize(3, d);
        mRemovedDensificationColors.resize(3, d);
        const bool withDenseColors = cloud.densificationColors().cols() == m;
        Eigen::Index e = 0;
        for (Eigen::Index q = 0; q < m; ++q) {
            if (!whole[n + static_cast<std::size_t>(q)])
                continue;
            mRemovedDensificationPositions.col(e) = cloud.densificationPositions().col(q);
            mRemovedDensificationColors.col(e) = withDenseColors
                                                     ? Eigen::Matrix<std::uint8_t, 3, 1>(cloud.densificationColors().col(q))
                                                     : Eigen::Matrix<std::uint8_t, 3, 1>(255, 255, 255);
            ++e;
        }
        cloud.removePoints(whole);
    });
}

void DeleteLowConfidencePointsCommand::undo()
{
    run([this](Cloud& cloud) {
        cloud.addPoints(mRemovedPositions, mRemovedNormals, mRemovedColors, mRemovedVisibility, cloud.cameras(),
                        mRemovedDensificationPositions, mRemovedDensificationColors, false);
    });
}
