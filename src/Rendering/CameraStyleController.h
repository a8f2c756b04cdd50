#pragma once
// The common interface of the camera styles: each receives the 3-D view's
// keyboard, mouse and wheel events and moves one camera when asked once per
// rendered frame. The base ignores every event and never moves.
namespace Ogre {
struct FrameEvent;
}
class CameraStyleEnvironment;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class ViewCamera;

class CameraStyleController {
public:
    enum CameraStyle { FreeLook = 0, Orbit = 1, Pivot = 2 };
    // Perspective navigation and orthographic navigation.
    enum InteractionMode { PerspectiveMode = 0, OrthographicMode = 1 };

    // The camera (not owned) outlives the style; so does the environment,
    // which the camera controller supplies (none: CameraStyleEnvironment::none()).
    CameraStyleController(ViewCamera* camera, const CameraStyleEnvironment* environment);
    virtual ~CameraStyleController();
    CameraStyleController(const CameraStyleController&) = delete;
    CameraStyleController& operator=(const CameraStyleController&) = delete;

    virtual void keyPressed(QKeyEvent* /*event*/) {}
    virtual void keyReleased(QKeyEvent* /*event*/) {}
    virtual void mouseMoved(QMouseEvent* /*event*/) {}
    virtual void mousePressed(QMouseEvent* /*event*/) {}
    virtual void mouseReleased(QMouseEvent* /*event*/) {}
    virtual void wheelMoved(QWheelEvent* /*event*/) {}
    // Ends every motion in progress.
    virtual void stop() {}
    // Called once per rendered frame; never asks OGRE to stop rendering.
    virtual bool frameRenderingQueued(const Ogre::FrameEvent& /*event*/) { return true; }
    virtual void activate() {}
    virtual void loadKeyBindings() {}
    virtual bool isMoving() const { return false; }

    void setInteractionMode(int mode) { mInteractionMode = mode; }
    int interactionMode() const { return mInteractionMode; }

    ViewCamera* camera() const { return mCamera; }

protected:
    const CameraStyleEnvironment& environment() const { return *mEnvironment; }

    ViewCamera* mCamera;
    int mInteractionMode = PerspectiveMode;

private:
    const CameraStyleEnvironment* mEnvironment;
};
