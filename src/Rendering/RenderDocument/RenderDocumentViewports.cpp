// The render document's view: its viewport and camera controller and the
// render loop.
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"

#include <algorithm>
#include <chrono>
#include <map>

#include <OgreCamera.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreViewport.h>

#include <QImage>
#include <QMetaMethod>
#include <QTimerEvent>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/AdapterLimits.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/SystemUtils.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Builds the document's view, tears it down and drives it with two timers. createViewport() ties a
// window, a camera controller and a viewport together, and destroyViewport() undoes this in an
// order that keeps their raw pointers valid. While rendering runs, timerEvent() sends the fast
// timer to update(), which draws when the camera moves, a frame was requested or the view
// signature differs from the last one drawn. The slow timer goes to updateCameraTimer(), which
// refines the stereo point clouds while the camera rests and calls requestFrame(), so that a later
// update() draws the result.
constexpr int kRenderInterval = 10;  // ms
constexpr int kCameraInterval = 100; // ms

} // namespace

VeskCore::Settings* RenderDocument::settings() const { return mContext.settings(); }

SettingsQt* RenderDocument::settingsStore() const { return mContext.settingsStore(); }

// Returns null when there is no scene or the window comes without a viewport. The pointer returned
// stays owned by mViewport and is dead after the next destroyViewport().
Viewport* RenderDocument::createViewport(std::uint64_t handle, unsigned width, unsigned height)
{
    if (!mSceneAvailable)
        return nullptr;
    Ogre::RenderWindow* window = createRenderWindow(handle, width, height);
    if (!window || window->getNumViewports() == 0)
        return nullptr;
    // Torn down only now: when one of the checks above fails, this line is not reached.
    destroyViewport();
    mController = std::make_unique<OgreCameraController>(window->getViewport(0)->getCamera(), mScene->renderFrame());
    CameraControllerEnvironment& environment = mController->environment();
    environment.setSettings(mContext.settings());
    environment.setKeyMapper(mKeyMapper);
    environment.setDocument(mDocument);
    if (mKeyPointsTracker)
        mController->setKeyPointAnimator(this);
    Eigen::Affine3d world(mScene->worldTransform());
    environment.setWorldTransform(world);
    // The controller's clip distances and projection, not OGRE's defaults.
    mController->setPerspective();
    // The pivot marker is made per controller, so the flag is reset for the new one.
    mMarkersCreated = false;
    createViewportMarkers();
    mController->loadKeyBindings();
    // The root gets a raw pointer here, which destroyViewport() must take out again before the
    // controller dies.
    mScene->root()->addFrameListener(mController.get());
    mViewport = std::make_unique<Viewport>(window, mController.get(), this);
    mActiveView = mViewport.get();
    if (mDocument)
        mViewport->setUnit(mDocument->unitOfMeasurement().toStdString());
    if (mResourcesLoaded)
        mViewport->createOverlays();
    // The camera style chosen last; the controller starts in free look.
    if (const VeskCore::Settings* settings = mContext.settings())
        if (settings->contains("Rendering", "CameraStyle"))
            mController->setCameraStyle(settings->getInt("Rendering", "CameraStyle"));
    mViewport->resetView();
    return mViewport.get();
}

// Needs both a controller and loaded resources and then works once per controller, so it can be
// called again when the missing half arrives.
void RenderDocument::createViewportMarkers()
{
    if (!mController || !mResourcesLoaded || mMarkersCreated)
        return;
    mController->createPivotMarker();
    mMarkersCreated = true;
}

void RenderDocument::destroyViewport()
{
    if (mViewport && mActiveView == mViewport.get())
        mActiveView = nullptr;
    // The viewport was built on the controller's raw pointer, so it goes before the controller.
    mViewport.reset();
    if (mController && mSceneAvailable && mScene->root())
        mScene->root()->removeFrameListener(mController.get());
    // Deleted after the root has let go of it, or the next frame event would reach a dead
    // listener.
    mController.reset();
}

// When called while running, it replaces both timers instead of adding a second pair.
void RenderDocument::startRendering()
{
    if (mRenderTimerId >= 0)
        killTimer(mRenderTimerId);
    if (mCameraTimerId >= 0)
        killTimer(mCameraTimerId);
    mRenderTimerId = startTimer(kRenderInterval, Qt::CoarseTimer);
    mCameraTimerId = startTimer(kCameraInterval, Qt::CoarseTimer);
    mLastCameraTickNs = -1; // the time stopped is no lateness
    if (mController)
        mController->stopMotion();
    // A resting camera with an unchanged signature would otherwise make update() skip the first
    // frame.
    requestFrame();
}

void RenderDocument::stopRendering()
{
    if (mController)
        mController->stopMotion();
    if (mRenderTimerId >= 0)
        killTimer(mRenderTimerId);
    if (mCameraTimerId >= 0)
        killTimer(mCameraTimerId);
    // A negative id means no timer, which is what startRendering() and isRenderingStopped() test
    // for.
    mRenderTimerId = -1;
    mCameraTimerId = -1;
}

bool RenderDocument::isRenderingStopped() const { return mRenderTimerId < 0 && mCameraTimerId < 0; }

void RenderDocument::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == mRenderTimerId)
        update();
    else
        updateCameraTimer();
}

bool RenderDocument::incrementalRenderingEnabled() const
{
    const VeskCore::Settings* store = mContext.settings();
    if (store && (store->contains("Rendering", "IncrementalRenderingEnabled") ||
                  store->hasDefault("Rendering", "IncrementalRenderingEnabled")))
        return store->getBool("Rendering", "IncrementalRenderingEnabled");
    // With no settings, or with neither a stored value nor a default, refinement counts as
    // enabled.
    return true;
}

bool RenderDocument::isCameraMoving() const { return mController && mController->isMoving(); }

void RenderDocument::renderActiveView()
{
    if (!mSceneAvailable || !mViewport)
        return;
    // A camera gone far from the render origin moves OGRE's world with it.
    if (mController && mScene->followCamera(mController->cameraPosition()))
        mController->updateOgreCamera();
    // The camera steps between these two calls, so update() must not take its signature before
    // they are done.
    mScene->fireFrameStarted();
    mViewport->renderFrame();
    mScene->fireFrameEnded();
}

void RenderDocument::update()
{
    // An idle view draws nothing: a frame costs as much as the scene.
    const bool moving = isCameraMoving();
    if (!mSceneAvailable || !mViewport || (!moving && !mFrameRequested && viewSignature() == mDrawnView))
        return;
    // A recording draws its own frames into the off-screen target.
    if (mViewport->isRecordingVideo())
        return;
    // The detail goes before the frame is drawn, so that the first frame of
    // a motion is as quick as the others: drawn with it, that frame cost as
    // much as the whole cloud and held the view for as long.
    if (mDocument && incrementalRenderingEnabled() && moving) {
        const unsigned shown = unsigned(mRenderScene->stereoPointCloudRenderObjects(true).size());
        for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(*mDocument, true))
            if (StereoPointCloudRenderObject* object = mRenderScene->stereoPointCloudRenderObject(cloud.get()))
                object->updateDensification(false, true, shown);
    }
    // Cleared before drawing, so a request made during the frame is kept for the next update().
    // The return for a recording comes earlier and leaves a waiting request in place.
    mFrameRequested = false;
    renderActiveView();
    ++mFramesRendered;
    // Taken after the frame: the camera steps inside it.
    mDrawnView = viewSignature();
}

void RenderDocument::updateCameraTimer()
{
    ++mCameraTicks;
    // The steady clock does not jump when the system time is changed, so the difference below
    // cannot turn negative.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t since = mLastCameraTickNs < 0 ? 0 : now - mLastCameraTickNs;
    // Stored before the early return below, so a long camera motion does not count as lateness
    // once the camera rests.
    mLastCameraTickNs = now;
    if (!mSceneAvailable || !mDocument || !incrementalRenderingEnabled() || isCameraMoving())
        return;
    // A late tick earns a larger budget: 350 ms since the last one gives 3.5 ticks and so 3.5
    // times kRefinePointsPerTick. An early tick, or the first after a start with since at 0, still
    // counts as one.
    const double ticks = std::max(1.0, double(since) / (kCameraInterval * 1e6));
    const std::uint64_t budget = std::uint64_t(ticks * double(kRefinePointsPerTick));
    const unsigned shown = unsigned(mRenderScene->stereoPointCloudRenderObjects(true).size());
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(*mDocument, true))
        if (StereoPointCloudRenderObject* object = mRenderScene->stereoPointCloudRenderObject(cloud.get())) {
            // Taken per cloud, so each cloud may use the whole budget in one tick.
            const std::uint64_t before = object->shownDensificationPoints();
            // Every step shows or hides a chunk; one that changes nothing ends.
            bool built = false;
            while (object->updateDensification(true, false, shown)) {
                requestFrame();
                built = true;
                const std::uint64_t after = object->shownDensificationPoints();
                // The counts are unsigned, so the test for no growth must come before the
                // subtraction, which would wrap around. A step that hides points therefore ends
                // the loop too, and the last step may overshoot the budget.
                if (after <= before || after - before >= budget)
                    break;
            }
            if (built)
                VeskCore::releaseFreeMemory();
        }
}

RenderDocument::ViewSignature RenderDocument::viewSignature() const
{
    // Stays all zero without a camera or window. The closing 1.0 of a filled signature keeps the
    // two apart whatever the camera's values are.
    ViewSignature view{};
    const Ogre::Camera* camera = mController ? mController->camera() : nullptr;
    if (!camera || !mViewport || !mViewport->renderWindow())
        return view;
    const Ogre::Vector3 p = camera->getDerivedPosition();
    const Ogre::Quaternion q = camera->getDerivedOrientation();
    const Ogre::RenderWindow* window = mViewport->renderWindow();
    view = {double(p.x),
            double(p.y),
            double(p.z),
            double(q.w),
            double(q.x),
            double(q.y),
            double(q.z),
            double(camera->getFOVy().valueRadians()),
            double(camera->getAspectRatio()),
            double(camera->getProjectionType()),
            double(camera->getOrthoWindowHeight()),
            double(camera->getNearClipDistance()),
            double(camera->getFarClipDistance()),
            double(window->getWidth()),
            double(window->getHeight()),
            1.0};
    return view;
}

void RenderDocument::requestFrameOnSignalsOf(QObject* source)
{
    const QMetaObject* meta = source->metaObject();
    // Looked up by its text, so requestFrame() must remain a slot without arguments under this
    // name; the compiler does not check it.
    const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("requestFrame()"));
    // Starting past QObject's own methods leaves out signals such as destroyed(). Signals with
    // arguments can be connected as well, since Qt lets a slot take fewer than the signal sends.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            connect(source, method, this, slot);
    }
}
