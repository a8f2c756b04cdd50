/*
 * Builds the joined element once, at construction, and afterwards only moves elements in and out
 * of the document. Redo takes the sources out and adds the joined one; undo does the reverse. The
 * command holds both sides, so each redo brings back the same joined object.
 */
#include "Commands/JoinDrawingElementsCommand.h"

#include <QCoreApplication>

#include "VeskCore/Assert.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

JoinDrawingElementsCommand::JoinDrawingElementsCommand(const QVector<WorkspaceDrawingElementPtr>& elements)
    : mElements(elements), mJoinedElement(new WorkspaceDrawingElement)
{
    // Checked before anything uses the list, since taking the colour from the first element needs
    // one to exist.
    VESK_THROW_CHECK(!elements.isEmpty(), "JoinDrawingElementsCommand needs at least one element");
    setText(QCoreApplication::translate("QCoreApplication", "Join Drawing Elements"));
    // Polylines are gathered in the order of the elements, which must not be null.
    for (const WorkspaceDrawingElementPtr& element : mElements)
        for (const auto& polyline : element->polylines())
            mJoinedElement->addPolyline(polyline);
    mJoinedElement->setName("Joined Drawing Element");
    mJoinedElement->setColor(mElements.front()->color());
}

JoinDrawingElementsCommand::~JoinDrawingElementsCommand() = default;

void JoinDrawingElementsCommand::redo()
{
    WorkspaceDocument* document = this->document();
    if (!document)
        return;
    for (const WorkspaceDrawingElementPtr& element : mElements)
        removeDrawingElement(*document, element);
    addDrawingElement(*document, mJoinedElement);
}

void JoinDrawingElementsCommand::undo()
{
    WorkspaceDocument* document = this->document();
    if (!document)
        return;
    removeDrawingElement(*document, mJoinedElement);
    for (const WorkspaceDrawingElementPtr& element : mElements)
        addDrawingElement(*document, element);
}
