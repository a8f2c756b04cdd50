/*
 * Removes a control point after the distances that end on it, and restores them in the opposite
 * order so that a distance never returns before its point.
 */
#include "Commands/RemoveControlPointCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

RemoveControlPointCommand::RemoveControlPointCommand(WorkspaceDocument* document, const WorkspaceControlPointPtr& point)
    : mDocument(document), mPoint(point)
{
    setText(QCoreApplication::translate("Application", "Delete Control Point"));
}

RemoveControlPointCommand::~RemoveControlPointCommand() = default;

void RemoveControlPointCommand::redo()
{
    mRemovedDistances.clear();
    // Collected first and removed in a second loop, so the document's list is not changed while it
    // is searched. Redo builds the list afresh each time.
    for (const WorkspaceDistancePtr& distance : mDocument->distances())
        if (distance->hasControlPoint(mPoint))
            mRemovedDistances.append(distance);
    for (const WorkspaceDistancePtr& distance : mRemovedDistances)
        removeDistance(*mDocument, distance);
    removeControlPoint(*mDocument, mPoint);
}

void RemoveControlPointCommand::undo()
{
    addControlPoint(*mDocument, mPoint);
    const QVector<WorkspaceDistancePtr> present = mDocument->distances();
    // A distance already in the project, compared by identity, is not added a second time.
    for (const WorkspaceDistancePtr& distance : mRemovedDistances) {
        bool there = false;
        for (const WorkspaceDistancePtr& d : present)
            there = there || d.get() == distance.get();
        if (!there)
            addDistance(*mDocument, distance);
    }
}
