#pragma once
// The one interface through which the model layer (the document, its loader
// and the commands) tells the 3-D view what the document itself cannot say:
// which elements are shown, the selection, the render timers around long
// work, the lighting and volume display, and the render object of an
// element. Everything the view draws follows the document's signals (the
// workspace box and the key points included); nothing here asks it to
// redraw an element. The application installs its view in its context;
// this base does nothing.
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
    // While held (holds nest), the view draws nothing; what was asked for
    // meanwhile is drawn in one frame once the last hold ends.
    virtual void holdFrames(bool /*hold*/) {}
    // Brings the progress dialog to the front again.
    virtual void raiseProgress() {}

    // The render document's object for an element, or null.
    virtual AbstractRenderObject* renderObject(const WorkspaceObject& /*element*/) const { return nullptr; }
};
