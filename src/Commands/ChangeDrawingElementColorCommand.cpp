/*
 * Keeps one colour that swap exchanges with the element's: after redo it is the former colour,
 * after undo the new one again, so the calls must alternate.
 */
#include "Commands/ChangeDrawingElementColorCommand.h"

#include "Commands/CommandSupport.h"


ChangeDrawingElementColorCommand::ChangeDrawingElementColorCommand(const WorkspaceDrawingElementPtr& drawingElement,
                                                                   const QColor& color)
    : mDrawingElement(drawingElement), mStoredColor(color)
{
}

void ChangeDrawingElementColorCommand::swap()
{
    const QColor next = mStoredColor;
    mStoredColor = mDrawingElement->color();
    mDrawingElement->setColor(next);
    CommandSupport::changed(*this, WorkspaceObject(mDrawingElement));
}
