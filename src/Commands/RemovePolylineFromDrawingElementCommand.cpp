#include "Commands/RemovePolylineFromDrawingElementCommand.h"

#include <QCoreApplication>

#include "Commands/CommandServices.h"
#include "Commands/RemoveDrawingElementCommand.h"
#include "Workspace/WorkspaceDocument.h"

RemovePolylineFromDrawingElementCommand::RemovePolylineFromDrawingElementCommand(
    const WorkspaceDrawingElementPtr& drawing, const WorkspaceDrawingElement::PolylinePtr& polyline)
    : mDrawing(drawing), mPolyline(polyline)
{
    setText(QCoreApplication::translate("QCoreApplication", "Remove Polyline from Drawing Element"));
}

RemovePolylineFromDrawingElementCommand::~RemovePolylineFromDrawingElementCommand() = default;

void RemovePolylineFromDrawingElementCommand::redo()
{
    mDrawing->removePolyline(mPolyline);
    CommandServices::refreshDrawing(mDrawing);
    if (mDrawing->isEmpty() && !mRemovalRequested &&
        CommandServices::askYesNo(
            QCoreApplication::translate("QCoreApplication", "Action required"),
            QCoreApplication::translate("QCoreApplication",
                                        "This drawing element is empty, would you like to remove it from the workspace?"))) {
        CommandServices::deferPush(new RemoveDrawingElementCommand(mDrawing));
        mRemovalRequested = true;
    }
    if (WorkspaceDocument* document = CommandServices::workspaceDocument())
        document->setChanged(true);
}

void RemovePolylineFromDrawingElementCommand::undo()
{
    mDrawing->addPolyline(mPolyline);
    CommandServices::refreshDrawing(mDrawing);
    if (WorkspaceDocument* document = CommandServices::workspaceDocument())
        document->setChanged(true);
}
