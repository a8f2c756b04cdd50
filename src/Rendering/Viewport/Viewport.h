#pragma once
// One 3-D view as the rest of the program sees it: the render window drawn
// into the render widget's native window, the camera controller of its
// camera, and, while a screenshot or a video is taken, an off-screen target
// that is rendered instead of the window. On top of these: the standard
// views, the automatic reset of the view, looking through a workspace
// camera, key-point playback and video recording.
//
// Positions are world positions in doubles; the camera crosses into OGRE
// through the controller. The render document (not owned, may be null)
// gives the scene, the settings, the workspace box and the cameras.
// GUI thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <OgrePrerequisites.h>
#include <QImage>
#include <QList>

#include "Rendering/RenderDocument/ActiveView.h"

class AbstractRenderObject;
class ConfidenceOverlay;
class DisplayOverlay;
class OffscreenCapture;
class ReferenceSystemOverlay;
class StereoPointCloudRenderObject;
class OgreCameraController;
class RenderDocument;
class WorkspaceCamera;

class Viewport : public ActiveView {
public:
    // A null window or controller is reported; the viewport still exists.
    Viewport(Ogre::RenderWindow* window, OgreCameraController* controller, RenderDocument* document = nullptr);
    ~Viewport() override;
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;

    Ogre::RenderWindow* renderWindow() const { return mWindow; }
    Ogre::Viewport* ogreViewport() const;
    OgreCameraController* cameraController() const { return mController; }
    WorkspaceCamera* currentCamera() const override { return mCurrentCamera; }
    // The off-screen texture while a capture runs, else empty.
    const Ogre::TexturePtr& renderTexture() const;

    // The widget's new size for the overlays.
    void resize(int width, int height);
    // The overlays; null until createOverlays.
    ReferenceSystemOverlay* referenceSystemOverlay() const { return mReferenceSystemOverlay.get(); }
    DisplayOverlay* displayOverlay() const { return mDisplayOverlay.get(); }
    ConfidenceOverlay* confidenceOverlay() const { return mConfidenceOverlay.get(); }
    void setConfidenceLegend(bool visible, const QList<StereoPointCloudRenderObject*>& clouds);

    void setPerspectiveProjection();
    void setOrthographicProjection();

    // The standard views of the workspace box from its six sides.
    void setBackView();
    void setFrontView();
    void setLeftView();
    void setRightView();
    void setUpView();
    void setDownView();
    // Places the camera at position looking at target (-z of the camera)
    // with up; it jumps there and an orbit or pivot style takes over.
    void lookAt(const Eigen::Vector3d& position, const Eigen::Vector3d& target, const Eigen::Vector3d& up);
    // Looks through a workspace camera (flies there), or through none.
    void setCurrentCamera(WorkspaceCamera* camera);

    void playKeyPoints();
    // The flight as video frames frameTime apart: the first at its start,
    // the last at its end, videoFrameCount of them.
    void startVideoRecording(float frameTime);
    void renderVideoFrame();
    bool isRecordingVideo() const;
    static int videoFrameCount(float duration, float frameTime);
    void stopCameraAnimation();

    // The off-screen target replacing the window until stopRenderToTexture.
    void startRenderToTexture(unsigned width, unsigned height);
    void stopRenderToTexture();
    bool isRenderingToTexture() const;
    // The off-screen target as ARGB32; null (and a log line) without one.
    QImage grabImage(bool keepAlpha) const;
    // One frame of this view into the capture or the window; nothing for a
    // window of 100 pixels or less in either direction.
    void renderFrame();

    // ActiveView.
    void setCameraTarget(const Eigen::Vector3d& worldPosition) override;
    void clearCurrentCamera() override;
    void resetView() override;
    // The reference-system, display and confidence overlays on the render
    // window (made again when called again), placed from the Rendering
    // settings; nothing without a window or OGRE.
    void createOverlays() override;
    void setUnit(const std::string& unit) override;
    void setReferenceSystemOverlayVisible(bool visible) override;
    void setReferenceSystemOverlayCorner(int corner) override;
    // A short message in the reference-system overlay (a speed change).
    void showMessage(const std::string& text);
    // The last message and unit given.
    const std::string& message() const { return mMessage; }
    const std::string& unit() const { return mUnit; }

    // The view direction index resetView picks from the camera directions
    // (towards the cameras, in world coordinates) among +U, -U, +B, -B, +L,
    // -L (0 to 5); ties go to the lower index.
    static int dominantDirection(const std::vector<Eigen::Vector3d>& towardsCameras, const Eigen::Vector3d& up,
                                 const Eigen::Vector3d& back, const Eigen::Vector3d& left);

    // ---- Aliases: other names of operations above ----
    DisplayOverlay* screenOverlay() const { return displayOverlay(); }
    void startCameraAnimation() { playKeyPoints(); }
    void startVideoAnimation(float frameTime) { startVideoRecording(frameTime); }
    bool isVideoAnimationRunning() const { return isRecordingVideo(); }
    void renderNextVideoFrame() { renderVideoFrame(); }
    void createVideoTexture(unsigned width, unsigned height) { startRenderToTexture(width, height); }
    void destroyVideoTexture() { stopRenderToTexture(); }
    const Ogre::TexturePtr& videoTexture() const { return renderTexture(); }
    // ---- end of aliases ----

private:
    // Centre and distance of the standard views; with wholeBox at least far
    // enough to see all of the workspace box.
    void standardView(const Eigen::Vector3d& direction, const Eigen::Vector3d& up, bool wholeBox = false);
    double gridSize() const;
    // The world centre and largest side of what a reset without cameras
    // frames: the workspace box, or the box around the project's clouds and
    // meshes while the project has no box of its own (heldGeometryBox);
    // both kept without either.
    void heldRegion(Eigen::Vector3d& centre, double& side) const;
    void axes(Eigen::Vector3d& up, Eigen::Vector3d& back, Eigen::Vector3d& left) const;
    void hideOtherCameras();
    void restoreCameraVisibility();
    void setFrustumOf(WorkspaceCamera* camera, bool visible);
    // Per frame: the gizmo, the control points and the distances follow
    // the camera.
    void adaptObjectsToCamera();

    Ogre::RenderWindow* mWindow;
    OgreCameraController* mController;
    RenderDocument* mDocument;
    WorkspaceCamera* mCurrentCamera = nullptr;
    std::map<AbstractRenderObject*, bool> mSavedCameraVisibility;
    std::unique_ptr<OffscreenCapture> mCapture;
    float mVideoFrameTime = 0.0f;
    int mVideoFrame = 0;
    int mVideoFrames = 0;
    double mVideoTime = 0.0;
    std::string mUnit;
    std::string mMessage;
    std::unique_ptr<ReferenceSystemOverlay> mReferenceSystemOverlay;
    std::unique_ptr<DisplayOverlay> mDisplayOverlay;
    std::unique_ptr<ConfidenceOverlay> mConfidenceOverlay;
};
