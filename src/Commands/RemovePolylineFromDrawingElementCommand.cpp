/*
 * Takes a polyline off a drawing element and tells the document that the element changed, with
 * undo adding the same polyline again. When the element ends up empty, redo may also ask the user
 * and queue a separate command that removes it.
 */
#include "Commands/RemovePolylineFromDrawingElementCommand.h"

#include "Commands/CommandSupport.h"

#include <QCoreApplication>

#include "Commands/RemoveDrawingElementCommand.h"
#include "Workspace/UserPrompts.h"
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
    WorkspaceDocument* document = this->document();
    if (document)
        document->changeElement(WorkspaceObject(mDrawing));
    // The question comes last in the condition, so it appears only when the other tests pass.
    // After a yes, mRemovalRequested stays set and later redos do not ask again; after a no, the
    // next redo does.
    if (document && mDrawing->isEmpty() && !mRemovalRequested &&
        document->context().prompts().askYesNo(
            QCoreApplication::translate("QCoreApplication", "Action required"),
            QCoreApplication::translate("QCoreApplication",
                                        "This drawing element is empty, would you like to remove it from the workspace?"))) {
        document->pushCommandLater(new RemoveDrawingElementCommand(mDrawing));
        mRemovalRequested = true;
    }
}

void RemovePolylineFromDrawingElementCommand::undo()
{
    mDrawing->addPolyline(mPolyline);
    CommandSupport::changed(*this, WorkspaceObject(mDrawing));
}
