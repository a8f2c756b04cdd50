#pragma once
// The one interface through which the model layer (the document, its loader
// and the commands) tells the 3-D view what the document itself cannot say:
// the workspace box, the camera animation's key points, which elements are
// shown, the selection, the render timers around long work, the lighting
// and volume display, and the render object of an element. Everything the
// view draws follows the document's signals; nothing here asks it to redraw
// an element. The application installs its view in its context; this base
// does nothing, reports the unit box and no key points.
#include <vector>

#include <QVector>

#include "Workspace/CameraKeyPoint.h"
#include "Workspace/WorkspaceBox.h"
#include "Workspace/WorkspacePointCloud.h"

class AbstractRenderObject;
class WorkspaceObject;

class WorkspaceView {
public:
    virtual ~WorkspaceView();

    // Drops the render objects of the workspace elements.
    virtual void clearScene() {}
    // Returns the active viewport to its default view.
    virtual void resetView() {}

    virtual WorkspaceBox workspaceBox() const { return WorkspaceBox(); }
    virtual void setBoundingBox(const WorkspaceBox& /*box*/) {}
    // Recomputes the workspace box from the cloud, without an undo step.
    virtual void recomputeAndResetBoundingBox(const WorkspacePointCloudPtr& /*cloud*/) {}
    // The workspace box and the camera-animation key points follow a world
    // transformation p -> R (s p) + t (R = Rx Ry Rz of the angles in
    // degrees, s per axis) and its inverse.
    virtual void transformBoundingBox(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                      const std::vector<double>& /*s*/)
    {
    }
    virtual void inverseTransformBoundingBox(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                             const std::vector<double>& /*s*/)
    {
    }

    virtual QVector<CameraKeyPoint> cameraKeyPoints() const { return {}; }
    // Appends the key points to the camera-animation tracker.
    virtual void addCameraKeyPoints(const QVector<CameraKeyPoint>& /*points*/) {}
    virtual void transformKeyPoints(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                    const std::vector<double>& /*s*/)
    {
    }
    virtual void inverseTransformKeyPoints(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                           const std::vector<double>& /*s*/)
    {
    }

    // Shows the most processed kind of element present (only its latest
    // element unless all).
    virtual void showBestAvailableObjects(bool /*all*/) {}
    // Hides every render object but the element's.
    virtual void showOnly(const WorkspaceObject& /*element*/) {}
    // Clears the current selection and makes an empty one current.
    virtual void clearSelection() {}
    virtual void setLightingEnabled(bool /*enabled*/) {}
    virtual void setShowMeshVolume(bool /*show*/) {}
    // The render timers, stopped while long work changes element data on
    // another thread.
    virtual void stopRendering() {}
    virtual void startRendering() {}
    virtual bool isRenderingStopped() const { return false; }
    // Brings the progress dialog to the front again.
    virtual void raiseProgress() {}

    // The render document's object for an element, or null.
    virtual AbstractRenderObject* renderObject(const WorkspaceObject& /*element*/) const { return nullptr; }
};
