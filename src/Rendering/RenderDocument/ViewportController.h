#pragma once
// The render document's view: the render windows, the viewport of a native
// window with its camera controller, the active view the document's display
// reaches, the camera key points' flight, and the render loop.
//
// The render tick (every 10 ms) draws a frame only when one is due: while
// the camera moves or animates, when its pose or projection or the window
// size differs from the last frame's, or after requestFrame (every signal of
// the sources given to requestFrameOnSignalsOf, the Rendering settings, a
// refinement step). While the camera rests, a dense cloud whose regular
// points were drawn gets all its detail at once: at the camera tick (every
// 100 ms), or in a frame due before it. While frames are held (a project
// being opened) nothing is drawn but the view's first frame while it shows
// no element. GUI thread only.
#include <array>
#include <cstdint>
#include <memory>

#include <QObject>
#include <QPointer>

#include <Eigen/Core>

#include "Rendering/CameraKeyPointAnimator.h"

namespace Ogre {
class RenderWindow;
}
class ActiveView;
class ApplicationContext;
class CameraKeyMapper;
class CameraKeyPointsTracker;
class OgreCameraController;
class QTimerEvent;
class RenderDocument;
class Viewport;
class WorkspaceDocument;

class ViewportController : public QObject, private CameraKeyPointAnimator {
    Q_OBJECT
public:
    // The render document owns the controller and outlives it; the active
    // view shows the document's unit of measurement.
    ViewportController(RenderDocument& render, ApplicationContext& context, WorkspaceDocument& document);
    ~ViewportController() override;

    // A render window for a native window (0: a hidden one) with the
    // background colour and fog from the Rendering settings; null without
    // the scene or when OGRE refuses. The first one emits firstWindowCreated.
    Ogre::RenderWindow* createRenderWindow(std::uint64_t handle, unsigned width, unsigned height);
    bool hasWindow() const { return mHasWindow; }
    // The view of a native window (0: a hidden one of OGRE's own): its
    // render window, camera controller and viewport, which becomes the
    // active view. Null without the scene or when the window cannot be made.
    Viewport* createViewport(std::uint64_t handle, unsigned width, unsigned height);
    Viewport* activeViewport() const { return mViewport.get(); }
    OgreCameraController* cameraController() const { return mController.get(); }

    // The view the display reaches (not owned, may be null).
    void setActiveView(ActiveView* view) { mActiveView = view; }
    ActiveView* activeView() const { return mActiveView; }
    // The active view's camera target, and its default view.
    void setCameraTarget(const Eigen::Vector3d& target);
    void resetView();

    // The scene's resources are loaded: the markers and overlays are made.
    void setSceneReady();
    bool isSceneReady() const { return mSceneReady; }

    // The key table the camera controllers read (not owned, may be null).
    void setCameraKeyMapper(const CameraKeyMapper* keyMapper) { mKeyMapper = keyMapper; }
    // The camera animation's key points (not owned, outlives the
    // controller, may be null): it follows the document's key points and
    // writes its edits back; the camera controllers play it.
    void setCameraKeyPointsTracker(CameraKeyPointsTracker* tracker);
    CameraKeyPointsTracker* cameraKeyPointsTracker() const { return mKeyPointsTracker; }

    // Starting again stops camera motion.
    void startRendering();
    void stopRendering();
    bool isRenderingStopped() const;
    // While held (holds nest), the ticks draw and refine nothing (but the
    // view's first frame while no element is drawn); the last release asks
    // for a frame, which shows the resting dense clouds whole (an opened
    // project's first frame is its complete picture).
    void holdFrames(bool hold);
    bool areFramesHeld() const { return mFrameHolds > 0; }
    // Frames the render tick drew in the active view's window.
    std::uint64_t framesRendered() const { return mFramesRendered; }
    // The camera ticks so far (whether or not they refined anything).
    std::uint64_t cameraTicks() const { return mCameraTicks; }
    // One frame of the active view now, between the frame events.
    void renderActiveView();
    // Every signal of the object (those it inherits from QObject aside)
    // asks for a frame.
    void requestFrameOnSignalsOf(QObject* source);

public slots:
    // The render tick draws the next frame: something drawn has changed.
    void requestFrame() { mFrameRequested = true; }

signals:
    void firstWindowCreated();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // The camera's pose and projection and the window's size as drawn.
    using ViewSignature = std::array<double, 16>;
    ViewSignature viewSignature() const;
    void renderTick();
    // Whether the render tick draws nothing for a hold.
    bool isFrameHeld() const;
    void cameraTick();
    // Shows the detail of every resting dense cloud whose regular points are
    // on the screen (with undrawn, of those not drawn yet too); true when a
    // chunk was shown or hidden.
    bool refineRestingClouds(bool undrawn = false);
    bool incrementalRenderingEnabled() const;
    bool isCameraMoving() const;
    // While the camera moves, the memory a frame frees stays for the next.
    void keepFrameMemory(bool keep);
    void destroyViewport();
    void createMarkers();

    // CameraKeyPointAnimator: the tracker's flight in the scene's world.
    float duration() const override;
    std::unique_ptr<CameraAnimation> buildAnimation(bool recording) override;

    RenderDocument& mRender;
    ApplicationContext& mContext;
    QPointer<WorkspaceDocument> mDocument;
    ActiveView* mActiveView = nullptr;
    const CameraKeyMapper* mKeyMapper = nullptr;
    CameraKeyPointsTracker* mKeyPointsTracker = nullptr;
    std::unique_ptr<OgreCameraController> mController;
    std::unique_ptr<Viewport> mViewport;
    bool mHasWindow = false;
    bool mSceneReady = false;
    bool mMarkersCreated = false;
    int mRenderTimerId = -1;
    int mCameraTimerId = -1;
    bool mFrameRequested = true;
    int mFrameHolds = 0;
    // The last hold ended and no frame was drawn since.
    bool mReleased = false;
    ViewSignature mDrawnView{};
    std::uint64_t mFramesRendered = 0;
    std::uint64_t mCameraTicks = 0;
    // The heap keeps the GL's freed frame memory while the camera moves.
    bool mKeepingFrameMemory = false;
};
