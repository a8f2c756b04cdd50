#pragma once
// The free-look camera style: flies with the direction keys of the camera
// key table (accelerating up to a top speed, ten times that with the fast
// key, decelerating when no key is held), turns with a left or middle drag.
// In orthographic mode a drag pans, the wheel and the forward component of
// the flight zoom the orthographic window.
#include <Eigen/Core>

#include "Rendering/CameraStyleController.h"

class FreeLookCameraController : public CameraStyleController {
public:
    explicit FreeLookCameraController(ViewCamera* camera, const CameraStyleEnvironment* environment = nullptr);
    ~FreeLookCameraController() override;

    // World units per second, and the fraction of the speed limit gained
    // (or, with no key held, of the velocity lost) per second.
    void setTopSpeed(double speed) { mTopSpeed = speed; }
    void setAcceleration(double acceleration) { mAcceleration = acceleration; }
    double topSpeed() const { return mTopSpeed; }
    double acceleration() const { return mAcceleration; }
    const Eigen::Vector3d& velocity() const { return mVelocity; }

    void keyPressed(QKeyEvent* event) override;
    void keyReleased(QKeyEvent* event) override;
    void mouseMoved(QMouseEvent* event) override;
    void mousePressed(QMouseEvent* event) override;
    void mouseReleased(QMouseEvent* event) override;
    void wheelMoved(QWheelEvent* event) override;
    void stop() override;
    bool frameRenderingQueued(const Ogre::FrameEvent& event) override;
    bool isMoving() const override;

    // One frame of flight after dt seconds.
    void advance(double dt);

private:
    void setKey(int key, bool down);

    Eigen::Vector3d mVelocity = Eigen::Vector3d::Zero();
    bool mForward = false, mBack = false, mLeft = false, mRight = false, mUp = false, mDown = false;
    bool mFast = false;
    bool mAnyKeyDown = false;
    bool mMouseLook = false;
    Eigen::Vector2d mLastMousePosition = Eigen::Vector2d::Zero();
    double mWheelDelta = 0.0;
    double mTopSpeed = 50.0;
    double mAcceleration = 1.0;
};
