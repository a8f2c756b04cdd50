#pragma once
// Removes a polyline from a drawing element; when that empties the element
// the user is asked whether to remove it too, which becomes its own entry
// of the history.
#include "Workspace/DocumentCommand.h"

#include "Workspace/WorkspaceDrawingElement.h"

class RemovePolylineFromDrawingElementCommand : public DocumentCommand {
public:
    RemovePolylineFromDrawingElementCommand(const WorkspaceDrawingElementPtr& drawing,
                                            const WorkspaceDrawingElement::PolylinePtr& polyline);
    ~RemovePolylineFromDrawingElementCommand() override;

    void redo() override;
    void undo() override;

private:
    WorkspaceDrawingElementPtr mDrawing;
    WorkspaceDrawingElement::PolylinePtr mPolyline;
    bool mRemovalRequested = false;
};
