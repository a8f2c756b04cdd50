#pragma once
// Appends a polyline to a drawing element.
#include "Workspace/UndoCommand.h"

#include "Workspace/WorkspaceDrawingElement.h"

class AddPolylineToDrawingElementCommand : public UndoCommand {
public:
    AddPolylineToDrawingElementCommand(const WorkspaceDrawingElementPtr& drawing,
                                       const WorkspaceDrawingElement::PolylinePtr& polyline);
    ~AddPolylineToDrawingElementCommand() override;

    void redo() override;
    void undo() override;

private:
    WorkspaceDrawingElementPtr mDrawing;
    WorkspaceDrawingElement::PolylinePtr mPolyline;
};
