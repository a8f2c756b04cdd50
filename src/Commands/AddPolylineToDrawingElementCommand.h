/*
 * An undoable step that holds both the drawing element and the polyline, so the pair is still at
 * hand for a redo after the polyline was taken out.
 */
#pragma once
// Appends a polyline to a drawing element.
#include "Workspace/DocumentCommand.h"

#include "Workspace/WorkspaceDrawingElement.h"

class AddPolylineToDrawingElementCommand : public DocumentCommand {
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
