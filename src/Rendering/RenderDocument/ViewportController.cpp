#include "Rendering/RenderDocument/ViewportController.h"

#include <algorithm>

#include <OgreCamera.h>
#include <OgreColourValue.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreViewport.h>

#include <QColor>
#include <QMetaMethod>
#include <QTimerEvent>

#include "Rendering/CameraAnimation.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewDepth.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderingSetting.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskCore/SystemUtils.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

constexpr int kRenderTickInterval = 10;  // ms
constexpr int kCameraTickInterval = 100; // ms
// What the heap keeps of the memory a frame frees while the camera moves:
// the software rasteriser bins a frame of the clouds' base display in some
// 60 MB, allocated and freed at every frame; handed back to the system
// each time, its pages were faulted in anew at every frame.
constexpr std::size_t kMovingFrameMemory = std::size_t(256) << 20;

} // namespace

ViewportController::ViewportController(RenderDocument& render, ApplicationContext& context,
                                       WorkspaceDocument& document)
    : mRender(render), mContext(context), mDocument(&document)
{
    connect(&document, &WorkspaceDocument::changed, this, [this](bool) {
        if (mActiveView && mDocument)
            mActiveView->setUnit(mDocument->unitOfMeasurement().toStdString());
    });
    connect(&document, &WorkspaceDocument::unitOfMeasurementChanged, this, [this](const QString& unit) {
        if (mActiveView)
            mActiveView->setUnit(unit.toStdString());
    });
}

ViewportController::~ViewportController()
{
    keepFrameMemory(false);
    stopRendering();
    destroyViewport();
}

Ogre::RenderWindow* ViewportController::createRenderWindow(std::uint64_t handle, unsigned width, unsigned height)
{
    OgreScene* scene = mRender.ogreScene();
    if (!scene)
        return nullptr;
    const VeskCore::Settings* settings = mContext.settings();
    const QColor background(
        QString::fromStdString(RenderingSetting::text(settings, "ViewportBackgroundColor", "#111111")));
    const Ogre::ColourValue colour(float(background.redF()), float(background.greenF()), float(background.blueF()),
                                   1.0f);
    ViewDepth::applyFog(*scene->sceneManager(), colour, mRender.viewDepthScale());
    Ogre::RenderWindow* window =
        handle ? scene->createRenderWindow(handle, width, height) : scene->createHiddenRenderWindow(width, height);
    if (window && window->getNumViewports() > 0)
        window->getViewport(0)->setBackgroundColour(colour);
    if (window && !mHasWindow) {
        mHasWindow = true;
        emit firstWindowCreated();
    }
    return window;
}

Viewport* ViewportController::createViewport(std::uint64_t handle, unsigned width, unsigned height)
{
    OgreScene* scene = mRender.ogreScene();
    if (!scene)
        return nullptr;
    Ogre::RenderWindow* window = createRenderWindow(handle, width, height);
    if (!window || window->getNumViewports() == 0)
        return nullptr;
    destroyViewport();
    mController = std::make_unique<OgreCameraController>(window->getViewport(0)->getCamera(), scene->renderFrame());
    CameraControllerEnvironment& environment = mController->environment();
    environment.setSettings(mContext.settings());
    environment.setKeyMapper(mKeyMapper);
    environment.setDocument(mDocument);
    if (mKeyPointsTracker)
        mController->setKeyPointAnimator(this);
    Eigen::Affine3d world(scene->worldTransform());
    environment.setWorldTransform(world);
    // The controller's clip distances and projection, not OGRE's defaults.
    mController->setPerspective();
    mController->setDepthScale(mRender.viewDepthScale());
    mMarkersCreated = false;
    createMarkers();
    mController->loadKeyBindings();
    scene->root()->addFrameListener(mController.get());
    mViewport = std::make_unique<Viewport>(window, mController.get(), &mRender);
    mActiveView = mViewport.get();
    if (mDocument)
        mViewport->setUnit(mDocument->unitOfMeasurement().toStdString());
    if (mSceneReady)
        mViewport->createOverlays();
    // The camera style chosen last; the controller starts in free look.
    if (const VeskCore::Settings* settings = mContext.settings())
        if (settings->contains("Rendering", "CameraStyle"))
            mController->setCameraStyle(settings->getInt("Rendering", "CameraStyle"));
    mViewport->resetView();
    return mViewport.get();
}

void ViewportController::setCameraTarget(const Eigen::Vector3d& target)
{
    if (mActiveView)
        mActiveView->setCameraTarget(target);
}

void ViewportController::resetView()
{
    if (mActiveView)
        mActiveView->resetView();
}

void ViewportController::setSceneReady()
{
    mSceneReady = true;
    createMarkers();
    if (mActiveView)
        mActiveView->createOverlays();
}

void ViewportController::createMarkers()
{
    if (!mController || !mSceneReady || mMarkersCreated)
        return;
    mController->createPivotMarker();
    mMarkersCreated = true;
}

void ViewportController::destroyViewport()
{
    if (mViewport && mActiveView == mViewport.get())
        mActiveView = nullptr;
    mViewport.reset();
    OgreScene* scene = mRender.ogreScene();
    if (mController && scene && scene->root())
        scene->root()->removeFrameListener(mController.get());
    mController.reset();
}

void ViewportController::setCameraKeyPointsTracker(CameraKeyPointsTracker* tracker)
{
    if (mKeyPointsTracker && mKeyPointsTracker != tracker)
        mKeyPointsTracker->followDocument(nullptr);
    mKeyPointsTracker = tracker;
    if (tracker)
        tracker->followDocument(mDocument);
    if (mController)
        mController->setKeyPointAnimator(tracker ? this : nullptr);
}

float ViewportController::duration() const { return mKeyPointsTracker ? mKeyPointsTracker->duration() : 0.0f; }

std::unique_ptr<CameraAnimation> ViewportController::buildAnimation(bool recording)
{
    if (!mKeyPointsTracker)
        return nullptr;
    const bool loop = !recording && mKeyPointsTracker->loop();
    const OgreScene* scene = mRender.ogreScene();
    if (!scene)
        return mKeyPointsTracker->createAnimation(Eigen::Matrix4d::Identity(), Eigen::Quaterniond::Identity(), loop);
    return mKeyPointsTracker->createAnimation(scene->worldTransform(), scene->worldOrientation(), loop);
}

void ViewportController::startRendering()
{
    if (mRenderTimerId >= 0)
        killTimer(mRenderTimerId);
    if (mCameraTimerId >= 0)
        killTimer(mCameraTimerId);
    mRenderTimerId = startTimer(kRenderTickInterval, Qt::CoarseTimer);
    mCameraTimerId = startTimer(kCameraTickInterval, Qt::CoarseTimer);
    if (mController)
        mController->stopMotion();
    requestFrame();
}

void ViewportController::stopRendering()
{
    if (mController)
        mController->stopMotion();
    if (mRenderTimerId >= 0)
        killTimer(mRenderTimerId);
    if (mCameraTimerId >= 0)
        killTimer(mCameraTimerId);
    mRenderTimerId = -1;
    mCameraTimerId = -1;
}

void ViewportController::holdFrames(bool hold)
{
    mFrameHolds = std::max(0, mFrameHolds + (hold ? 1 : -1));
    if (!hold && mFrameHolds == 0) {
        mReleased = true;
        requestFrame();
    }
}

bool ViewportController::isRenderingStopped() const { return mRenderTimerId < 0 && mCameraTimerId < 0; }

void ViewportController::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == mRenderTimerId)
        renderTick();
    else
        cameraTick();
}

bool ViewportController::incrementalRenderingEnabled() const
{
    return RenderingSetting::flag(mContext.settings(), "IncrementalRenderingEnabled", true);
}

bool ViewportController::isCameraMoving() const { return mController && mController->isMoving(); }

void ViewportController::keepFrameMemory(bool keep)
{
    if (keep == mKeepingFrameMemory)
        return;
    mKeepingFrameMemory = keep;
    VeskCore::keepFreeMemory(keep ? kMovingFrameMemory : 0);
    // At rest the heap goes back to the system as before.
    if (!keep)
        VeskCore::releaseFreeMemory();
}

void ViewportController::renderActiveView()
{
    OgreScene* scene = mRender.ogreScene();
    if (!scene || !mViewport)
        return;
    // A camera gone far from the render origin moves OGRE's world with it.
    if (mController && scene->followCamera(mController->cameraPosition()))
        mController->updateOgreCamera();
    scene->fireFrameStarted();
    mViewport->renderFrame();
    scene->fireFrameEnded();
    for (StereoPointCloudRenderObject* object : mRender.scene().stereoPointCloudRenderObjects(false))
        object->noteFrameDrawn();
}

bool ViewportController::isFrameHeld() const
{
    // The first frame of the view draws no element yet (a project being
    // read): it sets the rasteriser up (its programs, its threads, the
    // first presentation) meanwhile, instead of in the project's first frame.
    return mFrameHolds > 0 &&
           !(mFramesRendered == 0 && mRender.scene().elementRenderObjects(RenderScene::kAnyElementKind, false).isEmpty());
}

void ViewportController::renderTick()
{
    if (isFrameHeld())
        return;
    // An idle view draws nothing: a frame costs as much as the scene.
    const bool moving = isCameraMoving();
    keepFrameMemory(moving);
    if (!mRender.ogreScene() || !mViewport || (!moving && !mFrameRequested && viewSignature() == mDrawnView))
        return;
    // A recording draws its own frames into the off-screen target.
    if (mViewport->isRecordingVideo())
        return;
    // The detail goes before the frame is drawn, so that the first frame of
    // a motion is as quick as the others: drawn with it, that frame cost as
    // much as the whole cloud and held the view for as long.
    if (mDocument && incrementalRenderingEnabled() && moving) {
        const RenderScene& objects = mRender.scene();
        const unsigned shown = unsigned(objects.stereoPointCloudRenderObjects(true).size());
        for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(*mDocument, true))
            if (StereoPointCloudRenderObject* object = objects.stereoPointCloudRenderObject(cloud.get()))
                object->updateDensification(false, true, shown);
    }
    // A frame due anyway shows the detail of what is already on the screen;
    // the first one after a hold (a project opened) all of it: the regular
    // points alone first would put off the complete picture by a frame.
    if (!moving && refineRestingClouds(mReleased))
        VeskCore::releaseFreeMemory();
    mFrameRequested = false;
    mReleased = false;
    renderActiveView();
    ++mFramesRendered;
    // Taken after the frame: the camera steps inside it.
    mDrawnView = viewSignature();
}

void ViewportController::cameraTick()
{
    ++mCameraTicks;
    if (mFrameHolds == 0 && refineRestingClouds()) {
        requestFrame();
        VeskCore::releaseFreeMemory();
    }
}

bool ViewportController::refineRestingClouds(bool undrawn)
{
    if (!mRender.ogreScene() || !mDocument || !incrementalRenderingEnabled() || isCameraMoving())
        return false;
    // The regular points go on the screen first, the detail with the next
    // frame: one frame of the whole cloud instead of one per chunk.
    const RenderScene& objects = mRender.scene();
    const unsigned shown = unsigned(objects.stereoPointCloudRenderObjects(true).size());
    bool changed = false;
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(*mDocument, true))
        if (StereoPointCloudRenderObject* object = objects.stereoPointCloudRenderObject(cloud.get()))
            if ((undrawn || object->isBaseDrawn()) && object->updateDensification(true, true, shown))
                changed = true;
    return changed;
}

ViewportController::ViewSignature ViewportController::viewSignature() const
{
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

void ViewportController::requestFrameOnSignalsOf(QObject* source)
{
    const QMetaObject* meta = source->metaObject();
    const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("requestFrame()"));
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            connect(source, method, this, slot);
    }
}
