/*
 * Links a polyline to a drawing element on redo and unlinks the same one on undo, by its pointer
 * and not by position. The drawing element is reported as changed after each, once its list is up
 * to date.
 */
#include "Commands/AddPolylineToDrawingElementCommand.h"

#include "Commands/CommandSupport.h"

#include <QCoreApplication>


AddPolylineToDrawingElementCommand::AddPolylineToDrawingElementCommand(
    const WorkspaceDrawingElementPtr& drawing, const WorkspaceDrawingElement::PolylinePtr& polyline)
    : mDrawing(drawing), mPolyline(polyline)
{
    setText(QCoreApplication::translate("QCoreApplication", "Add Polyline to Drawing Element"));
}

AddPolylineToDrawingElementCommand::~AddPolylineToDrawingElementCommand() = default;

void AddPolylineToDrawingElementCommand::redo()
{
    mDrawing->addPolyline(mPolyline);
    CommandSupport::changed(*this, WorkspaceObject(mDrawing));
}

void AddPolylineToDrawingElementCommand::undo()
{
    mDrawing->removePolyline(mPolyline);
    CommandSupport::changed(*this, WorkspaceObject(mDrawing));
}
