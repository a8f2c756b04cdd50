/*
 * Runs the confidence calculator over a list of dense clouds on a thread of its own and records
 * the outcome in a summary. The clouds are set first, then the thread is started; run resets the
 * summary and calls compute, which does the work. The progress display opened by compute is closed
 * on every path: by compute when it returns normally, by run when an exception cuts it short.
 */
#include "InterfaceCore/ConfidenceWorker.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "DozuViD/MiravelSettingsOverlay.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/ConfidenceCalculator.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ElementProperties.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// The application's store copied (values and marks; the calculator reads
// what it uses through contains); another kind of store is read through an
// overlay that keeps every write to itself.
std::unique_ptr<VeskCore::Settings> copyOf(const ApplicationContext& context)
{
    // Tried first because this store can be copied whole; the overlay is the fallback for a
    // context that has settings of another kind.
    if (const SettingsQt* application = context.settingsStore())
        return std::make_unique<SettingsQt>(*application);
    if (!context.settings())
        return nullptr;
    return std::make_unique<DozuViD::MiravelSettingsOverlay>(context.settings());
}

} // namespace

// Without a Qt parent nothing deletes the thread automatically, so its creator has to. The
// progress bar is held by bare pointer and must outlive the run.
ConfidenceWorker::ConfidenceWorker(const WorkspaceDocumentInterface& document)
    : QThread(nullptr), mSettings(copyOf(document.context())), mProgress(&document.context().progress())
{
    if (document.getNumberOfPointClouds() > 0)
        mSparse = document.pointClouds().front()->getPointCloud();
}

// The thread must have ended by now: Qt aborts the program when a running QThread is destroyed.
ConfidenceWorker::~ConfidenceWorker() = default;

void ConfidenceWorker::setStereoPointClouds(std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>> clouds)
{
    // Call this before the thread starts; compute iterates over the list without a lock, so
    // replacing it during a run would pull it away underneath.
    mClouds = std::move(clouds);
}

void ConfidenceWorker::run()
{
    // A fresh summary keeps the result of an earlier start out of this one.
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Confidence";
    // An exception that left run would terminate the whole program, so both handlers turn it into
    // a Failed summary.
    try {
        compute();
    } catch (const std::exception& e) {
        mSummary.end(VeskCore::RunSummary::Termination::Failed, std::string("stopped by an error: ") + e.what());
        VeskCore::logLine("Confidence failed: ", e.what());
        // The throw skipped the finish at the end of compute, so the display is closed here.
        mProgress->finish();
    } catch (...) {
        mSummary.end(VeskCore::RunSummary::Termination::Failed, "stopped by an unknown error");
        VeskCore::logLine("Confidence failed: unknown error");
        mProgress->finish();
    }
}

void ConfidenceWorker::compute()
{
    VeskCore::ProgressBar* bar = mProgress;
    bar->start("Computing confidence", false, false);
    VeskCore::Settings* settings = mSettings.get();
    const VeskCore::Pointer0<DozuViD::PointCloud> sparse = mSparse;
    // Missing input ends the run as InvalidInput instead of throwing, which keeps it apart from a
    // calculator error. An empty list passes and ends as a success with "0 clouds".
    if (!mClouds.empty() && (!sparse || !settings)) {
        // The calculator needs the sparse cloud's points to pick neighbours.
        VESK_FAIL("%s", sparse ? "ConfidenceWorker: no settings store, no confidence computed"
                               : "ConfidenceWorker: the project has no sparse point cloud, no confidence computed");
        mSummary.end(VeskCore::RunSummary::Termination::InvalidInput,
                     sparse ? "no settings store" : "the project has no sparse point cloud");
        bar->finish();
        return;
    }
    static const char* const keys[3][2] = {
        {"WindowSize", "7"}, {"MaxResolution", "4000"}, {"NumberOfNearestCameras", "3"}};
    for (const VeskCore::Pointer0<WorkspaceStereoPointCloud>& element : mClouds) {
        if (!element || !element->getStereoPointCloud())
            continue;
        for (const auto& key : keys) {
            const ElementProperties& info = element->getProperties();
            // All three keys are rewritten for each cloud, so no value carries over: a cloud
            // without MaxResolution gets 4000 even if the one before it had 2000.
            settings->setValue("Stereo", key[0],
                               ElementPropertyList::has(info, key[0]) ? ElementPropertyList::get(info, key[0])
                                                                      : std::string(key[1]));
        }
        // Built anew for each cloud, after the writes above, so it cannot pick up the previous
        // cloud's values.
        VeskBramor::ConfidenceCalculator calculator(settings, bar, sparse, element->getStereoPointCloud());
        calculator.compute();
    }
    mSummary.end(VeskCore::RunSummary::Termination::Success, std::to_string(mClouds.size()) + " clouds");
    bar->finish();
}
