/*
 * Runs the confidence calculator over a list of dense clouds, one after another. The constructor
 * takes the settings, the progress bar and the first sparse cloud from the document, and run works
 * from these members without going back to it. setStereoPointClouds must come before run; with no
 * clouds, run just starts and finishes the bar.
 */
#include "Interface/ConfidenceWorker.h"

#include <utility>

#include "VeskBramor/ConfidenceCalculator.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ElementProperties.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspacePointCloud.h"

ConfidenceWorker::ConfidenceWorker(const WorkspaceDocumentInterface& document)
    : QThread(nullptr), mSettings(document.context().settings()), mProgress(&document.context().progress())
{
    if (document.getNumberOfPointClouds() > 0)
        mSparse = document.pointClouds().front()->getPointCloud();
}

ConfidenceWorker::~ConfidenceWorker() = default;

void ConfidenceWorker::setStereoPointClouds(std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>> clouds)
{
    mClouds = std::move(clouds);
}

void ConfidenceWorker::run()
{
    VeskCore::ProgressBar* bar = mProgress;
    bar->start("Computing confidence", false, false);
    VeskCore::Settings* settings = mSettings;
    const VeskCore::Pointer0<DozuViD::PointCloud> sparse = mSparse;
    // An empty list passes this check, so nothing is logged when there was nothing to compute.
    if (!mClouds.empty() && (!sparse || !settings)) {
        // The calculator needs the sparse cloud's points to pick neighbours.
        VeskCore::logLine(sparse ? "ConfidenceWorker: no settings store, no confidence computed"
                                 : "ConfidenceWorker: the project has no sparse point cloud, no confidence computed");
        bar->finish();
        return;
    }
    // Each setting with its default: a cloud that records no WindowSize is computed with 7.
    static const char* const keys[3][2] = {
        {"WindowSize", "7"}, {"MaxResolution", "4000"}, {"NumberOfNearestCameras", "3"}};
    for (const VeskCore::Pointer0<WorkspaceStereoPointCloud>& element : mClouds) {
        if (!element || !element->getStereoPointCloud())
            continue;
        // All three are written for each cloud, before its calculator is made, so a missing
        // property gets its default and not the value left by the previous cloud.
        for (const auto& key : keys) {
            const ElementProperties& info = element->getProperties();
            settings->setValue("Stereo", key[0],
                               ElementPropertyList::has(info, key[0]) ? ElementPropertyList::get(info, key[0])
                                                                      : std::string(key[1]));
        }
        VeskBramor::ConfidenceCalculator calculator(settings, bar, sparse, element->getStereoPointCloud());
        calculator.compute();
    }
    bar->finish();
}
