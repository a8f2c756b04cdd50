#pragma once
// What the commands ask of the 3-D view and the selection: redrawing an
// element's render object, showing only one element, the workspace box,
// the render timers, the lighting and volume display, and emptying the
// current selection. The application installs its own through
// CommandServices::setView; the default does nothing.
#include <vector>

#include "Workspace/WorkspaceObject.h"

class CommandView {
public:
    virtual ~CommandView();

    // Rebuilds the element's render object from its data, when it has one.
    virtual void updateRenderObject(const WorkspaceObject& /*element*/) {}
    // Replaces the element's render object by a new one, when it has one.
    virtual void recreateRenderObject(const WorkspaceObject& /*element*/) {}
    // Hides every render object but the element's.
    virtual void showOnly(const WorkspaceObject& /*element*/) {}
    virtual void updateControlPoints() {}
    // Position, orientation (w, x, y, z) and size of the workspace box.
    virtual void setBoundingBox(const std::vector<double>& /*position*/, const std::vector<double>& /*orientation*/,
                                const std::vector<double>& /*size*/)
    {
    }
    virtual void stopRendering() {}
    virtual void startRendering() {}
    virtual void setLightingEnabled(bool /*enabled*/) {}
    virtual void setShowMeshVolume(bool /*show*/) {}
    // Clears the current selection and makes an empty one current.
    virtual void clearSelection() {}
};
