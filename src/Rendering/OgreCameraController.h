#pragma once
// Steers the camera of one viewport: owns the free-look, orbit and pivot
// styles (one active, free look at first), forwards the render widget's
// input to it and its per-frame update from OGRE's frame loop, flies the
// camera to a pose, plays the key-point animation, switches projection and
// carries a head light that follows the camera.
//
// The styles steer a ViewCamera in world coordinates and doubles; after
// every change the controller copies it into the OGRE camera (the camera's
// scene node, which hangs at the root, through the render frame). The
// aspect ratio goes the other way: the viewport sets it on the OGRE camera
// and the controller takes it before the styles compute with it.
// GUI thread only.
#include <memory>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <OgreFrameListener.h>
#include <QObject>

#include "Rendering/CameraControllerEnvironment.h"
#include "Rendering/CameraControllerState.h"
#include "Rendering/ViewCamera.h"

class CameraAnimation;
class CameraKeyPointAnimator;
class CameraStyleController;
class FreeLookCameraController;
class OrbitCameraController;
class PivotCameraController;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class RenderFrame;

class OgreCameraController : public QObject, public Ogre::FrameListener {
    Q_OBJECT
public:
    // The camera (with its scene manager) and the frame outlive the
    // controller. A camera outside the scene tree gets a node of its own
    // under the root. The view camera starts from the OGRE camera's pose
    // and frustum.
    OgreCameraController(Ogre::Camera* camera, const RenderFrame& frame, QObject* parent = nullptr);
    ~OgreCameraController() override;

    // The settings, key table, document, workspace transform and surface
    // picking that the styles see.
    CameraControllerEnvironment& environment() { return mEnvironment; }
    // The key-point tracker (not owned; null: none).
    void setKeyPointAnimator(CameraKeyPointAnimator* animator) { mAnimator = animator; }
    // The pivot style's ball in the camera's scene; once the scene exists.
    void createPivotMarker();

    // ---- Queries ----
    Ogre::Camera* camera() const { return mCamera; }
    const ViewCamera& viewCamera() const { return mView; }
    const Eigen::Vector3d& cameraPosition() const { return mView.position(); }
    const Eigen::Quaterniond& cameraOrientation() const { return mView.orientation(); }
    // Through the viewport point (fractions 0..1, y from the top).
    ViewCamera::Ray cameraToViewportRay(double x, double y);
    int cameraStyle() const;
    int interactionMode() const;
    bool isOrthographic() const;
    bool isAnimating() const { return mAnimating; }
    bool isExternallyStepped() const { return mExternallyStepped; }
    bool isMoving() const;
    bool isInputEnabled() const { return mInputEnabled; }
    double orthoWindowHeight();
    double orthoWindowWidth();
    float keyPointAnimationDuration() const;
    float defaultAnimationDuration() const { return mDefaultAnimationDuration; }
    // Vertical, radians.
    double fieldOfView() const { return mView.fieldOfViewY(); }
    bool isLightEnabled() const;
    Ogre::Light* headLight() const { return mHeadLight; }
    const CameraAnimation* animationState() const { return mAnimation.get(); }
    FreeLookCameraController* freeLookStyle() const { return mFreeLook.get(); }
    OrbitCameraController* orbitStyle() const { return mOrbit.get(); }
    PivotCameraController* pivotStyle() const { return mPivot.get(); }
    CameraStyleController* activeStyle() const { return mActiveStyle; }

    // ---- Settings forwarded to the styles ----
    void setTopSpeed(double speed);
    void setAcceleration(double acceleration);
    void setZoomSpeed(double speed);
    // The point the orbit and pivot styles turn around.
    void setTarget(const Eigen::Vector3d& target);
    void loadKeyBindings();
    void setAnimationDuration(float seconds) { mDefaultAnimationDuration = seconds; }
    void setInputEnabled(bool enabled) { mInputEnabled = enabled; }
    void setLightEnabled(bool enabled);
    void setInteractionMode(int mode);
    void setFixedYawAxis(bool fixed);
    // One side of the orthographic window; the other follows the aspect.
    void setOrthoWindow(double height);
    void setOrthoWindowWidth(double width);

    // ---- Input of the render widget ----
    void keyPressed(QKeyEvent* event);
    void keyReleased(QKeyEvent* event);
    void mousePressed(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);
    void wheelMoved(QWheelEvent* event);

    // ---- Camera control ----
    // 0 free look, 1 orbit, 2 pivot; stores it as Rendering/CameraStyle.
    // Other numbers and the active style's are ignored.
    void setCameraStyle(int style);
    void setCameraPose(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation);
    // A smooth flight to the pose: half the remaining way in each of 29
    // equal steps, then onto it. Duration 0: the default duration. A
    // photograph's orientation (looking along +z, y down) is turned to the
    // camera's and arrives as it is in every style (the orbit and pivot
    // styles keep its roll); other targets arrive without roll in those
    // two styles.
    void animateTo(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation, float duration = 0.0f,
                   bool photoCamera = false);
    // Advances the running animation and moves the camera with it; at its
    // end the animation stops (animationStopped).
    void stepAnimation(float seconds);
    void stopMotion();
    // The key-point flight, stepped by the frame loop or, with
    // externallyStepped, by the caller; nothing without a key-point tracker.
    void startKeyPointAnimation(bool externallyStepped);
    void startKeyPointRecording(bool externallyStepped);
    void setAnimationState(std::unique_ptr<CameraAnimation> animation);
    // The window's size in pixels.
    void setOrthographic(double width, double height);
    void setPerspective();
    // The view's depth scale (RenderDocument/ViewDepth): the far clip lies
    // at 10 times it; 0, the default, is the grid size.
    void setDepthScale(double scale);
    CameraControllerState saveState() const;
    void restoreState(const CameraControllerState& state);

    // Copies the view camera into the OGRE camera and the head light; the
    // scene calls it after moving the render frame.
    void updateOgreCamera();

    bool frameRenderingQueued(const Ogre::FrameEvent& event) override;

    // ---- Aliases: other names of operations above ----
    float animationDuration() const { return keyPointAnimationDuration(); }
    void setRotationCenter(const Eigen::Vector3d& target) { setTarget(target); }
    void reloadKeyBindings() { loadKeyBindings(); }
    void setOrthoWindowHeight(double height) { setOrthoWindow(height); }
    CameraControllerState captureState() const { return saveState(); }
    // ---- end of aliases ----

signals:
    void animationStarted();
    void animationStopped();

protected:
    // Called at the end of every projection switch.
    virtual void projectionChanged() {}

private:
    // The one place where the camera's and the head light's positions
    // cross between the view camera and OGRE.
    Ogre::Vector3 ogreFromView(const Eigen::Vector3d& position) const;
    Eigen::Vector3d viewFromOgre(const Ogre::Vector3& position) const;
    void startKeyPoints(bool recording, bool externallyStepped);
    // The OGRE camera's aspect ratio into the view camera.
    void takeAspectRatio();
    void syncOrbitOrPivot();
    double gridSize() const;
    double depthScale() const { return mDepthScale > 0.0 ? mDepthScale : gridSize(); }
    // Both clip distances and the interaction mode of every style.
    void setProjection(ViewCamera::Projection projection, int mode);

    Ogre::Camera* mCamera;
    const RenderFrame& mFrame;
    ViewCamera mView;
    CameraControllerEnvironment mEnvironment;
    std::unique_ptr<FreeLookCameraController> mFreeLook;
    std::unique_ptr<OrbitCameraController> mOrbit;
    std::unique_ptr<PivotCameraController> mPivot;
    CameraStyleController* mActiveStyle = nullptr;
    Ogre::SceneNode* mOwnCameraNode = nullptr;
    Ogre::Light* mHeadLight = nullptr;
    Ogre::SceneNode* mLightNode = nullptr;
    std::unique_ptr<CameraAnimation> mAnimation;
    CameraKeyPointAnimator* mAnimator = nullptr;
    double mDepthScale = 0.0;
    float mDefaultAnimationDuration = 1.0f;
    bool mAnimating = false;
    // The flight under way goes to a photo camera: its tilt is kept.
    bool mFlightKeepsRoll = false;
    bool mExternallyStepped = false;
    bool mInputEnabled = true;
};
