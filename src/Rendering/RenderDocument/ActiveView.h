#pragma once
// What the render document asks of its active 3-D view (the viewport and
// its camera controller): the camera's target, forgetting the current
// camera, the default view, the overlays and the unit text of the
// reference-system overlay. Positions are world positions in doubles.
#include <string>

#include <Eigen/Core>

namespace Ogre {
class Viewport;
}
class OgreCameraController;
class WorkspaceCamera;

class ActiveView {
public:
    virtual ~ActiveView() = default;

    virtual void setCameraTarget(const Eigen::Vector3d& worldPosition) = 0;
    // The workspace camera the view looks through, or null.
    virtual WorkspaceCamera* currentCamera() const { return nullptr; }
    // Gives the current camera its pyramid back and forgets it; called
    // while the removed camera's render object still exists.
    virtual void clearCurrentCamera() = 0;
    virtual void resetView() = 0;
    virtual void createOverlays() = 0;
    virtual void setUnit(const std::string& unit) = 0;

    // The view's camera controller and OGRE viewport, null while it has
    // none; the display modes and the Rendering settings reach them here.
    virtual OgreCameraController* cameraController() const { return nullptr; }
    virtual Ogre::Viewport* ogreViewport() const { return nullptr; }
    // The reference-system overlay; nothing while the view has none.
    // Corners: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    virtual void setReferenceSystemOverlayVisible(bool /*visible*/) {}
    virtual void setReferenceSystemOverlayCorner(int /*corner*/) {}
};
