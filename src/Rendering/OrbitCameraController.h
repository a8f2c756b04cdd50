#pragma once
// The orbit camera style: the camera sits at a distance from a target
// point, looking at it, turned by yaw about the scene's up direction and
// pitch (degrees), so that a level view keeps the scene upright. A left or middle
// drag turns it, with the pan key held moves the target sideways, with the
// zoom key held dollies the target along the view axis; the wheel zooms by
// 7 % of the distance a notch (17.5 % with Shift). On activation the target
// is estimated from the project's sparse cloud along the line of sight.
#include <Eigen/Core>
#include <Eigen/Geometry>
#include <QtCore/qnamespace.h>

#include "Rendering/CameraStyleController.h"
#include "Rendering/OrbitState.h"

class OrbitCameraController : public CameraStyleController {
public:
    explicit OrbitCameraController(ViewCamera* camera, const CameraStyleEnvironment* environment = nullptr);
    ~OrbitCameraController() override;

    OrbitState state() const;
    // Copies the state as given, without clamping.
    void setState(const OrbitState& state);
    void setTarget(const Eigen::Vector3d& target) { mTarget = target; }
    const Eigen::Vector3d& target() const { return mTarget; }
    double yaw() const { return mYaw; }
    double pitch() const { return mPitch; }
    // The turn of the view about its axis (degrees, 0 by default): a photo
    // camera's tilt kept after a flight to it. Every sync with the camera
    // and every new state levels the view again.
    double roll() const { return mRoll; }
    void setRoll(double degrees) { mRoll = degrees; }
    // An orientation as the style levels it: its roll about the view axis,
    // measured in the up frame, dropped.
    Eigen::Quaterniond levelled(const Eigen::Quaterniond& orientation) const;
    // That roll, in degrees.
    double rollOf(const Eigen::Quaterniond& orientation) const;
    double distance() const { return mDistance; }
    void setZoomSpeed(double speed) { mZoomSpeed = speed; }
    double zoomSpeed() const { return mZoomSpeed; }
    int panKey() const { return mPanKey; }
    int zoomKey() const { return mZoomKey; }

    void keyPressed(QKeyEvent* event) override;
    void keyReleased(QKeyEvent* event) override;
    void mouseMoved(QMouseEvent* event) override;
    void mousePressed(QMouseEvent* event) override;
    void mouseReleased(QMouseEvent* event) override;
    void wheelMoved(QWheelEvent* event) override;
    void stop() override;
    bool frameRenderingQueued(const Ogre::FrameEvent& event) override;
    void activate() override;
    // Reads the pan and zoom keys (KeyBinding/Camera_Pan, Camera_Zoom).
    void loadKeyBindings() override;
    bool isMoving() const override;

    // Brings the camera closer by the amount (world units).
    virtual void zoom(float amount);
    // Takes the style's state from the camera's current pose.
    virtual void syncWithCamera();
    // Puts the camera where the state says.
    virtual void updateCamera();

    // Where an activation looks: the mean of the first sparse cloud's points
    // projected onto the line of sight p + t d (0 < t < 1000), else the
    // centre of the workspace box, else 20 units ahead.
    Eigen::Vector3d estimateTarget(const Eigen::Vector3d& p, const Eigen::Vector3d& d) const;

protected:
    // Keeps the distance between 1.2 x near and far / 1.2, the angles in
    // [0, 360).
    void clampParameters();
    // The rotation from y up to the scene's up direction; exact where the
    // up direction is an axis.
    Eigen::Matrix3d upFrame() const;
    // The rotation of yaw, pitch and roll in the up frame: F Ry Rx Rz, exact
    // at whole quarter turns, so that a view along an axis stays on it.
    Eigen::Quaterniond rotation() const;
    // Yaw and pitch (degrees) of an orientation; its roll is dropped (the
    // style's roll is 0 after).
    void setAnglesFrom(const Eigen::Quaterniond& orientation);
    // In orthographic mode the window is as wide as the distance, within
    // the bounds.
    void followDistanceInOrtho(double minimum, double maximum);
    // Exactly the left or exactly the middle button.
    static bool exactlyOneDragButton(Qt::MouseButtons buttons);

    Eigen::Vector2d mLastMousePosition = Eigen::Vector2d::Zero();
    Eigen::Vector3d mTarget = Eigen::Vector3d::Zero();
    double mYaw = 0.0;
    double mPitch = 15.0;
    double mRoll = 0.0;
    double mDistance = 50.0;
    bool mZoomKeyDown = false;
    bool mPanKeyDown = false;
    bool mModifierDown = false;
    bool mMouseDown = false;
    double mZoomSpeed = 1.0;
    int mPanKey;
    int mZoomKey;
};
