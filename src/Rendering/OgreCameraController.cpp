/*
 * Turns input, frame ticks and direct calls into changes of mView, then copies the result into
 * OGRE. Input events go to the active style, while frameRenderingQueued either lets that style
 * update or advances mAnimation. Starting a flight only prepares the animation and sets
 * mAnimating; the view moves in stepAnimation, called by the frame loop or from outside. Methods
 * that depend on the window's shape call takeAspectRatio first, and those that change the view end
 * in updateOgreCamera. A new method that changes mView needs the same order, or OGRE shows the old
 * view until the next frame.
 */
#include "Rendering/OgreCameraController.h"

#include <cmath>

#include <OgreCamera.h>
#include <OgreLight.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include "Rendering/CameraAnimation.h"
#include "Rendering/CameraKeyPointAnimator.h"
#include "Rendering/EulerAngles.h"
#include "Rendering/FreeLookCameraController.h"
#include "Rendering/OgrePivotMarker.h"
#include "Rendering/OrbitCameraController.h"
#include "Rendering/PivotCameraController.h"
#include "Rendering/RenderDocument/ViewDepth.h"
#include "Rendering/RenderFrame.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Settings/Settings.h"

namespace {

// 0.01 in single precision, widened.
const double kControllerNearClip = double(0.01f);
const double kControllerDefaultGridSize = 50.0;
// Key frames of a flight before the last one.
const int kControllerFlightSteps = 29;

// Both constructors take w first, but Eigen stores its coefficients as x, y, z, w, so the
// components are passed by name and not copied as a block.
Ogre::Quaternion controllerToOgre(const Eigen::Quaterniond& q)
{
    return Ogre::Quaternion(Ogre::Real(q.w()), Ogre::Real(q.x()), Ogre::Real(q.y()), Ogre::Real(q.z()));
}

Eigen::Quaterniond controllerFromOgre(const Ogre::Quaternion& q) { return Eigen::Quaterniond(q.w, q.x, q.y, q.z); }

} // namespace

OgreCameraController::OgreCameraController(Ogre::Camera* camera, const RenderFrame& frame, QObject* parent)
    : QObject(parent), mCamera(camera), mFrame(frame)
{
    VESK_THROW_CHECK(camera && camera->getSceneManager(), "The camera controller needs a camera in a scene.");
    Ogre::SceneManager* scene = camera->getSceneManager();
    Ogre::SceneNode* node = camera->getParentSceneNode();
    // mOwnCameraNode stays null when the camera already had a node; the destructor uses that to
    // decide whether there is a node to destroy.
    if (!node) {
        mOwnCameraNode = scene->getRootSceneNode()->createChildSceneNode();
        mOwnCameraNode->attachObject(camera);
        node = mOwnCameraNode;
    }

    // The derived pose includes all parent nodes, while updateOgreCamera writes the node's local
    // pose. The two agree because the node hangs at the root; under a moved parent the camera
    // would jump at the first copy.
    mView.setPosition(viewFromOgre(node->_getDerivedPosition()));
    mView.setOrientation(controllerFromOgre(node->_getDerivedOrientation()));
    mView.setNearClipDistance(camera->getNearClipDistance());
    mView.setFarClipDistance(camera->getFarClipDistance());
    mView.setFieldOfViewY(camera->getFOVy().valueRadians());
    mView.setAspectRatio(camera->getAspectRatio());
    mView.setOrthoWindowHeight(camera->getOrthoWindowHeight());
    mView.setProjection(camera->getProjectionType() == Ogre::PT_ORTHOGRAPHIC ? ViewCamera::Projection::Orthographic
                                                                             : ViewCamera::Projection::Perspective);

    const std::string lightName = camera->getName() + " Light";
    // OGRE throws on a duplicate light name, so a second controller on the same camera gets a
    // generated one.
    mHeadLight = scene->hasLight(lightName) ? scene->createLight() : scene->createLight(lightName);
    mHeadLight->setType(Ogre::Light::LT_POINT);
    mHeadLight->setDiffuseColour(0.7f, 0.7f, 0.7f);
    mHeadLight->setSpecularColour(0.0f, 0.0f, 0.0f);
    mHeadLight->setVisible(false);
    // The light has a node of its own and not the camera's, so updateOgreCamera has to move it
    // explicitly.
    mLightNode = scene->getRootSceneNode()->createChildSceneNode();
    mLightNode->attachObject(mHeadLight);

    // The styles receive raw pointers to mView and mEnvironment. Both members are declared before
    // the styles and so outlive them.
    mFreeLook = std::make_unique<FreeLookCameraController>(&mView, &mEnvironment);
    mOrbit = std::make_unique<OrbitCameraController>(&mView, &mEnvironment);
    mPivot = std::make_unique<PivotCameraController>(&mView, &mEnvironment);
    mActiveStyle = mFreeLook.get();
    updateOgreCamera();
}

OgreCameraController::~OgreCameraController()
{
    // The styles go first, while the scene manager is still at hand: the pivot style may hold a
    // marker whose destructor destroys objects in that scene.
    mActiveStyle = nullptr;
    mPivot.reset();
    mOrbit.reset();
    mFreeLook.reset();
    Ogre::SceneManager* scene = mCamera->getSceneManager();
    mLightNode->detachAllObjects();
    scene->destroyLight(mHeadLight);
    scene->destroySceneNode(mLightNode);
    // Detaching leaves the camera alive and without a parent, as the constructor found it.
    if (mOwnCameraNode) {
        mOwnCameraNode->detachAllObjects();
        scene->destroySceneNode(mOwnCameraNode);
    }
}

void OgreCameraController::createPivotMarker()
{
    mPivot->setMarker(std::make_unique<OgrePivotMarker>(*mCamera->getSceneManager(), mFrame));
}

// ---- Queries ----

ViewCamera::Ray OgreCameraController::cameraToViewportRay(double x, double y)
{
    takeAspectRatio();
    return mView.cameraToViewportRay(x, y);
}

// Derived from mActiveStyle at each call, so there is no second copy of the style number to keep
// in step.
int OgreCameraController::cameraStyle() const
{
    if (mActiveStyle == mFreeLook.get())
        return CameraStyleController::FreeLook;
    if (mActiveStyle == mOrbit.get())
        return CameraStyleController::Orbit;
    return CameraStyleController::Pivot;
}

int OgreCameraController::interactionMode() const { return mActiveStyle ? mActiveStyle->interactionMode() : 0; }

// Answers from the active style's mode, not from mView's projection; setProjection is what sets
// the two together.
bool OgreCameraController::isOrthographic() const
{
    return interactionMode() == CameraStyleController::OrthographicMode;
}

bool OgreCameraController::isMoving() const
{
    // A flight counts as movement even while the active style itself is at rest.
    return mActiveStyle && (mAnimating || mActiveStyle->isMoving());
}

double OgreCameraController::orthoWindowHeight()
{
    takeAspectRatio();
    return mView.orthoWindowHeight();
}

double OgreCameraController::orthoWindowWidth()
{
    takeAspectRatio();
    return mView.orthoWindowWidth();
}

float OgreCameraController::keyPointAnimationDuration() const { return mAnimator ? mAnimator->duration() : 0.0f; }

bool OgreCameraController::isLightEnabled() const { return mHeadLight->getVisible(); }

// ---- Settings forwarded to the styles ----

void OgreCameraController::setTopSpeed(double speed) { mFreeLook->setTopSpeed(speed); }

void OgreCameraController::setAcceleration(double acceleration) { mFreeLook->setAcceleration(acceleration); }

void OgreCameraController::setZoomSpeed(double speed) { mOrbit->setZoomSpeed(speed); }

void OgreCameraController::setTarget(const Eigen::Vector3d& target)
{
    mOrbit->setTarget(target);
    mPivot->setTarget(target);
}

void OgreCameraController::loadKeyBindings()
{
    if (mActiveStyle)
        mActiveStyle->loadKeyBindings();
}

void OgreCameraController::setLightEnabled(bool enabled) { mHeadLight->setVisible(enabled); }

// Inactive styles get the mode as well, so that switching the style later does not change what
// interactionMode and isOrthographic report.
void OgreCameraController::setInteractionMode(int mode)
{
    mFreeLook->setInteractionMode(mode);
    mOrbit->setInteractionMode(mode);
    mPivot->setInteractionMode(mode);
}

void OgreCameraController::setFixedYawAxis(bool fixed) { mView.setFixedYawAxis(fixed, Eigen::Vector3d::UnitY()); }

void OgreCameraController::setOrthoWindow(double height)
{
    takeAspectRatio();
    mView.setOrthoWindowHeight(height);
    updateOgreCamera();
}

void OgreCameraController::setOrthoWindowWidth(double width)
{
    takeAspectRatio();
    mView.setOrthoWindowWidth(width);
    updateOgreCamera();
}

// ---- Input ----

void OgreCameraController::keyPressed(QKeyEvent* event)
{
    if (!mActiveStyle || !mInputEnabled || mAnimating)
        return;
    takeAspectRatio();
    mActiveStyle->keyPressed(event);
    updateOgreCamera();
}

void OgreCameraController::keyReleased(QKeyEvent* event)
{
    // Unlike a press, a release passes during a flight, so the style still learns that a key held
    // at the start has come up.
    if (!mActiveStyle || !mInputEnabled)
        return;
    takeAspectRatio();
    mActiveStyle->keyReleased(event);
    updateOgreCamera();
}

void OgreCameraController::mousePressed(QMouseEvent* event)
{
    if (!mActiveStyle || !mInputEnabled)
        return;
    takeAspectRatio();
    mActiveStyle->mousePressed(event);
    updateOgreCamera();
}

void OgreCameraController::mouseMoved(QMouseEvent* event)
{
    if (!mActiveStyle || !mInputEnabled)
        return;
    takeAspectRatio();
    mActiveStyle->mouseMoved(event);
    updateOgreCamera();
}

void OgreCameraController::mouseReleased(QMouseEvent* event)
{
    if (!mActiveStyle || !mInputEnabled || mAnimating)
        return;
    takeAspectRatio();
    mActiveStyle->mouseReleased(event);
    updateOgreCamera();
}

void OgreCameraController::wheelMoved(QWheelEvent* event)
{
    if (!mActiveStyle || !mInputEnabled || mAnimating)
        return;
    takeAspectRatio();
    mActiveStyle->wheelMoved(event);
    updateOgreCamera();
}

// ---- Camera control ----

void OgreCameraController::syncOrbitOrPivot()
{
    if (mActiveStyle == mOrbit.get())
        mOrbit->syncWithCamera();
    else if (mActiveStyle == mPivot.get())
        mPivot->syncWithCamera();
}

void OgreCameraController::setCameraStyle(int style)
{
    // Choosing the active style again returns here, so it neither stops that style's motion nor
    // writes the setting.
    if (style == cameraStyle() || style < 0 || style > 2)
        return;
    takeAspectRatio();
    // The outgoing style is stopped while mActiveStyle still points to it. Orbit and pivot then
    // sync with the current view before activate() runs.
    mActiveStyle->stop();
    if (style == CameraStyleController::FreeLook) {
        mActiveStyle = mFreeLook.get();
    } else if (style == CameraStyleController::Orbit) {
        mActiveStyle = mOrbit.get();
        mOrbit->syncWithCamera();
    } else {
        mActiveStyle = mPivot.get();
        mPivot->syncWithCamera();
    }
    // Without writable settings the style still changes, it just isn't stored.
    if (VeskCore::Settings* settings = mEnvironment.writableSettings())
        settings->setValue("Rendering", "CameraStyle", style);
    mActiveStyle->activate();
    updateOgreCamera();
}

void OgreCameraController::setCameraPose(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation)
{
    // A flight under way is not stopped here; its next step overwrites this pose.
    takeAspectRatio();
    mView.setPosition(position);
    mView.setOrientation(orientation);
    syncOrbitOrPivot();
    // The orbit and pivot styles level the view at their next frame: level
    // it now, so that the pose read back before that frame (a key point
    // added at once) is the one the view shows.
    if (mActiveStyle == mOrbit.get() || mActiveStyle == mPivot.get())
        static_cast<OrbitCameraController*>(mActiveStyle)->updateCamera();
    updateOgreCamera();
}

void OgreCameraController::animateTo(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation,
                                     float duration, bool photoCamera)
{
    // Exactly 0 asks for the default. A length of -1 or NaN fails the later "> 0" test and becomes
    // 0, as does a default that is not positive.
    if (duration == 0.0f)
        duration = mDefaultAnimationDuration;
    // A negative or undefined length lands on the pose at the next step.
    if (!(duration > 0.0f))
        duration = 0.0f;

    // A photograph's camera looks along +z with y down: turned by 180
    // degrees about x. Its flight lands on the photo's pose, tilt included,
    // in every style: the view then shows the scene as the photo does.
    // Levelling it about the view's y axis, as the orbit and pivot styles
    // do with other targets, turned it upside down wherever the scene's up
    // is not that axis (a reconstruction in the first photo's frame, y
    // down), and on its side in a z-up workspace.
    const Eigen::Matrix3d flip =
        photoCamera ? Eigen::Vector3d(1, -1, -1).asDiagonal().toDenseMatrix() : Eigen::Matrix3d::Identity();
    // toRotationMatrix expects a unit quaternion, hence the normalizing.
    Eigen::Matrix3d rotation = orientation.normalized().toRotationMatrix();
    // The cast below covers both styles, so it relies on the pivot style being derived from the
    // orbit style.
    const bool levelled = mActiveStyle == mOrbit.get() || mActiveStyle == mPivot.get();
    if (levelled && !photoCamera)
        rotation = static_cast<OrbitCameraController*>(mActiveStyle)->levelled(orientation).toRotationMatrix();
    // The flip stands on the right, so it acts in the camera's own axes: OGRE's view direction (0,
    // 0, -1) becomes (0, 0, 1), the photo's. Its determinant is 1 * -1 * -1 = 1, so the product is
    // still a rotation and fits a quaternion.
    const Eigen::Quaterniond end(rotation * flip);
    mFlightKeepsRoll = photoCamera;

    // The start is the view as it is now, so a flight begun in the middle of another continues
    // from the point reached.
    const Eigen::Vector3d start = mView.position();
    const Eigen::Quaterniond startOrientation = mView.orientation();
    const Eigen::Vector3d remaining = position - start;
    auto flight = std::make_unique<CameraAnimation>(duration);
    // With a duration of 2.9 s the keys lie 0.1 s apart. The part of the way left is 1 at key 0,
    // 0.5 at key 1 and 0.25 at key 2, and the orientation uses the matching fractions 0, 0.5 and
    // 0.75.
    for (int i = 0; i < kControllerFlightSteps; ++i) {
        const double left = double(std::pow(0.5f, float(i)));
        const float time = float(i) * duration / float(kControllerFlightSteps);
        flight->addKeyFrame(time, position - remaining * left,
                            CameraAnimation::slerpLongWay(1.0 - left, startOrientation, end));
    }
    // Halving never reaches the target: the last key of the loop still has 2^-28 of the way left.
    // This key lands exactly on the pose.
    flight->addKeyFrame(duration, position, end);
    mAnimation = std::move(flight);
    mAnimating = true;
    mView.setFixedYawAxis(true, Eigen::Vector3d::UnitY());
    // Auto tracking would make OGRE turn the node towards its target and override the flight's
    // orientation.
    mCamera->getParentSceneNode()->setAutoTracking(false);
}

void OgreCameraController::stepAnimation(float seconds)
{
    if (!mAnimation)
        return;
    mAnimation->addTime(seconds);
    mView.setPosition(mAnimation->position());
    mView.setOrientation(mAnimation->orientation());
    // mAnimation is kept after the end, so its final orientation can still be read below and
    // through animationState().
    if (mAnimation->hasEnded()) {
        mAnimating = false;
        mActiveStyle->stop();
        syncOrbitOrPivot();
        // The orbit and pivot styles keep a photo's tilt until the next
        // sync.
        if (mFlightKeepsRoll && (mActiveStyle == mOrbit.get() || mActiveStyle == mPivot.get())) {
            auto* orbit = static_cast<OrbitCameraController*>(mActiveStyle);
            // This has to follow syncOrbitOrPivot, because a sync drops the roll again.
            orbit->setRoll(orbit->rollOf(mAnimation->orientation()));
        }
        // Cleared before the signal: a slot that starts another photo flight sets the flag anew,
        // and clearing it afterwards would lose that flight's tilt.
        mFlightKeepsRoll = false;
        emit animationStopped();
    }
    updateOgreCamera();
}

void OgreCameraController::stopMotion()
{
    mActiveStyle->stop();
    // Remembered because the flags are cleared before the signal, so that slots already see
    // isAnimating() as false. Without a flight no signal is sent.
    const bool wasAnimating = mAnimating;
    mAnimating = false;
    mExternallyStepped = false;
    if (wasAnimating)
        emit animationStopped();
    updateOgreCamera();
}

void OgreCameraController::startKeyPoints(bool recording, bool externallyStepped)
{
    if (!mAnimator)
        return;
    setAnimationState(mAnimator->buildAnimation(recording));
    mAnimating = true;
    mExternallyStepped = externallyStepped;
    emit animationStarted();
}

void OgreCameraController::startKeyPointAnimation(bool externallyStepped) { startKeyPoints(false, externallyStepped); }

void OgreCameraController::startKeyPointRecording(bool externallyStepped) { startKeyPoints(true, externallyStepped); }

// Exchanges the animation only; mAnimating decides whether the frame loop plays it. With null,
// stepAnimation does nothing.
void OgreCameraController::setAnimationState(std::unique_ptr<CameraAnimation> animation)
{
    mAnimation = std::move(animation);
}

double OgreCameraController::gridSize() const
{
    const VeskCore::Settings* settings = mEnvironment.settings();
    if (!settings || !(settings->contains("Rendering", "GridSize") || settings->hasDefault("Rendering", "GridSize")))
        return kControllerDefaultGridSize;
    return settings->getDouble("Rendering", "GridSize");
}

// With no depth scale set and the fallback grid size of 50, the far clip lies at 10 * 50 = 500.
// Nothing is copied to OGRE here; the callers do that afterwards.
void OgreCameraController::setProjection(ViewCamera::Projection projection, int mode)
{
    mView.setNearClipDistance(kControllerNearClip);
    mView.setFarClipDistance(ViewDepth::kFarClip * depthScale());
    mView.setProjection(projection);
    setInteractionMode(mode);
}

void OgreCameraController::setDepthScale(double scale)
{
    // Written as a negated test so that NaN is refused along with negative scales. 0 is accepted
    // and goes back to the grid size.
    if (!(scale >= 0.0) || scale == mDepthScale)
        return;
    mDepthScale = scale;
    mView.setFarClipDistance(ViewDepth::kFarClip * depthScale());
    updateOgreCamera();
}

void OgreCameraController::setOrthographic(double width, double height)
{
    // The longer side of the window spans two grid sizes. With a grid size of 50, a view of 1600 x
    // 800 gives 100 x 50 and one of 800 x 1600 gives 50 x 100.
    const double size = 2.0 * gridSize();
    const double aspect = width / height;
    if (std::isfinite(aspect) && aspect > 0.0) {
        const double windowWidth = aspect > 1.0 ? size : size * aspect;
        const double windowHeight = aspect > 1.0 ? size / aspect : size;
        // As OGRE's orthographic window does, this sets the aspect ratio.
        mView.setAspectRatio(windowWidth / windowHeight);
        mView.setOrthoWindowHeight(windowHeight);
        // Here the ratio goes from mView to OGRE, against the usual direction. Without this line
        // the next takeAspectRatio would bring the camera's old ratio back.
        mCamera->setAspectRatio(Ogre::Real(mView.aspectRatio()));
    } else {
        // A height of 0 makes the ratio infinite or NaN, and a width of 0 makes it 0; all of these
        // end up here.
        VESK_FAIL("The orthographic window needs a view size, not %g x %g.", width, height);
    }
    setProjection(ViewCamera::Projection::Orthographic, CameraStyleController::OrthographicMode);
    updateOgreCamera();
    projectionChanged();
}

void OgreCameraController::setPerspective()
{
    setProjection(ViewCamera::Projection::Perspective, CameraStyleController::PerspectiveMode);
    updateOgreCamera();
    projectionChanged();
}

// Orbit and pivot states are both saved, whichever style is active. Projection, clip distances and
// a running flight are not among the fields filled.
CameraControllerState OgreCameraController::saveState() const
{
    CameraControllerState state;
    state.style = cameraStyle();
    state.cameraPosition = mView.position();
    state.cameraOrientation = mView.orientation();
    state.orbitState = mOrbit->state();
    state.pivotState = mPivot->state();
    return state;
}

void OgreCameraController::restoreState(const CameraControllerState& state)
{
    takeAspectRatio();
    mOrbit->setState(state.orbitState);
    mPivot->setState(state.pivotState);
    // The pose is set before the style, because setCameraStyle syncs the new style with the
    // camera.
    mView.setPosition(state.cameraPosition);
    mView.setOrientation(state.cameraOrientation);
    setCameraStyle(state.style);
    // Needed when the saved style is already active: setCameraStyle then returns early without a
    // sync.
    syncOrbitOrPivot();
    updateOgreCamera();
}

// ---- The OGRE side ----

Ogre::Vector3 OgreCameraController::ogreFromView(const Eigen::Vector3d& position) const
{
    return mFrame.ogreFromWorld(position);
}

Eigen::Vector3d OgreCameraController::viewFromOgre(const Ogre::Vector3& position) const
{
    return mFrame.worldFromOgre(position);
}

void OgreCameraController::takeAspectRatio()
{
    const Ogre::Real aspect = mCamera->getAspectRatio();
    // Compared in OGRE's precision, so a finer value in mView is kept while the camera merely
    // holds its rounded form. A zero, negative or non-finite ratio leaves the last good one in
    // place.
    if (aspect != Ogre::Real(mView.aspectRatio()) && std::isfinite(aspect) && aspect > 0)
        mView.setAspectRatio(aspect);
}

void OgreCameraController::updateOgreCamera()
{
    // The constructor made sure that this node exists. The whole state is written each time, so a
    // pose set directly on the node is lost at the next frame.
    Ogre::SceneNode* node = mCamera->getParentSceneNode();
    node->setPosition(ogreFromView(mView.position()));
    node->setOrientation(controllerToOgre(mView.orientation()));
    mCamera->setNearClipDistance(Ogre::Real(mView.nearClipDistance()));
    mCamera->setFarClipDistance(Ogre::Real(mView.farClipDistance()));
    mCamera->setFOVy(Ogre::Radian(Ogre::Real(mView.fieldOfViewY())));
    mCamera->setOrthoWindowHeight(Ogre::Real(mView.orthoWindowHeight()));
    mCamera->setProjectionType(mView.projection() == ViewCamera::Projection::Orthographic ? Ogre::PT_ORTHOGRAPHIC
                                                                                         : Ogre::PT_PERSPECTIVE);
    mLightNode->setPosition(ogreFromView(mView.position()));
}

bool OgreCameraController::frameRenderingQueued(const Ogre::FrameEvent& event)
{
    // With an externally stepped animation the active style keeps getting its frame updates, and
    // the caller alone advances the flight through stepAnimation.
    if (!mAnimating || mExternallyStepped) {
        if (mActiveStyle) {
            takeAspectRatio();
            mActiveStyle->frameRenderingQueued(event);
        }
    } else if (mAnimation) {
        stepAnimation(float(event.timeSinceLastFrame));
    }
    updateOgreCamera();
    // Returning false would end OGRE's own rendering loop.
    return true;
}
