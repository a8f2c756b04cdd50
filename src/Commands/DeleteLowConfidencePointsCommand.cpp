#include "Commands/DeleteLowConfidencePointsCommand.h"

#include "Commands/CommandSupport.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "VeskCore/Assert.h"
#include "VeskCore/Threads/RunLoggingFailure.h"
#include "VeskCore/ProgressBar.h"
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
    for (std::size_t i = 0; i < n; ++i)
        if (threshold > static_cast<double>(confidence[i])) {
            mask[i] = 1;
            ++result.deletedPoints;
        }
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

QFuture<void> DeleteLowConfidencePointsCommand::computeAndPush(WorkspaceDocument& document,
                                                               const WorkspaceStereoPointCloudPtr& cloud,
                                                               double threshold)
{
    VeskCore::Pointer0<Cloud> engine = cloud ? cloud->getStereoPointCloud() : VeskCore::Pointer0<Cloud>();
    VESK_CHECK(engine, QFuture<void>(), "DeleteLowConfidencePointsCommand: the element has no dense cloud.");
    VeskCore::ProgressBar& progress = document.context().progress();
    const QByteArray working = QCoreApplication::translate("Application", "Working...").toLocal8Bit();
    progress.start(working.constData(), false, false);
    progress.resetTicks(0, working.constData());
    auto result = std::make_shared<Result>();
    // What the work throws stays on its thread: logged, and nothing pushed.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    // The job lets go of the clouds before it reports finished: the
    // watcher's counts outlive its own, so no cloud is deleted on the pool's
    // thread (after the job, its cameras' calibrations may be gone).
    QFuture<void> job = QtConcurrent::run([engine, threshold, result, failed]() mutable {
        if (auto computed = VeskCore::runLoggingFailure("The low-confidence points were not deleted",
                                                        [&] { return compute(*engine, threshold); }))
            *result = std::move(*computed);
        else
            *failed = true;
        engine = VeskCore::Pointer0<Cloud>();
        result.reset();
    });
    auto* watcher = new QFutureWatcher<void>(&document);
    const QPointer<WorkspaceDocument> target(&document);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher,
                     [watcher, target, cloud, engine, result, failed] {
        watcher->deleteLater();
        if (!target)
            return;
        target->context().progress().finish();
        if (*failed)
            return;
        target->pushCommand(new DeleteLowConfidencePointsCommand(cloud, *result));
    });
    watcher->setFuture(job);
    return job;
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
