#include "Commands/AddPolylineToDrawingElementCommand.h"

#include <QCoreApplication>

#include "Commands/CommandServices.h"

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
    CommandServices::refreshDrawing(mDrawing);
}

void AddPolylineToDrawingElementCommand::undo()
{
    mDrawing->removePolyline(mPolyline);
    CommandServices::refreshDrawing(mDrawing);
}
