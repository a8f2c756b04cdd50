/*
 * Runs up to four phases one after another, handing each phase's results to the next through
 * mResults. runFrom() picks the next phase, asks the before hook, builds and starts its driver and
 * then returns to the event loop. The driver's queued finished signal brings control back to
 * onDriverFinished(), which collects the results, calls the after hook and calls runFrom() again
 * with the next index. The run state is handled without a lock; only the driver pointer and the
 * abort reason are guarded by mDriverLock, because abort() may come from another thread.
 */
#include "InterfaceCore/ReconstructionChain.h"

#include "InterfaceCore/BramorDriverQt.h"
#include "InterfaceCore/MiravelDriverQt.h"
#include "InterfaceCore/PoissonDriverQt.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "InterfaceCore/TexturedMeshDriverQt.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// mIndex points into this table, so its order is the run order and kChainPhaseCount must match its
// length.
const ReconstructionChain::Phase kChainPhases[] = {
    ReconstructionChain::Phase::Orientation, ReconstructionChain::Phase::DenseCloud,
    ReconstructionChain::Phase::Mesh, ReconstructionChain::Phase::Texture};
const int kChainPhaseCount = 4;

} // namespace

ReconstructionChain::ReconstructionChain(WorkspaceDocument& document, SettingsQt& settings)
    : QObject(nullptr), mDocument(document), mSettings(settings)
{
}

ReconstructionChain::~ReconstructionChain()
{
    // Moved out under the lock but destroyed after it: the driver's destructor waits for its
    // thread, and a concurrent abort() must not be blocked for that long.
    std::unique_ptr<EngineDriverQt> driver;
    {
        std::lock_guard<std::mutex> lock(mDriverLock);
        driver = std::move(mDriver);
    }
    // Its end reaches nobody; its destructor aborts the run and waits.
    if (driver)
        disconnect(driver.get(), nullptr, this, nullptr);
}

QString ReconstructionChain::groupName(Phase phase)
{
    switch (phase) {
    case Phase::Orientation: return "Miravel";
    case Phase::DenseCloud: return "Stereo";
    case Phase::Mesh: return "Surface";
    case Phase::Texture: return "Texture";
    }
    return QString();
}

bool ReconstructionChain::wanted(Phase phase) const
{
    switch (phase) {
    case Phase::Orientation: return mOptions.orientation;
    case Phase::DenseCloud: return mOptions.denseCloud;
    case Phase::Mesh: return mOptions.mesh;
    case Phase::Texture: return mOptions.texture;
    }
    return false;
}

// Looks only at mResults, which start() empties. With only the texture chosen there is no mesh, so
// the phase is skipped and the run ends as succeeded without a driver.
bool ReconstructionChain::ready(Phase phase) const
{
    switch (phase) {
    case Phase::Orientation: return true;
    case Phase::DenseCloud: return mResults.sparseCloud && !mResults.orientedCameras.empty();
    case Phase::Mesh: return static_cast<bool>(mResults.denseCloud);
    case Phase::Texture: return mResults.mesh && !mResults.orientedCameras.empty();
    }
    return false;
}

void ReconstructionChain::start()
{
    if (mRunning)
        return;
    // mAborted is deliberately not among the values reset here. The run can also end inside this
    // call, so finished() may be emitted before start() returns.
    mRunning = true;
    mFailed = false;
    mResults = Results();
    mRuns.clear();
    runFrom(0);
}

void ReconstructionChain::abort(const std::string& reason)
{
    std::lock_guard<std::mutex> lock(mDriverLock);
    // The first reason is kept; later aborts only repeat the terminate.
    if (!mAborted)
        mAbortReason = reason;
    mAborted = true;
    if (mDriver)
        mDriver->terminate();
}

void ReconstructionChain::runFrom(int index)
{
    for (mIndex = index; mIndex < kChainPhaseCount; ++mIndex) {
        const Phase phase = kChainPhases[mIndex];
        if (wanted(phase) && (phase == Phase::Orientation || ready(phase)))
            break;
    }
    if (mIndex >= kChainPhaseCount) {
        end(true);
        return;
    }
    const Phase phase = kChainPhases[mIndex];
    // The second look at mAborted catches an abort made while the hook ran. No driver exists for
    // the phase at this point, so it gets no entry in mRuns.
    if (mAborted || (mBefore && !mBefore(phase)) || mAborted) {
        mFailedPhase = phase;
        end(false);
        return;
    }
    EngineDriverQt* driver = makeDriver(phase);
    {
        // Also deletes a failed driver left over from an earlier run.
        std::lock_guard<std::mutex> lock(mDriverLock);
        mDriver.reset(driver);
    }
    driver->setThreads(mOptions.threads);
    // An abort of the progress dialog reaches the engine at once, also
    // while the driver's thread waits in an event loop.
    if (ProgressBarQt* dialog = ProgressBarQt::of(&mDocument.context()))
        connect(dialog, &ProgressBarQt::aborted, driver, &EngineDriverQt::terminate, Qt::DirectConnection);
    // Queued after the driver's resultsReady(): its command has been pushed
    // when the chain goes on.
    connect(driver, &EngineDriverQt::finished, this, &ReconstructionChain::onDriverFinished, Qt::QueuedConnection);
    driver->start(QThread::InheritPriority);
    // Covers an abort that came after the check above, when mDriver was not yet set or its thread
    // not yet started.
    if (mAborted)
        driver->terminate();
}

EngineDriverQt* ReconstructionChain::makeDriver(Phase phase)
{
    WorkspaceDocument* document = &mDocument;
    switch (phase) {
    case Phase::Orientation: {
        auto* driver = new MiravelDriverQt(document, mOrientation.cameras, &mSettings);
        driver->setKnownCameraParameters(mOrientation.knownCameraParameters);
        driver->setPointConstraints(mOrientation.pointConstraints);
        driver->setCameraConstraints(mOrientation.cameraConstraints);
        driver->setProjectionMethod(mOrientation.projectionMethod);
        return driver;
    }
    case Phase::DenseCloud:
        return new BramorDriverQt(document, mResults.orientedCameras, mResults.sparseCloud, &mSettings);
    case Phase::Mesh: {
        // The project's elements that hold the chain's clouds (null when
        // none does: the driver then reports that it has nothing to mesh).
        WorkspacePointCloudPtr sparse;
        // The driver takes workspace elements while mResults holds the bare clouds, so the element
        // is found by comparing object addresses, not contents.
        for (const WorkspacePointCloudPtr& element : mDocument.pointClouds())
            if (element->getPointCloud().get() == mResults.sparseCloud.get()) {
                sparse = element;
                break;
            }
        WorkspaceStereoPointCloudPtr dense;
        for (const WorkspaceStereoPointCloudPtr& element : getStereoPointClouds(mDocument, true))
            if (element->getStereoPointCloud().get() == mResults.denseCloud.get()) {
                dense = element;
                break;
            }
        return new PoissonDriverQt(document, sparse, dense, &mSettings);
    }
    case Phase::Texture:
        return new TexturedMeshDriverQt(document, mResults.orientedCameras, mResults.mesh, &mSettings);
    }
    return nullptr;
}

void ReconstructionChain::onDriverFinished()
{
    EngineDriverQt* driver = mDriver.get();
    if (!driver || !mRunning)
        return;
    // Keeps this driver from calling the chain a second time.
    disconnect(driver, nullptr, this, nullptr);
    // The signal can arrive before the thread has fully ended; its results are read only after
    // that.
    driver->wait();
    // A creator whose loop did not deliver resultsReady() yet: the command
    // is pushed now (once).
    if (driver->succeeded())
        driver->addToWorkspace();
    const Phase phase = kChainPhases[mIndex];
    PhaseRun run{phase, driver->succeeded() && !mAborted, driver->summary()};
    // The engine may have completed before the abort reached it; a summary that already tells of
    // another ending keeps it.
    if (mAborted && run.summary.termination == VeskCore::RunSummary::Termination::Success)
        run.summary.end(VeskCore::RunSummary::Termination::Aborted, mAbortReason);
    // Must come before the driver is released below, since the results are read from it.
    takeResults(phase, *driver);
    mRuns.append(run);
    // A successful driver goes now; a failed one stays for its owner to
    // read until the next run.
    if (run.succeeded) {
        // Declared before the lock, so it is destroyed after the lock is released.
        std::unique_ptr<EngineDriverQt> done;
        std::lock_guard<std::mutex> lock(mDriverLock);
        done = std::move(mDriver);
    }
    // The after hook is called for failed runs too. If it returns false after a successful phase,
    // that phase is still reported as the failed one.
    const bool goOn = (!mAfter || mAfter(run)) && run.succeeded;
    if (!goOn) {
        mFailedPhase = phase;
        end(false);
        return;
    }
    runFrom(mIndex + 1);
}

void ReconstructionChain::takeResults(Phase phase, EngineDriverQt& driver)
{
    switch (phase) {
    case Phase::Orientation: {
        // The casts here rely on makeDriver() pairing each phase with the same driver class.
        auto& miravel = static_cast<MiravelDriverQt&>(driver);
        // Taken even when the orientation failed, so the owner can still tell which photographs
        // were left out.
        mResults.skippedPhotos = miravel.skippedPhotos();
        if (miravel.succeeded()) {
            mResults.orientedCameras = miravel.orientedCameras();
            mResults.sparseCloud = miravel.pointCloud();
        }
        break;
    }
    case Phase::DenseCloud:
        if (driver.succeeded())
            mResults.denseCloud = static_cast<BramorDriverQt&>(driver).stereoPointCloud();
        break;
    case Phase::Mesh:
        if (driver.succeeded())
            mResults.mesh = static_cast<PoissonDriverQt&>(driver).mesh();
        break;
    case Phase::Texture:
        if (driver.succeeded())
            mResults.texturedMesh = static_cast<TexturedMeshDriverQt&>(driver).texturedMesh();
        break;
    }
}

void ReconstructionChain::end(bool succeeded)
{
    mFailed = !succeeded;
    // Cleared before the signal, so that a directly connected slot can call start() again.
    mRunning = false;
    emit finished(succeeded);
}
