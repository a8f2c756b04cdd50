/*
 * Runs one orientation of mCameras and turns the outcome into workspace elements. run() passes the
 * summary of runEngine() to finishRun(); runEngine() creates the engine, runs it and, if elements
 * are wanted, calls buildElements() before the engine is deleted. makeAddCommand() then packs
 * those elements into one undoable command. mEngine is set and cleared under engineLock(), because
 * controlEngine() reaches the running engine through it. Constraints and options must be set
 * before the run, as the worker reads them without a lock.
 */
#include "InterfaceCore/MiravelDriverQt.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>

#include <QtConcurrent/QtConcurrentMap>

#include "Commands/AddOrientationCommand.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/ScaledReprojectionThresholds.h"
#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/SceneLevelling.h"
#include "Workspace/UpAxis.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// The preset category meant for the datasets of one drone model.
const char* const kSecondAerialCategory = "AerialDrone";

} // namespace

MiravelDriverQt::MiravelDriverQt(WorkspaceDocument* document, const CameraList& cameras, SettingsQt* settings)
    : EngineDriverQt(document, settings), mCameras(cameras)
{
}

MiravelDriverQt::~MiravelDriverQt()
{
    // The worker is stopped before the lock is taken: runEngine() uses the engine through a local
    // pointer outside the lock and needs the same lock to finish, so waiting while holding it
    // would deadlock.
    stopAndWait();
    std::lock_guard<std::mutex> lock(engineLock());
    delete mEngine;
    mEngine = nullptr;
}

void MiravelDriverQt::controlEngine(Control control)
{
    switch (control) {
    case Control::Abort: mEngine->abort(); break;
    case Control::Pause: mEngine->pause(); break;
    case Control::Resume: mEngine->resume(); break;
    }
}

// Copies what the run needs from the document's context, so that runEngine() and buildElements()
// need not touch the document. Without a document the temporary path is empty.
void MiravelDriverQt::takeSnapshot()
{
    mUpIsY = isUpAxisY(mDocument ? mDocument->context().settings() : nullptr);
    mTempPath = mDocument ? mDocument->context().tempPath() : std::string();
}

void MiravelDriverQt::run()
{
    finishRun(runEngine());
}

VeskCore::RunSummary MiravelDriverQt::runEngine()
{
    mTimer.start();
    VeskCore::ProgressBar* bar = progress();
    // Made before the engine, so that the engine is built and run with the scaled settings. It is
    // reset right after the run, before buildElements() reads the settings again.
    auto thresholds = std::make_unique<DozuViD::ScaledReprojectionThresholds>(mCameras, *mSettings);
    DozuViD::Miravel* engine = new DozuViD::Miravel(mCameras, mSettings, bar);
    {
        std::lock_guard<std::mutex> lock(engineLock());
        mEngine = engine;
        setSucceeded(false);
    }
    engine->setPointConstraints(mPointConstraints);
    engine->setCameraConstraints(mCameraConstraints);
    mOrientedCameras.clear();
    mSkippedPhotos.clear();
    mSkipReasons.clear();
    mPointCloud = VeskCore::Pointer0<DozuViD::PointCloud>();
    VeskCore::ProgressScope shown(*bar, "Ovt Miravel", true, true);
    const bool ok = mFromImportedMatching ? engine->runFromImportedMatching(false) : engine->runPipeline();
    thresholds.reset();
    VeskCore::RunSummary summary = engine->summary();

    CameraList all;
    if (ok && !engine->isAborted()) {
        for (const auto& c : mCameras) {
            all.push_back(c);
            if (c->isOriented())
                mOrientedCameras.push_back(c);
        }
    }
    // A failed or aborted run arrives here with no oriented cameras and takes the other branch.
    // With 2 of 40 oriented the run ends as Failed and orientedCameras() is empty.
    if (mOrientedCameras.size() >= 3) {
        QElapsedTimer building;
        building.start();
        if (mCreateElements)
            bar->resetTicks(0, "Adding Cameras and Points to workspace");
        mPointCloud = VeskCore::Pointer0<DozuViD::PointCloud>(engine->getPointCloud());
        std::sort(mOrientedCameras.begin(), mOrientedCameras.end(),
                  [](const auto& a, const auto& b) { return a->getId() < b->getId(); });
        if (mCreateElements) {
            buildElements(all);
            summary.addStage("elements", building.elapsed() / 1000.0)
                .count("cameras", mCameraElements.size())
                .count("control points", mControlPointElements.size());
            // The reasons "a: x" and "b: y" become "skipped a: x; b: y", placed after any message
            // the engine left.
            if (!mSkipReasons.empty()) {
                std::string skipped;
                for (const std::string& photo : mSkipReasons)
                    skipped += (skipped.empty() ? "" : "; ") + photo;
                summary.message += (summary.message.empty() ? "" : "; ") + std::string("skipped ") + skipped;
            }
        }
        // An abort that arrived while the result was taken still counts.
        setSucceeded(!engine->isAborted() && mPointCloud);
    } else {
        // A run the engine itself reported as failed keeps the engine's own summary; this ending
        // is for a run that went through but oriented too few photographs.
        if (ok && !engine->isAborted())
            summary.end(VeskCore::RunSummary::Termination::Failed,
                        std::to_string(mOrientedCameras.size()) + " of " + std::to_string(mCameras.size()) +
                            " photographs oriented; at least 3 are needed");
        mOrientedCameras.clear();
    }
    if (engine->isAborted())
        summary.end(VeskCore::RunSummary::Termination::Aborted, "the orientation was aborted");
    shown.finish();
    {
        // Deleted and cleared in one locked step, so a thread holding the lock sees either a live
        // engine or null.
        std::lock_guard<std::mutex> lock(engineLock());
        delete mEngine;
        mEngine = nullptr;
    }
    summary.seconds = mTimer.elapsed() / 1000.0;
    return summary;
}

// Aligns the reconstruction first, so that the camera and cloud elements are made from the
// levelled result. A point or camera constraint switches the alignment off, as it would turn the
// result away from the coordinates given.
void MiravelDriverQt::buildElements(const CameraList& all)
{
    const std::string category = mSettings->contains("Miravel", "PresetCategory")
                                     ? mSettings->getString("Miravel", "PresetCategory")
                                     : std::string();
    const bool aerial = category == "Aerial" || category == kSecondAerialCategory;
    const Eigen::Vector3d up = mUpIsY ? Eigen::Vector3d(0, 1, 0) : Eigen::Vector3d(0, 0, 1);
    // Applied to the engine objects; the document is not involved.
    if (mPointConstraints.empty() && mCameraConstraints.empty())
        autoAlignReconstruction(mOrientedCameras, mPointCloud, up, false, !aerial, nullptr);

    // Sized up front: worker i writes only slot i here and in failures, so no two workers share an
    // element.
    mCameraElements.resize(static_cast<int>(all.size()));
    std::vector<int> indices(all.size());
    std::iota(indices.begin(), indices.end(), 0);
    // A photograph that cannot be decoded now (a truncated file whose header
    // still reads) is left out; nothing thrown leaves the map.
    std::vector<std::string> failures(all.size());
    QtConcurrent::blockingMap(indices, [this, &all, &failures](int i) {
        try {
            mCameraElements[i] = WorkspaceCameraPtr(new WorkspaceCamera(all[i], nullptr, 0, 0, mTempPath));
        } catch (const std::exception& e) {
            failures[i] = e.what();
        } catch (...) {
            failures[i] = "unknown error";
        }
    });
    // Keeps the order of the photographs: if the third of five fails and is not oriented, the
    // elements of 1, 2, 4 and 5 remain. An empty failure text marks a photograph that was read.
    QVector<WorkspaceCameraPtr> kept;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (failures[i].empty()) {
            kept.push_back(mCameraElements[static_cast<int>(i)]);
            continue;
        }
        // The sparse cloud refers to an oriented camera: without its element
        // the result is not whole.
        if (all[i]->isOriented())
            throw std::runtime_error("the oriented photograph " + all[i]->getName() +
                                     " cannot be read: " + failures[i]);
        VeskCore::logLine("The photograph ", all[i]->getName(), " could not be read and is skipped: ", failures[i]);
        mSkippedPhotos.push_back(all[i]->getName());
        mSkipReasons.push_back(all[i]->getName() + ": " + failures[i]);
    }
    mCameraElements = kept;

    // The time counts from the start of runEngine(), so it includes the engine's run and not just
    // this step.
    const ElementProperties info = generationInfo(*mSettings, "Miravel", mTimer.elapsed());
    mCloudElement = WorkspacePointCloudPtr(new WorkspacePointCloud(mPointCloud, info));

    mControlPointElements.clear();
    for (const DozuViD::PointConstraint& record : mPointConstraints) {
        WorkspaceControlPoint::CameraList cameras;
        WorkspaceControlPoint::PointList positions;
        for (const auto& m : record.observations) {
            if (!m.camera || !m.camera->isOriented())
                continue;
            cameras.push_back(m.camera);
            Eigen::VectorXd p(2);
            p << m.x, m.y;
            positions.push_back(p);
        }
        // A point in space needs at least two rays, and only oriented cameras give one: a
        // constraint marked in four photographs of which one is oriented gets no element.
        if (cameras.size() < 2)
            continue;
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(record.name);
        // The two lists run in parallel, position k belonging to camera k, and must be set before
        // triangulate().
        point->setMeasurements(cameras, positions);
        Eigen::VectorXd known(3);
        known << record.x, record.y, record.z;
        point->setKnownCoordinates(known);
        point->triangulate();
        mControlPointElements.push_back(point);
    }
}

// Null means there is nothing to add, as when no run has made a cloud element because
// setCreateWorkspaceElements(false) was set.
UndoCommand* MiravelDriverQt::makeAddCommand()
{
    if (!mCloudElement)
        return nullptr;
    // Coordinates in a projected system are in its unit.
    return new AddOrientationCommand(mDocument, mCameraElements, mCloudElement, mControlPointElements,
                                     mProjectionMethod, ProjectCoordinateSystem::unitText(mProjectionMethod));
}
