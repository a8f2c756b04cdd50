/*
 * An undoable step on a polyline that already exists; the points to append are fixed at
 * construction.
 */
#pragma once
// Appends points to a polyline of a drawing element.
#include "Workspace/DocumentCommand.h"

#include "Workspace/WorkspaceDrawingElement.h"

class AddPointsToPolylineCommand : public DocumentCommand {
public:
    AddPointsToPolylineCommand(const WorkspaceDrawingElementPtr& drawing,
                               const WorkspaceDrawingElement::PolylinePtr& polyline,
                               const Drawing::Polyline::Points& points);
    ~AddPointsToPolylineCommand() override;

    void redo() override;
    void undo() override;

private:
    // Used just to report the change; the points go to mPolyline directly, so this must be the
    // element that holds it.
    WorkspaceDrawingElementPtr mDrawing;
    WorkspaceDrawingElement::PolylinePtr mPolyline;
    Drawing::Polyline::Points mPoints;
};
